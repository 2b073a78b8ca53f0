#!/usr/bin/env python3
"""Whole runs of tolmiran beside the floors they are measured against.

    bench/run_bench.py [BUILD_DIR] [ROUNDS]

BUILD_DIR holds tolmiran and tools/make_cnf (default: build). Sets of runs,
each on a FILE.CNF of its own:
  - 65535 directories (38 MB) of three shapes: random paths on D:\; paths
    on the drives C:, D:, E: and d: with long parts that many share
    (E:\CDROM\GAMES\G0000001.CDR\), as a large BBS has them; paths that
    agree in their first 40 bytes. Each unsorted and sorted, beside dd
    reading the file whole at full speed (bs=1M) and dd writing a file of
    the list's size to the disk (conv=fsync): reading the file once and
    writing the list durably are the floor for this work;
  - 500 directories, the size of a large real BBS, unsorted, beside
    `cat FILE.CNF`: there the start of the process is most of the run;
  - no directories, whose peak memory the large runs' is measured against.
Each FILE.CNF is first left alone for a few seconds: a run reads a file
changed within the last seconds twice over.
The kinds of a set go side by side: each round runs every kind once, in an
order that turns with each round, and the medians of the rounds are
compared. Each list is written to a file beside FILE.CNF, as a real run
writes it (and commits it to the disk before its close).

Each kind's median time is printed with the page faults and the peak
resident memory of one run (GNU time, whose own small fork is the floor).
Then, each against its target:
  - the read calls of one large unsorted run (strace -c), loader included;
  - on each shape, sorted at most 1.5x unsorted, and unsorted at most 1.3x
    the two dd's together;
  - the peak memory of each large run at most 8 MiB above the empty run's;
  - the small run at most 1.5x cat.
It ends with status 1 when a target is missed.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

DIRS = 65535
SMALL_DIRS = 500
MEMORY_ABOVE_EMPTY = 8 * 1024 * 1024
READ_CALLS_BELOW = 2000
SORTED_AT_MOST = 1.5    # of unsorted
UNSORTED_AT_MOST = 1.3  # of dd bs=1M and dd conv=fsync together
SMALL_AT_MOST = 1.5     # of cat
SMALL_ROUNDS_PER_ROUND = 10  # the small runs take a few milliseconds: more of them


def run(cmd, cwd):
    """Wall time of one run of cmd, its output thrown away."""
    start = time.perf_counter()
    code = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode
    elapsed = time.perf_counter() - start
    if code != 0:
        sys.exit(f"{' '.join(cmd)} ended with {code}")
    return elapsed


def usage(cmd, cwd):
    """Peak resident memory in bytes and page faults (minor + major) of one
    run of cmd."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M %R %F", "-o", report.name] + cmd, cwd=cwd, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        peak_kib, minor, major = (int(v) for v in report.read().split()[-3:])
        return peak_kib * 1024, minor + major


def read_calls(cmd, cwd):
    """The read(2) calls of one run of cmd, as strace -c counts them."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["strace", "-c", "-e", "trace=read", "-o", report.name] + cmd, cwd=cwd, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for line in report.read().splitlines():
            fields = line.split()
            if fields and fields[-1] == "read":
                return int(fields[3])
    return 0


def side_by_side(kinds, cwd, rounds):
    """The median time of each kind, over rounds that each run every kind
    once, in an order that turns."""
    names = list(kinds)
    for cmd in kinds.values():  # warm the page cache once
        run(cmd, cwd)
    times = {k: [] for k in kinds}
    for r in range(rounds):
        for i in range(len(names)):
            k = names[(r + i) % len(names)]
            times[k].append(run(kinds[k], cwd))
    return {k: statistics.median(v) for k, v in times.items()}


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
    print(title)
    use = {k: usage(kinds[k], cwd) for k in kinds}
    for k in kinds:
        peak, faults = use[k]
        print(f"  {k:16} {med[k] * 1000:8.2f} ms  {faults:7,} page faults   peak memory {peak:>12,} bytes")
    return use


def settle(paths):
    """Waits until each file last changed more than 4 s ago, as a BBS's
    FILE.CNF mostly has: a run reads a file changed within the last
    seconds twice, to be sure no change hid from its times."""
    newest = max(os.stat(p).st_ctime for p in paths)
    time.sleep(max(0.0, newest + 4.5 - time.time()))


def large_kinds(tool, top, cnf):
    """The kinds of a large set; the list is written once to learn its size."""
    subprocess.run([tool, "ctrl", "list.txt"], cwd=top, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    list_bytes = os.path.getsize(os.path.join(top, "list.txt"))
    return {
        "dd bs=1M": ["dd", f"if={cnf}", "of=/dev/null", "bs=1M", "status=none"],
        "dd conv=fsync": ["dd", "if=/dev/zero", "of=written", f"bs={list_bytes}", "count=1", "conv=fsync", "status=none"],
        "unsorted": [tool, "ctrl", "list.txt"],
        "sorted": [tool, "/S", "ctrl", "list.txt"],
    }


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    tool = os.path.join(build, "tolmiran")
    make_cnf = os.path.join(build, "tools", "make_cnf")
    with tempfile.TemporaryDirectory(prefix="tolmiran-bench-") as work:
        shapes = {"random": None, **random_paths(DIRS, 29)}
        sets = {}
        for i, (shape, paths) in enumerate(shapes.items()):
            top, cnf = control_dir(make_cnf, work, f"large{i}", DIRS, paths)
            sets[shape] = (top, cnf, large_kinds(tool, top, cnf))
        small, small_cnf = control_dir(make_cnf, work, "small", SMALL_DIRS)
        empty, _ = control_dir(make_cnf, work, "empty", 0)
        small_kinds = {
            "cat FILE.CNF": ["cat", small_cnf],
            "unsorted, small": [tool, "ctrl", "list.txt"],
        }
        settle([cnf for _, cnf, _ in sets.values()] + [small_cnf])
        meds = {shape: side_by_side(kinds, top, rounds) for shape, (top, _, kinds) in sets.items()}
        small_med = side_by_side(small_kinds, small, rounds * SMALL_ROUNDS_PER_ROUND)
        top, _, kinds = sets["random"]
        calls = read_calls(kinds["unsorted"], top)
        empty_peak = usage([tool, "ctrl", "list.txt"], empty)[0]

        uses = {}
        for shape, (top, cnf, kinds) in sets.items():
            uses[shape] = report(f"FILE.CNF of {DIRS} directories, {shape} paths, {os.path.getsize(cnf):,} bytes; "
                                 f"{rounds} rounds, medians", kinds, meds[shape], top)
        report(f"FILE.CNF of {SMALL_DIRS} directories, {os.path.getsize(small_cnf):,} bytes; "
               f"{rounds * SMALL_ROUNDS_PER_ROUND} rounds, medians", small_kinds, small_med, small)
        print(f"FILE.CNF of no directories: peak memory {empty_peak:,} bytes")

        missed = False

        def target(text, ok):
            nonlocal missed
            missed = missed or not ok
            print(f"  {text:70} {'met' if ok else 'MISSED'}")

        print("targets:")
        target(f"read calls of one run: {calls} (below {READ_CALLS_BELOW})", calls < READ_CALLS_BELOW)
        for shape, med in meds.items():
            ratio = med["sorted"] / med["unsorted"]
            target(f"{shape}: sorted {ratio:.2f}x unsorted (at most {SORTED_AT_MOST})", ratio <= SORTED_AT_MOST)
            ratio = med["unsorted"] / (med["dd bs=1M"] + med["dd conv=fsync"])
            target(f"{shape}: unsorted {ratio:.2f}x the two dd's (at most {UNSORTED_AT_MOST})", ratio <= UNSORTED_AT_MOST)
            for k in ("unsorted", "sorted"):
                above = uses[shape][k][0] - empty_peak
                target(f"{shape}, {k}: peak memory {above:,} above the empty run's (at most {MEMORY_ABOVE_EMPTY:,})",
                       above <= MEMORY_ABOVE_EMPTY)
        ratio = small_med["unsorted, small"] / small_med["cat FILE.CNF"]
        target(f"{SMALL_DIRS} directories: {ratio:.2f}x cat FILE.CNF (at most {SMALL_AT_MOST})", ratio <= SMALL_AT_MOST)
        sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
