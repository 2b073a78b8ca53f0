#!/usr/bin/env python3
"""DOS sessions in a headless DOSBox, for the tests and the benchmark.

Each session is a fresh DOSBox, with no display and no sound, under a
time limit, fixed cycles, and the session's folder as drive C:. DOSBox's
own exit status is always 0: the session's batch file records each
command's ERRORLEVEL in a file of its own.
"""
import os
import pwd
import shutil
import subprocess
import tempfile
import time

CYCLES = 'fixed 100000'


def errorlevel_lines(name):
    """Batch lines that write the last ERRORLEVEL to NAME. DOS's IF
    ERRORLEVEL N is true for N and above, so the last true SET wins; the
    file is written once after them, as DOSBox opens a line's redirection
    even when its IF is false."""
    return [f'if errorlevel {n} set RC={n}' for n in range(256)] + [f'echo %RC% >{name}']


def read_status(folder, name):
    with open(os.path.join(folder, name), 'rb') as f:
        return int(f.read().strip())


def unprivileged_user():
    """A user that is not root, for sessions where DOS must meet the
    host's own file permissions (DOSBox run as root may write anything);
    None when there is none to take."""
    if os.geteuid() != 0:
        return 'self'
    for name in ('nobody',):
        try:
            return pwd.getpwnam(name)
        except KeyError:
            pass
    return None


def session(folder, batch, memsize=16, xms=True, timeout=120, user=None, drives=None):
    """Runs the lines of `batch` in DOSBox with `folder` as C: and each
    folder of `drives` ({'D': path}) as its drive. Returns the session's
    wall time in seconds."""
    with open(os.path.join(folder, 'RUN.BAT'), 'w', newline='\r\n') as f:
        f.write('@echo off\n' + '\n'.join(batch) + '\n')
    home = tempfile.mkdtemp(prefix='dosbox-home-')
    conf = os.path.join(home, 'dosbox.conf')
    mounts = ''.join(f'mount {d} "{p}"\n' for d, p in (drives or {}).items())
    with open(conf, 'w') as f:
        f.write(f"""[sdl]
output=surface
[dosbox]
memsize={memsize}
[cpu]
core=normal
cputype=386
cycles={CYCLES}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
xms={'true' if xms else 'false'}
ems=false
umb=false
[autoexec]
mount c "{folder}"
{mounts}c:
call RUN.BAT
exit
""")
    env = dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy', HOME=home)
    cmd = ['timeout', str(timeout), 'dosbox', '-conf', conf, '-noconsole', '-exit']
    if user is not None and user != 'self':
        for path in (home, conf):
            os.chown(path, user.pw_uid, user.pw_gid)
        cmd = ['setpriv', f'--reuid={user.pw_uid}', f'--regid={user.pw_gid}', '--clear-groups'] + cmd
    start = time.perf_counter()
    try:
        done = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=timeout + 10)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError(f'DOSBox ended with status {done.returncode}:\n' + done.stdout.decode(errors='replace'))
    return elapsed
