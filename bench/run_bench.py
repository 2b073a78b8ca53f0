#!/usr/bin/env python3
"""Whole runs of tolmiran beside the floors they are measured against.

    bench/run_bench.py [BUILD_DIR] [ROUNDS]

BUILD_DIR holds tolmiran and tools/make_cnf (default: build). Two sets of
runs, each on a FILE.CNF of its own:
  - 65535 directories (38 MB), unsorted and sorted, beside dd reading the
    file whole at full speed (bs=1M): reading the file into memory once is
    the floor for this work;
  - 500 directories, the size of a large real BBS, unsorted, beside
    `cat FILE.CNF`: there the start of the process is most of the run.
The kinds of a set go side by side: each round runs every kind once, in an
order that turns with each round, and the medians of the rounds are
compared. Each list is written to a file beside FILE.CNF, as a real run
writes it (and commits it to the disk before its close).

Each kind's median time is printed with the page faults and the peak
resident memory of one run (GNU time, whose own small fork is the floor).
Then, each against its target:
  - the read calls of one large unsorted run (strace -c), loader included;
  - unsorted at most 3x dd bs=1M, sorted at most 4x;
  - the peak memory of each large run at most the directory table + 4 MiB;
  - the small run at most 1.5x cat.
It ends with status 1 when a target is missed.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

DIRS = 65535
SMALL_DIRS = 500
TABLE_BYTES = DIRS * 579
MEMORY_LIMIT = TABLE_BYTES + 4 * 1024 * 1024
READ_CALLS_BELOW = 2000
UNSORTED_AT_MOST = 3.0  # of dd bs=1M
SORTED_AT_MOST = 4.0    # of dd bs=1M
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


def control_dir(make_cnf, work, name, dirs):
    """A directory holding ctrl/FILE.CNF of `dirs` directories; returns it and
    the file's path."""
    top = os.path.join(work, name)
    os.makedirs(os.path.join(top, "ctrl"))
    cnf = os.path.join(top, "ctrl", "FILE.CNF")
    subprocess.run([make_cnf, "large", str(dirs), cnf], check=True, stdout=subprocess.DEVNULL)
    return top, cnf


def report(title, kinds, med, cwd):
    print(title)
    use = {k: usage(kinds[k], cwd) for k in kinds}
    for k in kinds:
        peak, faults = use[k]
        print(f"  {k:16} {med[k] * 1000:8.2f} ms  {faults:7,} page faults   peak memory {peak:>12,} bytes")
    return use


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    tool = os.path.join(build, "tolmiran")
    make_cnf = os.path.join(build, "tools", "make_cnf")
    with tempfile.TemporaryDirectory(prefix="tolmiran-bench-") as work:
        large, cnf = control_dir(make_cnf, work, "large", DIRS)
        small, small_cnf = control_dir(make_cnf, work, "small", SMALL_DIRS)
        kinds = {
            "dd bs=1M": ["dd", f"if={cnf}", "of=/dev/null", "bs=1M", "status=none"],
            "unsorted": [tool, "ctrl", "list.txt"],
            "sorted": [tool, "/S", "ctrl", "list.txt"],
        }
        small_kinds = {
            "cat FILE.CNF": ["cat", small_cnf],
            "unsorted, small": [tool, "ctrl", "list.txt"],
        }
        med = side_by_side(kinds, large, rounds)
        small_med = side_by_side(small_kinds, small, rounds * SMALL_ROUNDS_PER_ROUND)
        calls = read_calls(kinds["unsorted"], large)

        use = report(f"FILE.CNF of {DIRS} directories, {os.path.getsize(cnf):,} bytes; {rounds} rounds, medians",
                     kinds, med, large)
        report(f"FILE.CNF of {SMALL_DIRS} directories, {os.path.getsize(small_cnf):,} bytes; "
               f"{rounds * SMALL_ROUNDS_PER_ROUND} rounds, medians", small_kinds, small_med, small)

        missed = False

        def target(text, ok):
            nonlocal missed
            missed = missed or not ok
            print(f"  {text:66} {'met' if ok else 'MISSED'}")

        print("targets:")
        target(f"read calls of one run: {calls} (below {READ_CALLS_BELOW})", calls < READ_CALLS_BELOW)
        for k, most in (("unsorted", UNSORTED_AT_MOST), ("sorted", SORTED_AT_MOST)):
            ratio = med[k] / med["dd bs=1M"]
            target(f"{k}: {ratio:.2f}x dd bs=1M (at most {most})", ratio <= most)
        for k in ("unsorted", "sorted"):
            peak = use[k][0]
            target(f"{k} peak memory: {peak:,} (table + 4 MiB = {MEMORY_LIMIT:,})", peak <= MEMORY_LIMIT)
        ratio = small_med["unsorted, small"] / small_med["cat FILE.CNF"]
        target(f"{SMALL_DIRS} directories: {ratio:.2f}x cat FILE.CNF (at most {SMALL_AT_MOST})", ratio <= SMALL_AT_MOST)
        sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
