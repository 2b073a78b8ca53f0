#!/usr/bin/env python3
"""TOLMIRAN.COM on FreeDOS in QEMU, case by case, against the Linux build.

    freedos_test.py CASE DOS_BUILD HELPERS BREAKER_DIR HOST_BUILD FLOPPY [REQUIRED]

DOS_BUILD holds TOLMIRAN.COM and TOLMV86.COM, HELPERS DOSTOOL.COM,
BREAKER_DIR BREAKER.COM; HOST_BUILD a Linux build, with tolmiran and
tools/make_cnf; FLOPPY the FreeDOS boot floppy, of which each case boots a
copy; REQUIRED 1 makes a missing QEMU or mtools a failure rather than a
skip (a missing FLOPPY is always a skip). What DOSBox cannot show is shown here on a real DOS kernel: Ctrl+C
and Ctrl+Break through INT 23h, critical errors through INT 24h, DOS's
own FAT file system filling up, the memory a real DOS leaves. Status 77
skips a case and says why.

A case named v86.CASE runs CASE with TOLMV86.COM in TOLMIRAN.COM's place.
"""
import os
import random
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'dosbox'))
import dosbox_run  # noqa: E402
import dosbox_test  # noqa: E402
import freedos_run  # noqa: E402
from dosbox_test import check, make_cnf, new_folder, read  # noqa: E402

SKIP = 77
DOS, HELPERS, BREAKER, FLOPPY = None, None, None, None
PROGRAM = 'TOLMIRAN'
# The statuses that a batch line tells apart by IF ERRORLEVEL.
LEVELS = (1, 2, 3, 4, 255)


def errorlevel_lines(name):
    """Batch lines that write the last ERRORLEVEL to NAME, one of LEVELS or 0."""
    return ['set RC=0'] + [f'if errorlevel {n} set RC={n}' for n in LEVELS] + [f'echo %RC% >{name}']


def folder_with(dirs=None, cnf='CTRL'):
    """A session folder: the program as TOLMIRAN.COM, DOSTOOL.COM,
    BREAKER.COM, and FILE.CNF in `cnf` (the example's, or `dirs`
    directories)."""
    folder = new_folder('freedos-case-')
    shutil.copy(os.path.join(DOS, PROGRAM + '.COM'), os.path.join(folder, 'TOLMIRAN.COM'))
    shutil.copy(os.path.join(HELPERS, 'DOSTOOL.COM'), folder)
    shutil.copy(os.path.join(BREAKER, 'BREAKER.COM'), folder)
    make_cnf(os.path.join(folder, *cnf.split('\\'), 'FILE.CNF'), dirs)
    return folder


def session(folder, batch, **options):
    try:
        return freedos_run.session(FLOPPY, folder, batch, **options)
    except RuntimeError as e:
        raise dosbox_test.Failure(str(e)) from None


def run_lines(i, args, out='>'):
    return [f'TOLMIRAN {" ".join(args)} {out}OUT{i}.TXT'] + errorlevel_lines(f'RC{i}.TXT')


def linux(folder, args):
    """The Linux build's status, standard output and folder for a DOS
    command line whose C: is the session's folder, its paths from the
    root."""
    return dosbox_test.run_linux(folder, [a.replace('C:\\', '') for a in args])


def same_as_linux(folder, i, args, lists=(), before=None):
    """Command i's status, standard output and lists are those of the Linux
    build run on `before` (a copy of the folder as the session began)."""
    dosbox_test.compare(folder, i, linux(before or folder, args), lists)


def snapshot(folder):
    copy = new_folder('freedos-before-')
    shutil.copytree(folder, copy, dirs_exist_ok=True)
    return copy


# ---- The cases ----

def case_nightly():
    """The nightly batch lines of README, night after night into one log by
    >>, with the IF ERRORLEVEL line: a night whose FILE.CNF is missing
    logs the error and the line's text. The lists and what each night
    logs are the Linux build's."""
    folder = folder_with(600, cnf='SBBS\\CTRL')
    for sub in ('SBBS/TEXT', 'SBBS/DATA'):
        os.makedirs(os.path.join(folder, sub))
    args = ['/S', 'C:\\SBBS\\CTRL\\', 'C:\\SBBS\\TEXT\\FREQ.LST']
    night = [f'TOLMIRAN {" ".join(args)} >> C:\\SBBS\\DATA\\FREQ.LOG',
             'IF ERRORLEVEL 1 ECHO FREQ list not made >> C:\\SBBS\\DATA\\FREQ.LOG']
    batch = []
    for i in range(3):
        batch += night + [f'COPY C:\\SBBS\\TEXT\\FREQ.LST C:\\NIGHT{i}.LST >NUL']
    batch += ['REN C:\\SBBS\\CTRL\\FILE.CNF FILE.OLD'] + night + ['REN C:\\SBBS\\CTRL\\FILE.OLD FILE.CNF'] + night
    before = snapshot(folder)
    session(folder, batch)
    ok_status, ok_out, copy = linux(before, args)
    os.rename(os.path.join(before, 'SBBS', 'CTRL'), os.path.join(before, 'SBBS', 'GONE'))
    bad_status, bad_out, _ = linux(before, args)
    check((ok_status, bad_status) == (0, 1), f'Linux: statuses {ok_status}, {bad_status}')
    bad_out = bad_out.replace(b' SBBS\\CTRL', b' C:\\SBBS\\CTRL')  # as typed on DOS
    line = b'FREQ list not made \r\n'
    log = read(folder, 'SBBS/DATA/FREQ.LOG')
    want = ok_out * 3 + bad_out + line + ok_out
    if log != want and log == want.replace(line, line.replace(b' \r', b'\r')):
        want = log  # a shell that drops the blank before >>
    check(log == want, f'the log differs:\nFreeDOS: {log!r}\nLinux:   {want!r}')
    whole = read(copy, 'SBBS/TEXT/FREQ.LST')
    for i in range(3):
        check(read(folder, f'NIGHT{i}.LST') == whole, f'night {i}: the list is not the Linux build\'s')
    check(read(folder, 'SBBS/TEXT/FREQ.LST') == whole, 'the last night\'s list is not the Linux build\'s')


def breaks_at(kind):
    """Ctrl+C (C) or Ctrl+Break (B), with BREAK ON, at DOS calls spread over
    a sorted run of 500 directories from the one after the program set its
    handler (before, the shell's own handler ends it and asks whether to
    end the batch), and at every call from the one before the list's
    commit to the run's exit: each run ends with the list whole and status
    0, or empty and status 1; from the commit on, whole and 0; and DOS's
    largest free block is the same after the run as before. With BREAK
    OFF the key does not reach a run whose output is redirected."""
    folder = folder_with(500)
    args = ['/S', 'CTRL', 'FREQ.LST']
    session(folder, ['BREAK ON', 'BREAKER', 'DOSTOOL ARM C 0'] + run_lines(0, args) + ['DOSTOOL CALLS >CALLS.TXT'])
    calls, handler, commit, _ = (int(n) for n in read(folder, 'CALLS.TXT').split())
    check(dosbox_run.read_status(folder, 'RC0.TXT') == 0 and 0 < handler < commit < calls,
          f'the counted run: {read(folder, "CALLS.TXT")!r}')
    whole = read(folder, 'FREQ.LST')
    step = max(1, (commit - handler) // 16)
    moments = sorted(set(range(handler + 1, commit - 1, step)) | set(range(commit - 1, calls + 1)))
    batch = ['BREAK ON', 'BREAKER']
    for i, n in enumerate(moments):
        batch += ['IF EXIST FREQ.LST DEL FREQ.LST', f'DOSTOOL FREE >FREE{i}A.TXT', f'DOSTOOL ARM {kind} {n}']
        batch += run_lines(i, args) + [f'DOSTOOL FREE >FREE{i}B.TXT', f'IF EXIST FREQ.LST COPY FREQ.LST L{i}.LST >NUL']
    # With BREAK OFF DOS looks for Ctrl+C only at its console calls, which a
    # run whose output is redirected makes none of: the run goes on.
    off = len(moments)
    middle = (handler + commit) // 2
    batch += ['BREAK OFF', 'IF EXIST FREQ.LST DEL FREQ.LST', f'DOSTOOL ARM {kind} {middle}'] + run_lines(off, args)
    elapsed = session(folder, batch, timeout=300)
    check((dosbox_run.read_status(folder, f'RC{off}.TXT'), read(folder, 'FREQ.LST')) == (0, whole),
          f'{kind} at call {middle} with BREAK OFF: status {dosbox_run.read_status(folder, f"RC{off}.TXT")}')
    ended = {0: 0, 1: 0, None: 0}
    for i, n in enumerate(moments):
        status = dosbox_run.read_status(folder, f'RC{i}.TXT')
        got = read(folder, f'L{i}.LST') if os.path.exists(os.path.join(folder, f'L{i}.LST')) else None
        where = f'{kind} at call {n} of {calls} (the commit is call {commit})'
        # None: ended before the list's open, which never made it.
        check((status, got) in ((0, whole), (1, b''), (1, None)),
              f'{where}: status {status}, a list of {len(got or b"")} bytes')
        check(n <= commit or status == 0, f'{where}: status {status} after the commit')
        check(read(folder, f'FREE{i}A.TXT') == read(folder, f'FREE{i}B.TXT'),
              f'{where}: the largest free block went from {read(folder, f"FREE{i}A.TXT")!r} to '
              f'{read(folder, f"FREE{i}B.TXT")!r}')
        ended[None if got is None else status] += 1
    print(f'{kind}: {len(moments)} runs, {ended[0]} whole with status 0, {ended[1]} empty with status 1, '
          f'{ended[None]} ended before the list was made; {calls} DOS calls a run, the handler set at call '
          f'{handler}, the commit at {commit}; {elapsed:.1f} s')
    check(ended[1] > 0, f'{kind}: no run was ended by the break')


def case_break_ctrl_c():
    breaks_at('C')


def case_break_ctrl_break():
    breaks_at('B')


def critical_error(args):
    """A drive with no disk in it (B:): the run fails with its message and
    status 1, as the Linux build fails on a path that is not there, and
    never stops at Abort, Retry, Fail (the session would not end)."""
    folder = folder_with()
    before = snapshot(folder)
    session(folder, run_lines(0, args), drive_b=True, timeout=90)
    same_as_linux(folder, 0, args, before=before)


def case_critical_error_file_cnf():
    critical_error(['B:\\', 'FREQ.LST'])


def case_critical_error_list():
    critical_error(['CTRL', 'B:\\FREQ.LST'])


def case_full_volume():
    """C: full, the list does not fit: "Error writing/closing", status 255,
    the list left empty (0 bytes), FILE.CNF as it was."""
    folder = folder_with(500)
    cnf = read(folder, 'CTRL/FILE.CNF')
    session(folder, run_lines(0, ['CTRL', 'FREQ.LST']), leave_free=4096)
    status, out = dosbox_run.read_status(folder, 'RC0.TXT'), read(folder, 'OUT0.TXT')
    check(status == 255, f'status {status}; standard output {out!r}')
    check(out.endswith(b'Error writing/closing FREQ.LST\x07\x07\r\n'), f'standard output {out!r}')
    check(read(folder, 'FREQ.LST') == b'', f'the list holds {len(read(folder, "FREQ.LST"))} bytes')
    check(read(folder, 'CTRL/FILE.CNF') == cnf, 'FILE.CNF was changed')


def case_read_only_list():
    """A list that DOS holds read-only: NOPEN, status 1, the file kept."""
    folder = folder_with()
    path = os.path.join(folder, 'FREQ.LST')
    with open(path, 'wb') as f:
        f.write(b'kept\r\n')
    before = snapshot(folder)
    os.chmod(os.path.join(before, 'FREQ.LST'), 0o444)
    session(folder, ['DOSTOOL READONLY FREQ.LST'] + run_lines(0, ['CTRL', 'FREQ.LST']))
    same_as_linux(folder, 0, ['CTRL', 'FREQ.LST'], before=before)
    check(read(folder, 'FREQ.LST') == b'kept\r\n', 'the read-only list was changed')


def case_list_is_file_cnf():
    """The list named as FILE.CNF, by the same name and by others: refused
    (NOPEN, status 1), FILE.CNF never touched."""
    folder = folder_with()
    cnf = read(folder, 'CTRL/FILE.CNF')
    commands = [['CTRL', 'CTRL\\FILE.CNF'], ['CTRL', 'C:\\CTRL\\FILE.CNF'], ['C:\\CTRL\\', 'ctrl\\..\\CTRL\\file.cnf']]
    batch = []
    for i, args in enumerate(commands):
        batch += run_lines(i, args)
    before = snapshot(folder)
    session(folder, batch)
    for i, args in enumerate(commands):
        status = dosbox_run.read_status(folder, f'RC{i}.TXT')
        check(status == 1 and b'NOPEN: ACCESS DENIED' in read(folder, f'OUT{i}.TXT'), f'{args}: status {status}')
    same_as_linux(folder, 0, commands[0], before=before)
    check(read(folder, 'CTRL/FILE.CNF') == cnf, 'FILE.CNF was changed')


def case_own_log():
    """The list named as the run's own log (`TOLMIRAN /S CTRL FREQ.LOG >>
    FREQ.LOG`), by that name and by another: refused by DOS's own record
    of the open file (NOPEN, status 1), the log's earlier lines kept, the
    run's messages behind them. A copy of the log elsewhere, with its size,
    date and time, is another file: it is written."""
    folder = folder_with()
    before = b'last night\r\n'
    with open(os.path.join(folder, 'FREQ.LOG'), 'wb') as f:
        f.write(before)
    os.mkdir(os.path.join(folder, 'SUB'))
    commands = [['CTRL', 'SUB\\FREQ.LOG'], ['/S', 'CTRL', 'FREQ.LOG'], ['CTRL', 'C:\\CTRL\\..\\FREQ.LOG']]
    batch = ['COPY FREQ.LOG SUB\\FREQ.LOG >NUL']
    for i, args in enumerate(commands):
        batch += [f'TOLMIRAN {" ".join(args)} >> FREQ.LOG'] + errorlevel_lines(f'RC{i}.TXT')
    before_run = snapshot(folder)
    session(folder, batch)
    statuses = [dosbox_run.read_status(folder, f'RC{i}.TXT') for i in range(3)]
    log = read(folder, 'FREQ.LOG')
    check(statuses == [0, 1, 1], f'statuses {statuses}; the log: {log!r}')
    check(log.startswith(before) and log.count(b'NOPEN: ACCESS DENIED') == 2 and b'; FREQ' not in log,
          f'the log: {log!r}')
    _, _, copy = linux(before_run, ['CTRL', 'SUB\\FREQ.LOG'])
    check(read(folder, 'SUB/FREQ.LOG') == read(copy, 'SUB/FREQ.LOG'), 'SUB\\FREQ.LOG is not the Linux build\'s list')


def case_power_loss():
    """The power lost in a sorted run of 5000 directories that replaces
    yesterday's list of 6000, and in an unsorted one of a FILE.CNF changed
    long ago, whose lines go to the list as it is read: at random DOS
    calls of the run, at each of the list's cut and at each from the
    list's last writes on (the machine ended there by BREAKER.COM), and
    for the sorted run with QEMU killed at random moments of the session.
    Each time the list is yesterday's, empty, or today's whole, and
    `fsck.fat -n` finds the volume clean: no directory entry over clusters
    that the cut freed, no clusters lost. Standard output goes to NUL: a
    file it went to would hold a cluster that DOS notes in its entry only
    at the shell's close."""
    folder = folder_with(5000)
    make_cnf(os.path.join(folder, 'OLD', 'FILE.CNF'), 6000)
    seed = random.randrange(1 << 30)
    pick = random.Random(seed)
    for sort in (['/S'], []):
        _, _, old = linux(folder, sort + ['OLD', 'FREQ.LST'])
        _, _, new = linux(folder, sort + ['CTRL', 'FREQ.LST'])
        lists = {read(old, 'FREQ.LST'): 'yesterday\'s', b'': 'empty', read(new, 'FREQ.LST'): 'whole'}
        shutil.copy(os.path.join(old, 'FREQ.LST'), folder)
        run = f'TOLMIRAN {" ".join(sort + ["CTRL", "FREQ.LST"])} >NUL'
        dated = not sort
        if dated:
            long_ago = time.time() - 3600
            os.utime(os.path.join(folder, 'CTRL', 'FILE.CNF'), (long_ago, long_ago))
        counted = snapshot(folder)
        session(counted, ['BREAKER', 'DOSTOOL ARM C 0', run, 'DOSTOOL CALLS >CALLS.TXT'], dated=dated)
        calls, _, commit, cut = (int(n) for n in read(counted, 'CALLS.TXT').split())
        # Random calls, every one of the list's cut at its open (up to its
        # commit, the run's first), and every one from the list's last
        # writes to the run's end: FILE.CNF's close among them.
        chosen = (set(pick.sample(range(1, calls + 1), 10)) | set(range(max(cut - 8, 1), cut + 2)) |
                  set(range(max(commit - 8, 1), calls + 1)))
        moments = [(f'at DOS call {n} of {calls} (the cut is committed at call {cut}, the list at {commit})', n, None)
                   for n in sorted(chosen)]
        if sort:
            booted = session(snapshot(folder), ['REM'])
            whole = session(snapshot(folder), [run])
            moments += [(f'{t:.2f} s into a session of {whole:.2f} s (boot {booted:.2f} s)', None, t)
                        for t in sorted(pick.uniform(booted, whole) for _ in range(4))]
        seen = dict.fromkeys(lists.values(), 0)
        for where, call, at in moments:
            f = snapshot(folder)
            batch = ['BREAKER', f'DOSTOOL ARM P {call}', run] if call else [run]
            status, report = freedos_run.power_loss(FLOPPY, f, batch, at, dated=dated)
            got = read(f, 'FREQ.LST')
            check(got in lists, f'{run}: power lost {where}; seed {seed}: a list of {len(got)} bytes')
            check(status == 0, f'{run}: power lost {where}; seed {seed}: fsck.fat -n says:\n{report}')
            seen[lists[got]] += 1
        print(f'{run}: power lost at {len(moments)} moments (seed {seed}; {calls} DOS calls, the commit at '
              f'{commit}): ' + ', '.join(f'{n} {kind}' for kind, n in seen.items()) + '; the volume clean after each')


def case_unreadable_file_cnf():
    """A cluster of FILE.CNF that the disk cannot read (QEMU's blkdebug):
    the first, one among the directories, the one of the last directory.
    The run ends with status 1 and the list empty, yesterday's list gone,
    however DOS answers the failed read (a critical error, or no bytes and
    no error)."""
    folder = folder_with(600)
    with open(os.path.join(folder, 'FREQ.LST'), 'wb') as f:
        f.write(b'yesterday\r\n')
    cnf, end = read(folder, 'CTRL/FILE.CNF'), 152
    for size in (125, 125, 125, 166, 166, 472, 80, 194, 579):
        end += 2 + int.from_bytes(cnf[end:end + 2], 'little') * size
    cluster = 2048  # the volume's, as disk_image() makes it

    def unreadable(disk):
        clusters = freedos_run.clusters_of(disk, 'CTRL/FILE.CNF')
        check(len(clusters[0]) * 512 == cluster, f'clusters of {len(clusters[0])} sectors')
        return clusters[which]

    for which in (0, 100, (end - 1) // cluster):
        f = snapshot(folder)
        session(f, run_lines(0, ['CTRL', 'FREQ.LST']), failing=unreadable)
        status, out = dosbox_run.read_status(f, 'RC0.TXT'), read(f, 'OUT0.TXT')
        check(status == 1 and out.endswith(b'Error reading CTRL\\FILE.CNF\x07\x07\r\n'),
              f'cluster {which} unreadable: status {status}, {out!r}')
        check(read(f, 'FREQ.LST') == b'', f'cluster {which} unreadable: the list holds {read(f, "FREQ.LST")!r}')


def case_conventional_memory():
    """No HIMEM: the table comes from conventional memory. How many
    directories it holds follows from DOS's largest free block and the
    size the program asks for a directory, both measured first: a table a
    tenth smaller is listed, sorted and not, as on Linux; one a tenth
    larger, sorted, gets the memory message, status 1 and the list empty.
    (Unsorted, a FILE.CNF not changed within the last seconds needs no
    table: its lines are written as it is read.)"""
    folder = folder_with()
    # FILE.CNF of 65535 directories cut inside its first records: the
    # program asks for the whole table before it reads one.
    make_cnf(os.path.join(folder, 'BIG', 'FILE.CNF'), 65535)
    with open(os.path.join(folder, 'BIG', 'FILE.CNF'), 'r+b') as f:
        f.truncate(1 << 20)
    session(folder, ['DOSTOOL FREE >FREE.TXT'] + run_lines(0, ['/S', 'BIG', 'BIG.LST']))
    out = read(folder, 'OUT0.TXT')
    check(b'Error allocating ' in out, f'65535 directories: {out!r}')
    per_dir = int(out.split(b'Error allocating ')[1].split()[0]) / 65535
    free = int(read(folder, 'FREE.TXT'))
    fits = int(free / per_dir)
    listed, refused = fits * 9 // 10, fits * 11 // 10 + 1
    shutil.rmtree(os.path.join(folder, 'BIG'))
    make_cnf(os.path.join(folder, 'FITS', 'FILE.CNF'), listed)
    make_cnf(os.path.join(folder, 'MORE', 'FILE.CNF'), refused)
    commands = [['/S', 'FITS', 'SORTED.LST'], ['FITS', 'PLAIN.LST'], ['/S', 'MORE', 'MORE.LST']]
    batch = []
    for i, args in enumerate(commands):
        batch += run_lines(i, args)
    before = snapshot(folder)
    session(folder, batch)
    same_as_linux(folder, 0, commands[0], ['SORTED.LST'], before=before)
    same_as_linux(folder, 1, commands[1], ['PLAIN.LST'], before=before)
    status, out = dosbox_run.read_status(folder, 'RC2.TXT'), read(folder, 'OUT2.TXT')
    want = b'\r\r\nReading FILE.CNF...\r\nError allocating %d bytes of memory\x07\x07\r\n' % round(refused * per_dir)
    check((status, out) == (1, want), f'{refused} directories: status {status}, {out!r}')
    check(read(folder, 'MORE.LST') == b'', 'the list of the refused table is not empty')
    print(f'{PROGRAM}: {free} bytes free, {per_dir:g} a directory: {listed} directories listed, '
          f'{refused} refused')


CASES = {name[5:]: f for name, f in globals().items() if name.startswith('case_')}


def main():
    global DOS, HELPERS, BREAKER, FLOPPY, PROGRAM
    name, DOS, HELPERS, BREAKER, host, FLOPPY = sys.argv[1:7]
    required = sys.argv[7:8] == ['1']
    if name.startswith('v86.'):
        name, PROGRAM = name[4:], 'TOLMV86'
    name = name.replace('.', '_')
    dosbox_test.HOST = host
    for need in (os.path.join(host, 'tolmiran'), os.path.join(host, 'tools', 'make_cnf')):
        if not os.access(need, os.X_OK):
            print(f'{need} is missing: the FreeDOS tests compare with a Linux build (TOLMIRAN_HOST_BUILD)')
            return 1
    if not os.path.isfile(FLOPPY):
        print(f'skipped: no FreeDOS floppy at {FLOPPY} (TOLMIRAN_FREEDOS_FLOPPY names it)')
        return SKIP
    # Debian keeps mkfs.fat and sfdisk in /usr/sbin and /sbin, which a user's
    # PATH leaves out; on a disk image of ours they need no root.
    os.environ['PATH'] = os.pathsep.join([os.environ.get('PATH', ''), '/usr/sbin', '/sbin'])
    for tool in ('qemu-system-i386', 'mcopy', 'mkfs.fat', 'sfdisk'):
        if not shutil.which(tool):
            said = f'{tool} is not installed (Debian: qemu-system-x86 mtools dosfstools fdisk)'
            if required:
                print(f'FAILED: {said}, and TOLMIRAN_REQUIRE_TOOLS asks for it')
                return 1
            print(f'skipped: {said}')
            return SKIP
    try:
        return CASES[name]() or 0
    except dosbox_test.Failure as e:
        print(f'FAILED: {e}')
        return 1


if __name__ == '__main__':
    sys.exit(main())
