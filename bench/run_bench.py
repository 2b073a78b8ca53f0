#!/usr/bin/env python3
"""Whole runs of tolmiran on a FILE.CNF of 65535 directories, sorted and
unsorted, beside two floors: dd reading the file one 579-byte record at a
time (the reader's own request pattern) and dd reading it at full speed.

    bench/run_bench.py [BUILD_DIR] [ROUNDS]

BUILD_DIR holds tolmiran and tools/make_cnf (default: build). The four kinds
of run go side by side: each round runs every kind once, in an order that
turns with each round, and the medians of the rounds are compared. Then it
prints, each against its target:
  - the read calls of one unsorted run (strace -c), loader included;
  - unsorted and sorted as ratios to dd bs=579 and to dd bs=1M;
  - the peak resident memory of each run (GNU time, whose own small fork
    is the floor), against the directory table plus 4 MiB.
It ends with status 1 when a target is missed.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

DIRS = 65535
TABLE_BYTES = DIRS * 579
MEMORY_LIMIT = TABLE_BYTES + 4 * 1024 * 1024
READ_CALLS_BELOW = 2000
UNSORTED_AT_MOST = 0.6   # of dd bs=579
SORTED_AT_MOST = 0.85    # of dd bs=579


def run(cmd, cwd):
    """Wall time of one run of cmd, its output thrown away."""
    start = time.perf_counter()
    code = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode
    elapsed = time.perf_counter() - start
    if code != 0:
        sys.exit(f"{' '.join(cmd)} ended with {code}")
    return elapsed


def peak_memory(cmd, cwd):
    """Peak resident memory of one run of cmd, in bytes."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd, cwd=cwd, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(report.read().split()[-1]) * 1024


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


def verdict(ok):
    return "met" if ok else "MISSED"


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    tool = os.path.join(build, "tolmiran")
    make_cnf = os.path.join(build, "tools", "make_cnf")
    with tempfile.TemporaryDirectory(prefix="tolmiran-bench-") as work:
        os.mkdir(os.path.join(work, "ctrl"))
        cnf = os.path.join(work, "ctrl", "FILE.CNF")
        subprocess.run([make_cnf, "large", str(DIRS), cnf], check=True)
        kinds = {
            "dd bs=579": ["dd", f"if={cnf}", "of=/dev/null", "bs=579", "status=none"],
            "dd bs=1M": ["dd", f"if={cnf}", "of=/dev/null", "bs=1M", "status=none"],
            "unsorted": [tool, "ctrl", "list.txt"],
            "sorted": [tool, "/S", "ctrl", "list.txt"],
        }
        names = list(kinds)
        for cmd in kinds.values():  # warm the page cache once
            run(cmd, work)
        times = {k: [] for k in kinds}
        for r in range(rounds):
            for i in range(len(names)):
                k = names[(r + i) % len(names)]
                times[k].append(run(kinds[k], work))
        med = {k: statistics.median(v) for k, v in times.items()}
        peak = {k: max(peak_memory(kinds[k], work) for _ in range(3)) for k in kinds}
        calls = read_calls(kinds["unsorted"], work)

        missed = False
        def target(text, ok):
            nonlocal missed
            missed = missed or not ok
            print(f"  {text:58} {verdict(ok)}")

        print(f"FILE.CNF: {os.path.getsize(cnf):,} bytes, {DIRS} directories; {rounds} rounds, medians")
        for k in kinds:
            print(f"  {k:10} {med[k] * 1000:8.2f} ms   peak memory {peak[k]:>12,} bytes")
        print("targets:")
        target(f"read calls of one run: {calls} (below {READ_CALLS_BELOW})", calls < READ_CALLS_BELOW)
        for k, most in (("unsorted", UNSORTED_AT_MOST), ("sorted", SORTED_AT_MOST)):
            to579 = med[k] / med["dd bs=579"]
            to1m = med[k] / med["dd bs=1M"]
            target(f"{k}: {to579:.2f}x dd bs=579 (at most {most}), {to1m:.1f}x dd bs=1M", to579 <= most)
        for k in ("unsorted", "sorted"):
            target(f"{k} peak memory: {peak[k]:,} (table + 4 MiB = {MEMORY_LIMIT:,})", peak[k] <= MEMORY_LIMIT)
        sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
