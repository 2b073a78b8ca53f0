#!/usr/bin/env python3
"""Whole runs of tolmiran beside the floor of what a run does.

    bench/run_bench.py [BUILD_DIR] [ROUNDS]

BUILD_DIR holds tolmiran and tools/make_cnf (default: build). The floor is
bench/floor.c, built here with the C compiler ($CC, else cc): it reads
FILE.CNF whole and puts a file of the list's size in place of its list as a
run puts the list (a new file beside it, fsync, rename, fsync of the
folder); no run can do less. Sets of runs, each on a FILE.CNF of its own:
  - 65535 directories (38 MB) of three shapes: random paths on D:\; paths
    on the drives C:, D:, E: and d: with long parts that many share
    (E:\CDROM\GAMES\G0000001.CDR\), as a large BBS has them; paths that
    agree in their first 40 bytes. Each unsorted and sorted, beside the floor;
  - 500 directories, the size of a large real BBS, unsorted, beside the
    floor on its table: there the start of the process is most of the run;
  - no directories, whose peak memory the large runs' is measured against.
Each FILE.CNF is first left alone for a few seconds: a run reads a file
changed within the last seconds twice over.
The kinds of a set go side by side: each round runs every kind once, in an
order that turns with each round, and the medians of the rounds are
compared: the wall time, and the CPU time (user + system) that the kernel
counts for the process. Each list is written to a file beside FILE.CNF, as a
real run writes it.

Each kind's medians are printed with the page faults and the peak resident
memory of one run (GNU time, whose own small fork is the floor). Then, each against its target:
  - the read calls of one large unsorted run (strace -c), loader included;
    without strace they are not counted, and the report says so;
  - on each shape, unsorted at most 1.15x the floor's wall time and 1.3x its
    CPU time; sorted at most 1.25x unsorted, wall and CPU;
  - the peak memory of each large run at most 8 MiB above the empty run's;
  - the small run at most 1.2x the floor on its table.
It ends with status 1 when a target is missed.

The targets were set on one machine (ext4 on a virtual disk, 15 cores). The
floor is mostly the disk's time to commit the list; a machine whose disk
commits faster, or slower, moves every wall ratio, and a machine busy with
other work spreads the medians. So a target missed on another machine says
first that the ratio there differs: run the same script on a build of an
earlier version on that machine before taking it for a slowing of the code.
The CPU ratios depend least on the disk.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DIRS = 65535
SMALL_DIRS = 500
MEMORY_ABOVE_EMPTY = 8 * 1024 * 1024
READ_CALLS_BELOW = 2000
UNSORTED_AT_MOST = 1.15      # of the floor's wall time
UNSORTED_CPU_AT_MOST = 1.3   # of the floor's CPU time
SORTED_AT_MOST = 1.25        # of unsorted, wall and CPU
SMALL_AT_MOST = 1.2          # of the floor on the small table
SMALL_ROUNDS_PER_ROUND = 10  # the small runs take a few milliseconds: more of them


def measure(cmd, cwd):
    """One run of cmd, its output thrown away: its wall time and its CPU
    time (user + system) in seconds, as the kernel counts them for the
    child."""
    start = time.perf_counter()
    child = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, use = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(cmd)} ended with {code}")
    return elapsed, use.ru_utime + use.ru_stime


def usage(cmd, cwd):
    """Peak resident memory in bytes and page faults (minor + major) of one
    run of cmd, as GNU time tells them: its own small fork is the floor
    (the kernel's count for a child of this script starts from the
    script's own size)."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M %R %F", "-o", report.name] + cmd, cwd=cwd, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        peak_kib, minor, major = (int(v) for v in report.read().split()[-3:])
        return peak_kib * 1024, minor + major


def run(cmd, cwd):
    """Wall time of one run of cmd, its output thrown away."""
    return measure(cmd, cwd)[0]


def rounds_of(kinds, cwd, rounds):
    """The measures of each kind (see measure), over rounds that each run
    every kind once, in an order that turns, after one run of each that
    warms the page cache."""
    names = list(kinds)
    for cmd in kinds.values():
        run(cmd, cwd)
    got = {k: [] for k in kinds}
    for r in range(rounds):
        for i in range(len(names)):
            k = names[(r + i) % len(names)]
            got[k].append(measure(kinds[k], cwd))
    return got


def medians(measures):
    """Each kind's medians of wall time and CPU time."""
    return {k: tuple(statistics.median(m[i] for m in ms) for i in range(2)) for k, ms in measures.items()}


def side_by_side(kinds, cwd, rounds):
    """The median wall time of each kind, over rounds that each run every
    kind once, in an order that turns."""
    return {k: m[0] for k, m in medians(rounds_of(kinds, cwd, rounds)).items()}


def read_calls(cmd, cwd):
    """The read(2) calls of one run of cmd, as strace -c counts them; None
    without strace."""
    if not shutil.which("strace"):
        return None
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["strace", "-c", "-e", "trace=read", "-o", report.name] + cmd, cwd=cwd, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for line in report.read().splitlines():
            fields = line.split()
            if fields and fields[-1] == "read":
                return int(fields[3])
    return 0


def random_paths(n, seed):
    """The shapes of table that make_cnf large does not make, by name."""
    rng = random.Random(seed)

    def multi_drive(i):
        drive, stem = rng.choice([("E:", "\\CDROM\\GAMES\\G{:07d}.CDR\\"), ("C:", "\\SBBS\\FILES\\AREA{:05d}\\"),
                                  ("D:", "\\FILES\\UPLOADS\\{:05d}\\"), ("d:", "\\files\\new\\{:05d}\\")])
        return drive + stem.format(i)

    shared = "D:\\BBS\\FILES\\ARCHIVES\\BY-YEAR\\1994\\DISKS"
    assert len(shared) == 40

    def shared_40(i):
        return shared + "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") for _ in range(6)) + f"\\{i}\\"

    return {"multi-drive": [multi_drive(i) for i in range(n)], "shared 40": [shared_40(i) for i in range(n)]}


def control_dir(make_cnf, work, name, dirs, paths=None):
    """A directory holding ctrl/FILE.CNF of `dirs` directories of make_cnf
    large, or of `paths`; returns it and the file's path."""
    top = os.path.join(work, name)
    os.makedirs(os.path.join(top, "ctrl"))
    cnf = os.path.join(top, "ctrl", "FILE.CNF")
    if paths is None:
        subprocess.run([make_cnf, "large", str(dirs), cnf], check=True, stdout=subprocess.DEVNULL)
    else:
        listed = os.path.join(top, "paths")
        with open(listed, "w", encoding="latin-1", newline="\n") as f:
            f.write("\n".join(paths) + "\n")
        subprocess.run([make_cnf, "paths", listed, cnf], check=True, stdout=subprocess.DEVNULL)
    return top, cnf


def report(title, kinds, med, cwd):
    """Prints each kind's medians with the peak memory and page faults of
    one run; returns those."""
    print(title)
    use = {k: usage(kinds[k], cwd) for k in kinds}
    for k, (wall, cpu) in med.items():
        peak, faults = use[k]
        print(f"  {k:10} {wall * 1000:8.2f} ms  CPU {cpu * 1000:7.2f} ms  {faults:7,} page faults"
              f"   peak memory {peak:>12,} bytes")
    return use


def settle(paths):
    """Waits until each file last changed more than 4 s ago, as a BBS's
    FILE.CNF mostly has: a run reads a file changed within the last
    seconds twice, to be sure no change hid from its times."""
    newest = max(os.stat(p).st_ctime for p in paths)
    time.sleep(max(0.0, newest + 4.5 - time.time()))


def build_floor(work):
    """bench/floor.c, built in `work`; returns its path."""
    floor = os.path.join(work, "floor")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "floor.c")
    subprocess.run([os.environ.get("CC", "cc"), "-O2", "-Wall", "-Wextra", "-Werror", source, "-o", floor],
                   check=True)
    return floor


def kinds_of(tool, floor, top, cnf, sorts=True):
    """The kinds of a set; the list is written once to learn its size."""
    subprocess.run([tool, "ctrl", "list.txt"], cwd=top, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    list_bytes = os.path.getsize(os.path.join(top, "list.txt"))
    kinds = {"floor": [floor, cnf, "floor.txt", str(list_bytes)], "unsorted": [tool, "ctrl", "list.txt"]}
    if sorts:
        kinds["sorted"] = [tool, "/S", "ctrl", "list.txt"]
    return kinds


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    tool = os.path.join(build, "tolmiran")
    make_cnf = os.path.join(build, "tools", "make_cnf")
    with tempfile.TemporaryDirectory(prefix="tolmiran-bench-") as work:
        floor = build_floor(work)
        shapes = {"random": None, **random_paths(DIRS, 29)}
        sets = {}
        for i, (shape, paths) in enumerate(shapes.items()):
            top, cnf = control_dir(make_cnf, work, f"large{i}", DIRS, paths)
            sets[shape] = (top, cnf, kinds_of(tool, floor, top, cnf))
        small, small_cnf = control_dir(make_cnf, work, "small", SMALL_DIRS)
        small_kinds = kinds_of(tool, floor, small, small_cnf, sorts=False)
        empty, _ = control_dir(make_cnf, work, "empty", 0)
        settle([cnf for _, cnf, _ in sets.values()] + [small_cnf])
        meds = {shape: medians(rounds_of(kinds, top, rounds)) for shape, (top, _, kinds) in sets.items()}
        small_med = medians(rounds_of(small_kinds, small, rounds * SMALL_ROUNDS_PER_ROUND))
        top, _, kinds = sets["random"]
        calls = read_calls(kinds["unsorted"], top)
        empty_peak = usage([tool, "ctrl", "list.txt"], empty)[0]

        load = os.getloadavg()
        print(f"load average before the report: {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
        uses = {}
        for shape, (top, cnf, kinds) in sets.items():
            uses[shape] = report(f"FILE.CNF of {DIRS} directories, {shape} paths, {os.path.getsize(cnf):,} bytes; "
                                 f"{rounds} rounds, medians", kinds, meds[shape], top)
        report(f"FILE.CNF of {SMALL_DIRS} directories, {os.path.getsize(small_cnf):,} bytes; "
               f"{rounds * SMALL_ROUNDS_PER_ROUND} rounds, medians", small_kinds, small_med, small)
        print(f"FILE.CNF of no directories: peak memory {empty_peak:,} bytes")

        missed = False

        def target(text, ratio, at_most):
            nonlocal missed
            ok = ratio <= at_most
            missed = missed or not ok
            print(f"  {text + f' {ratio:.2f}x':64} (at most {at_most:g}x) {'met' if ok else 'MISSED'}")

        print("targets:")
        if calls is None:
            print("  read calls of one run: not counted, strace is not installed")
        else:
            ok = calls < READ_CALLS_BELOW
            missed = missed or not ok
            text = f"read calls of one run: {calls} (below {READ_CALLS_BELOW})"
            print(f"  {text:64} {'met' if ok else 'MISSED'}")
        for shape, med in meds.items():
            target(f"{shape}: unsorted, wall", med["unsorted"][0] / med["floor"][0], UNSORTED_AT_MOST)
            target(f"{shape}: unsorted, CPU", med["unsorted"][1] / med["floor"][1], UNSORTED_CPU_AT_MOST)
            target(f"{shape}: sorted / unsorted, wall", med["sorted"][0] / med["unsorted"][0], SORTED_AT_MOST)
            target(f"{shape}: sorted / unsorted, CPU", med["sorted"][1] / med["unsorted"][1], SORTED_AT_MOST)
            for k in ("unsorted", "sorted"):
                above = uses[shape][k][0] - empty_peak
                ok = above <= MEMORY_ABOVE_EMPTY
                missed = missed or not ok
                text = f"{shape}, {k}: peak memory {above:,} above the empty run's"
                print(f"  {text:64} (at most {MEMORY_ABOVE_EMPTY:,}) {'met' if ok else 'MISSED'}")
        target(f"{SMALL_DIRS} directories: unsorted, wall", small_med["unsorted"][0] / small_med["floor"][0],
               SMALL_AT_MOST)
        print(f"  ({SMALL_DIRS} directories: unsorted, CPU {small_med['unsorted'][1] / small_med['floor'][1]:.2f}x "
              "the floor's)")
        if missed:
            print("A target missed on another machine than the one they were set on says first that the ratio\n"
                  "differs there: see this script's head.")
        sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
