#!/usr/bin/env python3
"""DOS sessions on a real DOS kernel: FreeDOS booted in QEMU, for the tests.

Each session boots a fresh copy of the FreeDOS floppy (never the floppy
itself) in qemu-system-i386, a 486 with no display and no network, with a
hard disk of ours as C:, a FAT16 volume made with sfdisk, mkfs.fat and
mtools that holds the session's folder. AUTOEXEC.BAT calls the session's
batch lines, then DOSTOOL OFF powers the machine off through QEMU's
isa-debug-exit device; QEMU has a time limit and is ended by its process
id past it. The disk's files are then copied back into the folder.
"""
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time

# The old cylinder geometry that the kernel reads: 65 cylinders, 16 heads,
# 63 sectors, one FAT16 partition from sector 63.
CYLINDERS, HEADS, SECTORS = 65, 16, 63
PARTITION = 63 * 512
POWERED_OFF = 1  # QEMU's status for DOSTOOL OFF 0: (0 << 1) | 1


def disk_image(path, folder, leave_free=None, dated=False):
    """A hard disk holding the files of `folder` at its root, each dated
    the moment it is copied there, or with `dated` as it is dated in the
    folder. With `leave_free`, a file FILL.BIN then takes all but that many
    bytes."""
    sectors = CYLINDERS * HEADS * SECTORS
    with open(path, 'wb') as f:
        f.truncate(sectors * 512)
    subprocess.run(['sfdisk', '-q', path], input=b'start=63, type=6, bootable\n', check=True)
    subprocess.run(['mkfs.fat', '-F', '16', '-g', f'{HEADS}/{SECTORS}', '-h', '63', '--offset', '63', path,
                    str((sectors - 63) // 2)], check=True, stdout=subprocess.DEVNULL)
    image = f'{path}@@{PARTITION}'
    names = sorted(os.listdir(folder))
    if names:
        subprocess.run(['mcopy', '-s'] + (['-m'] if dated else []) + ['-i', image] +
                       [os.path.join(folder, n) for n in names] + ['::/'], check=True)
    if leave_free is not None:
        free = free_bytes(image)
        fill = os.path.join(os.path.dirname(path), 'FILL.BIN')
        with open(fill, 'wb') as f:
            f.truncate(max(free - leave_free, 0))
        subprocess.run(['mcopy', '-i', image, fill, '::/FILL.BIN'], check=True)
        os.remove(fill)


def free_bytes(image):
    """The volume's free space, in whole clusters."""
    info = subprocess.run(['minfo', '-i', image], check=True, stdout=subprocess.PIPE, text=True).stdout
    cluster = 512 * int(info.split('cluster size:')[1].split()[0])
    listing = subprocess.run(['mdir', '-i', image, '::/'], check=True, stdout=subprocess.PIPE, text=True).stdout
    free = int(listing.strip().splitlines()[-1].split('bytes free')[0].replace(' ', ''))
    return free - free % cluster


def clusters_of(disk, name):
    """The sectors of the hard disk that hold the file `name` of its volume
    (a path from the root, with /), cluster by cluster: a list of lists."""
    chain = subprocess.run(['mshowfat', '-i', f'{disk}@@{PARTITION}', '::/' + name], check=True,
                           stdout=subprocess.PIPE, text=True).stdout
    with open(disk, 'rb') as f:
        f.seek(PARTITION)
        boot = f.read(512)
    word = lambda at: int.from_bytes(boot[at:at + 2], 'little')  # noqa: E731
    per_cluster, fats = boot[13], boot[16]
    first_data = PARTITION // 512 + word(14) + fats * word(22) + word(17) * 32 // 512
    clusters = []
    for low, high in re.findall(r'<(\d+)(?:-(\d+))?>', chain):
        for c in range(int(low), int(high or low) + 1):
            start = first_data + (c - 2) * per_cluster
            clusters.append(list(range(start, start + per_cluster)))
    return clusters


def screen_text(monitor):
    """The text screen of a QEMU, read through its monitor: 25 lines of 80
    characters, for a session that did not end."""
    with socket.socket(socket.AF_UNIX) as s:
        s.settimeout(10)
        s.connect(monitor)
        s.sendall(b'xp /2000hx 0xb8000\n')
        reply = b''
        try:
            while reply.count(b'\n') < 260:
                piece = s.recv(65536)
                if not piece:
                    break
                reply += piece
        except socket.timeout:
            pass
    cells = [int(h, 16) for h in re.findall(rb'0x([0-9a-f]{4})\b', reply.split(b'0xb8000', 1)[-1])]
    text = bytes(c & 0xFF for c in cells[:2000]).decode('cp437')
    return '\n'.join(text[i:i + 80].rstrip() for i in range(0, len(text), 80)).rstrip()


def copy_back(disk, folder, work):
    back = os.path.join(work, 'BACK')
    os.mkdir(back)
    subprocess.run(['mcopy', '-s', '-n', '-i', f'{disk}@@{PARTITION}', '::/*', back], check=True)
    for name in os.listdir(back):
        target = os.path.join(folder, name)
        if os.path.isdir(target) and not os.path.islink(target):
            shutil.rmtree(target)
        elif os.path.lexists(target):
            os.remove(target)
        shutil.move(os.path.join(back, name), target)


def prepare(work, floppy, folder, batch, drive_b=False, leave_free=None, failing=None, dated=False):
    """The boot floppy's copy, the hard disk and the QEMU command line of a
    session in `work`; see session(). With `failing`, a function that
    gives sectors of the hard disk made (clusters_of() helps): every read of
    one of them fails (QEMU's blkdebug, as on a bad sector). Returns the command, the disk and the monitor's socket."""
    boot = os.path.join(work, 'FLOPPY.IMG')
    shutil.copyfile(floppy, boot)
    os.chmod(boot, 0o600)
    auto = os.path.join(work, 'AUTOEXEC.BAT')
    with open(os.path.join(folder, 'RUN.BAT'), 'w', newline='\r\n') as f:
        f.write('@echo off\n' + '\n'.join(batch) + '\n')
    with open(auto, 'w', newline='\r\n') as f:
        f.write('@ECHO OFF\nC:\nCD \\\nCALL RUN.BAT\nC:\\DOSTOOL OFF 0\n')
    subprocess.run(['mcopy', '-o', '-i', boot, auto, '::/AUTOEXEC.BAT'], check=True)
    disk = os.path.join(work, 'DISK.IMG')
    disk_image(disk, folder, leave_free, dated)
    drive = f'file={disk},format=raw'
    if failing:
        rules = os.path.join(work, 'blkdebug.conf')
        with open(rules, 'w') as f:
            for sector in failing(disk):
                f.write(f'[inject-error]\nevent = "read_aio"\nerrno = "5"\nsector = "{sector}"\nonce = "off"\n\n')
        drive = f'file=blkdebug:{rules}:{disk},format=raw'
    monitor = os.path.join(work, 'monitor')
    cmd = ['qemu-system-i386', '-M', 'pc', '-accel', 'tcg', '-cpu', '486', '-m', '16',
           '-drive', f'file={boot},format=raw,if=floppy,index=0',
           '-drive', f'{drive},if=ide,index=0', '-boot', 'a',
           '-display', 'none', '-no-reboot', '-nic', 'none', '-monitor', f'unix:{monitor},server=on,wait=off',
           '-serial', 'none',
           '-parallel', 'none', '-device', 'isa-debug-exit,iobase=0xf4,iosize=0x04']
    if drive_b:
        cmd += ['-drive', 'if=floppy,index=1']  # a drive with no disk in it
    return cmd, disk, monitor


def session(floppy, folder, batch, timeout=120, drive_b=False, leave_free=None, failing=None, dated=False):
    """Runs the lines of `batch` on FreeDOS with `folder` as C: (its root)
    and C: the current drive; BREAK is off, as FreeDOS boots. With
    `drive_b`, a floppy drive B: with no disk in it; with `failing`, hard
    disk sectors that cannot be read (see prepare()); with `dated`, the
    disk's files dated as in `folder` (see disk_image()). Afterwards
    `folder` holds the disk's files, also when the session fails. Returns
    the session's wall time in seconds."""
    work = tempfile.mkdtemp(prefix='freedos-')
    try:
        cmd, disk, monitor = prepare(work, floppy, folder, batch, drive_b, leave_free, failing, dated)
        start = time.perf_counter()
        qemu = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            out, _ = qemu.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            try:
                screen = screen_text(monitor)
            except OSError as e:
                screen = f'(the screen could not be read: {e})'
            os.kill(qemu.pid, 9)
            qemu.wait()
            copy_back(disk, folder, work)
            raise RuntimeError(f'QEMU (pid {qemu.pid}) did not power off within {timeout} s; the screen:\n{screen}')
        elapsed = time.perf_counter() - start
        copy_back(disk, folder, work)
        if qemu.returncode != POWERED_OFF:
            raise RuntimeError(f'QEMU ended with status {qemu.returncode}:\n' + out.decode(errors='replace'))
        return elapsed
    finally:
        shutil.rmtree(work, ignore_errors=True)


def power_loss(floppy, folder, batch, after=None, timeout=120, dated=False):
    """Runs the lines of `batch` as session() does (`dated` as there), and pulls the plug:
    `after` seconds into the session QEMU is killed, or, without `after`,
    the session ends the machine itself (BREAKER.COM's kind P), within
    `timeout`. What the disk holds is what DOS had written to it. Returns
    the status and report of `fsck.fat -n` on the volume as it was left;
    `folder` then holds its files."""
    work = tempfile.mkdtemp(prefix='freedos-')
    try:
        cmd, disk, _ = prepare(work, floppy, folder, batch, dated=dated)
        qemu = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            qemu.wait(timeout=after or timeout)
        except subprocess.TimeoutExpired:
            os.kill(qemu.pid, 9)
            qemu.wait()
            if after is None:
                raise RuntimeError(f'QEMU (pid {qemu.pid}) did not end within {timeout} s') from None
        volume = os.path.join(work, 'VOLUME.IMG')
        with open(disk, 'rb') as f, open(volume, 'wb') as v:
            f.seek(PARTITION)
            shutil.copyfileobj(f, v)
        fsck = subprocess.run(['fsck.fat', '-n', volume], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            copy_back(disk, folder, work)
        except subprocess.CalledProcessError:
            return fsck.returncode or 1, fsck.stdout + '\nmtools could not copy the files back\n'
        return fsck.returncode, fsck.stdout
    finally:
        shutil.rmtree(work, ignore_errors=True)
