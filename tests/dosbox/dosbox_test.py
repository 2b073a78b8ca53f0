#!/usr/bin/env python3
"""TOLMIRAN.COM in DOSBox, case by case, against the Linux build.

    dosbox_test.py CASE DOS_BUILD HELPERS HOST_BUILD

DOS_BUILD holds TOLMIRAN.COM and TOLMV86.COM, HELPERS the helpers DOSTOOL.COM and
KITPROBE.COM; HOST_BUILD a Linux build, with tolmiran and tools/make_cnf. Where a case
applies on both, the list and the redirected standard output are the Linux
build's byte for byte, and so is the exit status. Status 77 skips a case
that DOSBox cannot show, and says why.

A case named v86.CASE runs CASE with TOLMV86.COM in TOLMIRAN.COM's place:
the program as it runs under a V86 monitor (EMM386, a Windows DOS box),
which DOSBox is not, with its large table beyond its own segment.
"""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_run  # noqa: E402

SKIP = 77
DOS, HELPERS, HOST = None, None, None
PROGRAM = 'TOLMIRAN'  # the build run as TOLMIRAN.COM


class Failure(Exception):
    pass


def new_folder(prefix):
    """A temporary folder, open to DOSBox run as another user, removed when
    the case ends (a FILE.CNF of 65535 directories is 38 MB)."""
    folder = tempfile.mkdtemp(prefix=prefix)
    os.chmod(folder, 0o777)
    atexit.register(shutil.rmtree, folder, True)
    return folder


def check(condition, what):
    if not condition:
        raise Failure(what)


def make_cnf(path, dirs=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    args = ['example', path] if dirs is None else ['large', str(dirs), path]
    subprocess.run([os.path.join(HOST, 'tools', 'make_cnf')] + args, check=True, stdout=subprocess.DEVNULL)


def folder_with(dirs=None, programs=('TOLMIRAN',)):
    """A session folder: the programs, and CTRL\\FILE.CNF."""
    folder = new_folder('dosbox-case-')
    for p in programs:
        source = os.path.join(DOS, PROGRAM + '.COM') if p == 'TOLMIRAN' else os.path.join(HELPERS, p + '.COM')
        shutil.copy(source, os.path.join(folder, p + '.COM'))
    make_cnf(os.path.join(folder, 'CTRL', 'FILE.CNF'), dirs)
    return folder


def read(folder, name):
    with open(os.path.join(folder, name), 'rb') as f:
        return f.read()


def run_linux(folder, args):
    """The Linux build in a copy of the session's folder: its status, its
    standard output, and the folder."""
    copy = new_folder('linux-case-')
    shutil.copytree(folder, copy, dirs_exist_ok=True, symlinks=True)
    done = subprocess.run([os.path.join(HOST, 'tolmiran')] + args, cwd=copy, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return done.returncode, done.stdout, copy


def runs(commands):
    """Batch lines for commands, each with its standard output in OUTn.TXT
    and its ERRORLEVEL in RCn.TXT."""
    lines = []
    for i, args in enumerate(commands):
        lines.append(f'TOLMIRAN {" ".join(args)} >OUT{i}.TXT')
        lines += dosbox_run.errorlevel_lines(f'RC{i}.TXT')
    return lines


def compare(folder, i, linux, lists=()):
    status, out, copy = linux
    dos_status = dosbox_run.read_status(folder, f'RC{i}.TXT')
    check(dos_status == status, f'command {i}: status {dos_status} on DOS, {status} on Linux')
    dos_out = read(folder, f'OUT{i}.TXT')
    check(dos_out == out, f'command {i}: standard output differs:\nDOS:   {dos_out!r}\nLinux: {out!r}')
    for name in lists:
        a, b = read(folder, name), read(copy, name)
        check(a == b, f'command {i}: {name} differs ({len(a)} bytes on DOS, {len(b)} on Linux)')


def session_against_linux(folder, commands, lists_of=None, **options):
    lists_of = lists_of or {}
    linux = [run_linux(folder, args) for args in commands]
    elapsed = dosbox_run.session(folder, runs(commands), **options)
    for i in range(len(commands)):
        compare(folder, i, linux[i], lists_of.get(i, ()))
    return elapsed


# ---- The cases ----

def case_lists():
    """The list, plain and sorted, and standard output: the Linux build's;
    the list on the null device, which is neither cut nor committed."""
    folder = folder_with()
    session_against_linux(folder, [['CTRL', 'FREQ.LST'], ['/S', 'CTRL\\', 'SORTED.LST'], ['-sD', 'CTRL', 'S2.LST'],
                                   ['CTRL', 'NUL']],
                          {0: ['FREQ.LST'], 1: ['SORTED.LST'], 2: ['S2.LST']})


def case_command_lines():
    """Usage, unknown options, a missing path, a missing FILE.CNF."""
    folder = folder_with()
    session_against_linux(folder, [['/?'], ['/X', 'CTRL', 'L.LST'], ['CTRL'], [], ['NOCTRL', 'L.LST'],
                                   ['/S/D', 'CTRL', 'L2.LST']])
    check(not os.path.exists(os.path.join(folder, 'L.LST')), 'a list was made on a command-line error')


def case_cut_file_cnf():
    """FILE.CNF cut short at points across its sections: what the run says,
    its status and the list are the Linux build's."""
    folder = folder_with()
    whole = read(folder, 'CTRL/FILE.CNF')
    cuts = [0, 151, 153, 3000, 6000, len(whole) - 600, len(whole) - 1]
    for i, at in enumerate(cuts):
        os.mkdir(os.path.join(folder, f'CUT{i}'))
        with open(os.path.join(folder, f'CUT{i}', 'FILE.CNF'), 'wb') as f:
            f.write(whole[:at])
    session_against_linux(folder, [[f'CUT{i}', f'L{i}.LST'] for i in range(len(cuts))],
                          {i: [f'L{i}.LST'] for i in range(len(cuts))})


def case_refused_lists():
    """A directory as the list, and the list named as FILE.CNF: the open is
    refused (NOPEN, status 1), and FILE.CNF is never touched."""
    folder = folder_with()
    os.mkdir(os.path.join(folder, 'FREQ.LST'))
    cnf = read(folder, 'CTRL/FILE.CNF')
    session_against_linux(folder, [['CTRL', 'FREQ.LST'], ['CTRL', 'CTRL\\FILE.CNF']])
    check(os.path.isdir(os.path.join(folder, 'FREQ.LST')), 'the directory is gone')
    check(read(folder, 'CTRL/FILE.CNF') == cnf, 'FILE.CNF was changed')


def case_own_log():
    """The list named as the run's own log, `TOLMIRAN CTRL FREQ.LOG >>
    FREQ.LOG`, and through another drive letter for its folder: refused
    (NOPEN, status 1), the log's earlier lines kept, the run's messages
    behind them. A list that the run makes, beside a log that the shell
    has just made, is no log: it is written."""
    folder = folder_with()
    before = b'last night\r\n'
    with open(os.path.join(folder, 'FREQ.LOG'), 'wb') as f:
        f.write(before)
    commands = [['/S', 'CTRL', 'FREQ.LOG'], ['CTRL', 'G:\\FREQ.LOG'], ['CTRL', 'NEW.LST']]
    logs = ['FREQ.LOG', 'FREQ.LOG', 'NEW.LOG']
    batch = []
    for i, (args, log) in enumerate(zip(commands, logs)):
        batch += [f'TOLMIRAN {" ".join(args)} >> {log}'] + dosbox_run.errorlevel_lines(f'RC{i}.TXT')
    dosbox_run.session(folder, batch, drives={'G': folder})
    statuses = [dosbox_run.read_status(folder, f'RC{i}.TXT') for i in range(3)]
    log = read(folder, 'FREQ.LOG')
    check(statuses == [1, 1, 0], f'statuses {statuses}; the log: {log!r}')
    check(log.startswith(before) and log.count(b'NOPEN: ACCESS DENIED') == 2 and b'; FREQ' not in log,
          f'the log: {log!r}')
    linux = run_linux(folder, ['CTRL', 'NEW.LST'])
    check(read(folder, 'NEW.LST') == read(linux[2], 'NEW.LST'), 'NEW.LST is not the Linux build\'s list')


def case_file_cnf_emptied():
    """The host empties FILE.CNF and writes it back, over and over, while
    runs read it (a copy made over it from the host's side): each run ends
    with status 0 and the whole list, or with "Error reading", status 1 and
    the list empty; never a list of fewer directories."""
    folder = folder_with(300)
    path = os.path.join(folder, 'CTRL', 'FILE.CNF')
    whole = read(folder, 'CTRL/FILE.CNF')
    _, _, copy = run_linux(folder, ['CTRL', 'L.LST'])
    listed = read(copy, 'L.LST')
    stop = threading.Event()

    def rewrite():
        while not stop.is_set():
            with open(path, 'r+b') as f:
                f.truncate(0)
            stop.wait(0.02)
            with open(path, 'wb') as f:
                f.write(whole)
            stop.wait(0.5)

    commands = [['CTRL', f'L{i}.LST'] for i in range(40)]
    writer = threading.Thread(target=rewrite)
    writer.start()
    try:
        elapsed = dosbox_run.session(folder, runs(commands))
    finally:
        stop.set()
        writer.join()
    ends = {0: 0, 1: 0}
    for i in range(len(commands)):
        status, got, out = dosbox_run.read_status(folder, f'RC{i}.TXT'), read(folder, f'L{i}.LST'), read(folder, f'OUT{i}.TXT')
        check((status, got) in ((0, listed), (1, b'')), f'run {i}: status {status}, a list of {len(got)} bytes')
        check(status == 0 or out.endswith(b'Error reading CTRL\\FILE.CNF\x07\x07\r\n'), f'run {i}: {out!r}')
        ends[status] += 1
    print(f'{len(commands)} runs in {elapsed:.1f} s: {ends[0]} whole with status 0, {ends[1]} cut with status 1')


def case_two_names_for_file_cnf():
    """FILE.CNF's folder as two drives, C: and G:, and the list named as
    FILE.CNF through G: (on DOS a network drive or a redirector does the
    same): the canonical names differ, but the open is refused as SHARE
    would refuse it (NOPEN, status 1), and FILE.CNF is never touched."""
    folder = folder_with()
    cnf = read(folder, 'CTRL/FILE.CNF')
    dosbox_run.session(folder, runs([['/S', 'C:\\CTRL\\', 'G:\\CTRL\\FILE.CNF'], ['G:\\CTRL', 'C:\\CTRL\\FILE.CNF']]),
                       drives={'G': folder})
    for i in range(2):
        status, out = dosbox_run.read_status(folder, f'RC{i}.TXT'), read(folder, f'OUT{i}.TXT')
        check(status == 1 and b'NOPEN: ACCESS DENIED' in out and b'Error opening/creating ' in out,
              f'command {i}: status {status}, {out!r}')
    check(read(folder, 'CTRL/FILE.CNF') == cnf, 'FILE.CNF was changed')


def case_full_disk():
    """The list on a drive that fills up: a small host folder of its own
    (a tmpfs of 128 KiB, which root mounts) as D:, full at a multiple of
    the list's buffer. "Error writing/closing", status 255, and the list
    empty."""
    if os.geteuid() != 0 or not shutil.which('mount'):
        print('skipped: a small file system for the full drive is mounted by root, and this is not root')
        return SKIP
    folder = folder_with(20000)
    small = new_folder('dosbox-full-')
    subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=128k,mode=0777', 'tmpfs', small], check=True)
    atexit.register(subprocess.run, ['umount', small])
    dosbox_run.session(folder, runs([['CTRL', 'D:\\FREQ.LST']]), drives={'D': small})
    status, out = dosbox_run.read_status(folder, 'RC0.TXT'), read(folder, 'OUT0.TXT')
    check(status == 255 and out.endswith(b'Error writing/closing D:\\FREQ.LST\x07\x07\r\n'), f'status {status}, {out!r}')
    size = os.path.getsize(os.path.join(small, 'FREQ.LST'))
    check(size == 0, f'the list holds {size} bytes')


def case_read_only_list():
    """A read-only list: NOPEN, status 1, the file kept. DOS refuses it only
    when DOSBox itself may not write the host's file."""
    user = dosbox_run.unprivileged_user()
    if user is None:
        print('skipped: no unprivileged user to run DOSBox as; as root DOSBox writes a read-only file')
        return SKIP
    folder = folder_with()
    path = os.path.join(folder, 'FREQ.LST')
    with open(path, 'wb') as f:
        f.write(b'kept\r\n')
    os.chmod(path, 0o444)
    session_against_linux(folder, [['CTRL', 'FREQ.LST']], user=user)
    check(read(folder, 'FREQ.LST') == b'kept\r\n', 'the read-only list was changed')


def case_conventional_memory():
    """950 directories and 8000 without XMS: conventional memory holds the
    table, 64 bytes a directory."""
    folder = folder_with(950)
    make_cnf(os.path.join(folder, 'CTRL8000', 'FILE.CNF'), 8000)
    session_against_linux(folder, [['/S', 'CTRL', 'FREQ.LST'], ['CTRL', 'PLAIN.LST'], ['/S', 'CTRL8000', 'L8000.LST']],
                          {0: ['FREQ.LST'], 1: ['PLAIN.LST'], 2: ['L8000.LST']}, xms=False)


def case_beyond_the_segment():
    """As under a V86 monitor: conventional memory beyond our segment holds
    950 directories, 1000 and 8000, sorted and not, though XMS is there, and
    case variants sort as on Linux; 10000 are more than it holds, sorted,
    with the memory message, status 1 and the list empty; unsorted, from a
    FILE.CNF not changed within the last seconds, their lines are written as
    it is read, with no table, and all 10000 are listed."""
    folder = folder_with(950)
    make_cnf(os.path.join(folder, 'CTRL1000', 'FILE.CNF'), 1000)
    make_cnf(os.path.join(folder, 'CTRL8000', 'FILE.CNF'), 8000)
    make_cnf(os.path.join(folder, 'CTRL10K', 'FILE.CNF'), 10000)
    an_hour_ago = time.time() - 3600
    os.utime(os.path.join(folder, 'CTRL10K', 'FILE.CNF'), (an_hour_ago, an_hour_ago))
    # Case variants, which the sort without an index puts where the Linux
    # build's with one does.
    twins = [b'D:\\FILES\\UP\\', b'd:\\files\\up\\'] + [b'D:\\AREA%04d\\' % i for i in range(398)]
    twins += [b'e:\\x\\', b'E:\\X\\', b'E:\\x\\']
    with open(os.path.join(folder, 'TWINS.TXT'), 'wb') as f:
        f.write(b''.join(p + b'\n' for p in twins))
    os.makedirs(os.path.join(folder, 'CTRLTW'))
    subprocess.run([os.path.join(HOST, 'tools', 'make_cnf'), 'paths', os.path.join(folder, 'TWINS.TXT'),
                    os.path.join(folder, 'CTRLTW', 'FILE.CNF')], check=True, stdout=subprocess.DEVNULL)
    session_against_linux(folder, [['/S', 'CTRL', 'FREQ.LST'], ['CTRL', 'PLAIN.LST'], ['/S', 'CTRL1000', 'L1000.LST'],
                                   ['/S', 'CTRLTW', 'TWINS.LST'], ['/S', 'CTRL8000', 'L8000.LST'],
                                   ['CTRL8000', 'P8000.LST'], ['CTRL10K', 'P10K.LST']],
                          {0: ['FREQ.LST'], 1: ['PLAIN.LST'], 2: ['L1000.LST'], 3: ['TWINS.LST'], 4: ['L8000.LST'],
                           5: ['P8000.LST'], 6: ['P10K.LST']}, timeout=300)
    dosbox_run.session(folder, runs([['/S', 'CTRL10K', 'L10K.LST']]))
    check(dosbox_run.read_status(folder, 'RC0.TXT') == 1, '10000 directories: status is not 1')
    want = b'\r\r\nReading FILE.CNF...\r\nError allocating 640000 bytes of memory\x07\x07\r\n'
    got = read(folder, 'OUT0.TXT')
    check(got == want, f'10000 directories: {got!r}')
    check(read(folder, 'L10K.LST') == b'', 'the list of 10000 directories is not empty')


def case_extended_memory():
    """65535 directories, sorted and not, from XMS (memsize 8: the table takes 4 MB)."""
    folder = folder_with(65535)
    elapsed = session_against_linux(folder, [['/S', 'CTRL', 'FREQ.LST'], ['CTRL', 'PLAIN.LST']],
                                    {0: ['FREQ.LST'], 1: ['PLAIN.LST']}, memsize=8, timeout=600)
    print(f'65535 directories, sorted and not: {elapsed:.1f} s in DOSBox')


def case_out_of_memory():
    """65535 directories at memsize 4, whose XMS holds less than the 4 MB
    table: the memory message, status 1, and the list empty."""
    folder = folder_with(65535)
    dosbox_run.session(folder, runs([['CTRL', 'FREQ.LST']]), memsize=4, timeout=300)
    check(dosbox_run.read_status(folder, 'RC0.TXT') == 1, 'status is not 1')
    want = b'\r\r\nReading FILE.CNF...\r\nError allocating 4194240 bytes of memory\x07\x07\r\n'
    got = read(folder, 'OUT0.TXT')
    check(got == want, f'standard output: {got!r}')
    check(read(folder, 'FREQ.LST') == b'', 'the list is not empty')


def screen_cells(data):
    columns, rows, cursor_row, cursor_column = data[0], data[1], data[2], data[3]
    cells = data[4:]
    lines = [[(cells[2 * (r * columns + c)], cells[2 * (r * columns + c) + 1]) for c in range(columns)]
             for r in range(rows)]
    return lines, (cursor_row, cursor_column)


def text_of(line):
    return bytes(ch for ch, _ in line)


def case_screen():
    """The screen after a run without the list's name, on the screen's own
    colours and on a user's (white on blue, blinking): the banner's colours
    on the background found, byte 249, "Filename not specified" blinking
    light red, the cursor below it, the rest cleared with blink off."""
    folder = folder_with(programs=('TOLMIRAN', 'DOSTOOL'))
    batch = []
    for i, paint in enumerate((None, '9F')):
        if paint:
            batch.append(f'DOSTOOL PAINT {paint}')
        batch += [f'TOLMIRAN CTRL >OUT{i}.TXT'] + dosbox_run.errorlevel_lines(f'RC{i}.TXT')
        batch.append(f'DOSTOOL SCREEN SCREEN{i}.BIN')
    dosbox_run.session(folder, batch)
    for i, background in enumerate((0x00, 0x10)):
        check(dosbox_run.read_status(folder, f'RC{i}.TXT') == 1, 'status is not 1')
        lines, cursor = screen_cells(read(folder, f'SCREEN{i}.BIN'))
        plain = background | (0x07 if background == 0 else 0x0F)
        first = text_of(lines[0])
        check(first.startswith(b'FREQ List/File Directory Generator v1.05 \xf9 Sep 04 1994 \xf9 '), f'line 1: {first!r}')
        attrs = [a for _, a in lines[0]]
        check(attrs[0] == background | 0x09 and attrs[41] == background | 0x04, f'banner colours: {attrs[:45]}')
        check(first[41] == 0xF9, 'no byte 249 where the date begins')
        check(lines[0][60][1] == background | 0x05, 'the credit is not magenta')
        check(lines[1][0][1] == background | 0x0D, 'the notice is not light magenta')
        check(text_of(lines[2]).startswith(b'For Use With Synchronet') and lines[2][0][1] == background | 0x0A,
              'line 3')
        row = next((r for r, line in enumerate(lines) if text_of(line).startswith(b'Filename not specified')), None)
        check(row is not None, 'no "Filename not specified" on the screen')
        check(all(a == 0x80 | background | 0x0C for _, a in lines[row][:22]),
              f'"Filename not specified" in {lines[row][0][1]:#x}')
        check(cursor == (row + 1, 22), f'cursor at {cursor}, the line at row {row}')
        check(all(a == plain for _, a in lines[row][22:]), f'the rest of the line is not in {plain:#x}')
        check(all(a == plain for _, a in lines[-1]), f'the last line is not in {plain:#x}')


def case_prompts():
    """The kit's prompts, the keys in the BIOS buffer beforehand: the answer
    is the exit status, the question and answer on standard output."""
    folder = folder_with(programs=('KITPROBE', 'DOSTOOL'))
    batch = []
    cases = [('YESNO', ['316E']), ('YESNO', ['1C0D']), ('NOYES', ['1579']), ('NOYES', ['1C0D']),
             ('YESNO', ['2D78', '1559'])]
    for i, (prompt, keys) in enumerate(cases):
        batch.append('DOSTOOL KEYS ' + ' '.join(keys))
        batch.append(f'KITPROBE {prompt} Go >OUT{i}.TXT')
        batch += dosbox_run.errorlevel_lines(f'RC{i}.TXT')
    batch += ['DOSTOOL KEYS 3B00 011B', 'KITPROBE KEYS >KEYS.TXT']
    dosbox_run.session(folder, batch)
    want = [(0, b'Go (Y/n) ? No\r\r\n\r\n'), (1, b'Go (Y/n) ? Yes\r\r\n\r\n'), (0, b'Go (y/N) ? Yes\r\r\n\r\n'),
            (1, b'Go (y/N) ? No\r\r\n\r\n'), (1, b'Go (Y/n) ? Yes\r\r\n\r\n')]
    for i, (status, out) in enumerate(want):
        got = (dosbox_run.read_status(folder, f'RC{i}.TXT'), read(folder, f'OUT{i}.TXT'))
        check(got == (status, out), f'prompt {i}: {got!r}, wanted {(status, out)!r}')
    check(read(folder, 'KEYS.TXT') == b'key 0\r\nkey 59\r\n', f'F1: {read(folder, "KEYS.TXT")!r}')


def case_find():
    """The kit's file size through DOS's find first: a file, a pattern, a
    directory and a missing name (which find no ordinary file)."""
    folder = folder_with(programs=('KITPROBE',))
    with open(os.path.join(folder, 'CTRL', 'NOTE.TXT'), 'wb') as f:
        f.write(b'x' * 70000)
    dosbox_run.session(folder, ['KITPROBE FLENGTH CTRL\\FILE.CNF CTRL\\*.TXT ctrl\\n?te.* CTRL NONE.TXT >OUT.TXT'])
    check(read(folder, 'OUT.TXT') == b'10925\r\n70000\r\n70000\r\n-1\r\n-1\r\n', f'{read(folder, "OUT.TXT")!r}')


def case_log():
    """A file opened to append in text mode, as chprintf's callers open
    their logs: each write goes to the end, each LF as CR LF; and the
    program's standard output appended to a log by DOS (>>), and piped
    through MORE."""
    folder = folder_with(programs=('TOLMIRAN', 'KITPROBE'))
    with open(os.path.join(folder, 'LOG.TXT'), 'wb') as f:
        f.write(b'old\r\n')
    dosbox_run.session(folder, ['KITPROBE LOG LOG.TXT first', 'KITPROBE LOG LOG.TXT second', 'KITPROBE LOG NEW.TXT new',
                                'TOLMIRAN /? >>RUNS.TXT', 'TOLMIRAN /Q >>RUNS.TXT',
                                'TOLMIRAN CTRL PIPED.LST | MORE >PIPED.TXT'])
    check(read(folder, 'LOG.TXT') == b'old\r\nfirst\r\nsecond\r\n', f'{read(folder, "LOG.TXT")!r}')
    check(read(folder, 'NEW.TXT') == b'new\r\n', f'{read(folder, "NEW.TXT")!r}')
    runs_log = run_linux(folder, ['/?'])[1] + run_linux(folder, ['/Q'])[1]
    check(read(folder, 'RUNS.TXT') == runs_log, f'standard output appended: {read(folder, "RUNS.TXT")!r}')
    _, piped, copy = run_linux(folder, ['CTRL', 'PIPED.LST'])
    check(read(folder, 'PIPED.TXT') == piped, f'standard output through MORE: {read(folder, "PIPED.TXT")!r}')
    check(read(folder, 'PIPED.LST') == read(copy, 'PIPED.LST'), 'the list of the piped run differs')


def case_host_options():
    """The host's options on DOS: the stored paths are this machine's own,
    so --check needs no --drive and --host-paths writes them as stored;
    --help and --version end their lines in CR LF, as on Windows, and
    --help names README.md and doc/msdos.md for the manual; --exclude
    and --open-only leave out the areas they do on Linux, with its lines;
    --quiet leaves standard output empty and the list as it was."""
    folder = folder_with()
    d = new_folder('dosbox-d-')
    for sub in ('FILES/NEW', 'FILES/SYSOP'):
        os.makedirs(os.path.join(d, sub))
    with open(os.path.join(d, 'FILES', 'UPLOADS'), 'wb'):
        pass  # a file where a directory is listed
    commands = [['--check', 'CTRL', 'FREQ.LST'], ['--host-paths', '/S', 'CTRL', 'HOST.LST'], ['/S', 'CTRL', 'PLAIN.LST'],
                ['--help'], ['--version'],
                ['--exclude', 'D:\\FILES\\SYSOP*', '--exclude', 'dir2', '/S', 'CTRL', 'AREAS.LST'],
                ['--open-only', 'CTRL', 'OPEN.LST'], ['--quiet', '/S', 'CTRL', 'QUIET.LST']]
    dosbox_run.session(folder, runs(commands), drives={'D': d})
    statuses = [dosbox_run.read_status(folder, f'RC{i}.TXT') for i in range(len(commands))]
    check(statuses == [2, 0, 0, 0, 0, 0, 0, 0], f'statuses {statuses}')
    looked = [b'E:\\DOS\\Util\\', b'E:\\DOS\\Games\\', b'E:\\WIN\\', b'E:\\OS2\\', b'e:\\dos\\prog\\',
              b'F:\\FIDO\\NODELIST\\', b'F:\\FIDO\\POLICY\\', b'F:\\FIDO\\ECHO_LST\\', b'F:\\FIDO\\']
    want = (b'Missing: D:\\FILES\\UPLOADS\\ (D:\\FILES\\UPLOADS\\ is not a directory)\r\n' +
            b''.join(b'Missing: %s (looked for %s)\r\n' % (p, p) for p in looked) + b'Missing directories: 10 of 12\r\n')
    check(read(folder, 'OUT0.TXT').endswith(b'\r\n\r\n' + want), f'--check: {read(folder, "OUT0.TXT")!r}')
    check(read(folder, 'HOST.LST') == read(folder, 'PLAIN.LST'), '--host-paths: not the stored paths')
    # DOS has no man: --help names the documents instead.
    manual = (b'The manual: man tolmiran; with the sources, README.md and doc/.\n',
              b'The manual: README.md and doc/msdos.md, with the sources.\n')
    for i in (3, 4):
        status, out, _ = run_linux(folder, commands[i])
        out = out.replace(*manual).replace(b'\n', b'\r\n')
        check(read(folder, f'OUT{i}.TXT') == out, f'{commands[i][0]}: {read(folder, f"OUT{i}.TXT")!r}')
    for i, name in ((5, 'AREAS.LST'), (6, 'OPEN.LST')):
        compare(folder, i, run_linux(folder, commands[i]), (name,))
    check(b'Left out of the list: D:\\FILES\\SYSOP\\ (excluded)\r\n' in read(folder, 'OUT5.TXT'), '--exclude')
    check(read(folder, 'OUT6.TXT').count(b'(restricted on the BBS)\r\n') == 2, '--open-only')
    compare(folder, 7, run_linux(folder, commands[7]), ('QUIET.LST',))
    check(read(folder, 'OUT7.TXT') == b'', f'--quiet: {read(folder, "OUT7.TXT")!r}')


def case_drive_relative_paths():
    """On DOS a stored path is left to DOS as it stands, as the BBS's own
    programs see it: a drive-relative path is from the drive's current
    directory, and "." and ".." are DOS's to resolve. --check counts what
    DOS finds, and --host-paths writes every path as stored, never wider."""
    folder = folder_with()
    for sub in ('SBBS/CTRL', 'SBBS/FILES/NEW', 'FILES'):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    stored = [b'C:FILES\\NEW\\', b'C:FILES\\GONE\\', b'C:.', b'C:\\SBBS\\FILES\\.\\', b'C:\\..\\SBBS\\',
              b'C:..\\FILES\\']
    with open(os.path.join(folder, 'PATHS.TXT'), 'wb') as f:
        f.write(b''.join(p + b'\n' for p in stored))
    subprocess.run([os.path.join(HOST, 'tools', 'make_cnf'), 'paths', os.path.join(folder, 'PATHS.TXT'),
                    os.path.join(folder, 'SBBS', 'CTRL', 'FILE.CNF')], check=True, stdout=subprocess.DEVNULL)
    dosbox_run.session(folder, ['CD SBBS', 'C:\\TOLMIRAN --check --host-paths CTRL C:\\HOST.LST >C:\\OUT.TXT',
                                'C:\\TOLMIRAN CTRL C:\\PLAIN.LST >NUL'])
    plain = read(folder, 'PLAIN.LST')
    check(plain.endswith(b'v2.0\n\n' + b''.join(p + b'\r\n' for p in stored)), f'the list: {plain!r}')
    check(read(folder, 'HOST.LST') == plain, f'--host-paths: {read(folder, "HOST.LST")!r}')
    want = b'Missing: C:FILES\\GONE\\ (looked for C:FILES\\GONE\\)\r\nMissing directories: 1 of 6\r\n'
    check(read(folder, 'OUT.TXT').endswith(b'\r\n\r\n' + want), f'--check: {read(folder, "OUT.TXT")!r}')


def case_break():
    print('skipped: DOSBox does not check for Ctrl+C during DOS calls, so it never calls our INT 23h handler '
          '(the freedos cases break.* put Ctrl+C and Ctrl+Break in on a real DOS kernel)')
    return SKIP


def case_held_list():
    print('skipped: a list held deny-all by another process needs SHARE, which DOSBox does not have '
          '(it lets every open of a file pass)')
    return SKIP


CASES = {name[5:]: f for name, f in globals().items() if name.startswith('case_')}


def main():
    global DOS, HELPERS, HOST, PROGRAM
    name, DOS, HELPERS, HOST = sys.argv[1:5]
    if name.startswith('v86.'):
        name, PROGRAM = name[4:], 'TOLMV86'
    for need in (os.path.join(HOST, 'tolmiran'), os.path.join(HOST, 'tools', 'make_cnf')):
        if not os.access(need, os.X_OK):
            print(f'{need} is missing: the DOSBox tests compare with a Linux build (TOLMIRAN_HOST_BUILD)')
            return 1
    if not shutil.which('dosbox'):
        print('skipped: dosbox is not installed (Debian: dosbox)')
        return SKIP
    try:
        return CASES[name]() or 0
    except Failure as e:
        print(f'FAILED: {e}')
        return 1


if __name__ == '__main__':
    sys.exit(main())
