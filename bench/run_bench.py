#!/usr/bin/env python3
"""Whole runs of tolmiran on a FILE.CNF of 65535 directories, sorted and
unsorted, beside two floors: dd reading the file one 579-byte record at a
time (the program's own read pattern) and dd reading it at full speed.

    bench/run_bench.py [BUILD_DIR] [ROUNDS]

Runs alternate within each round; the medians, their ratios and the peak
memory of each kind of run are printed.
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

TABLE_BYTES = 65535 * 579


def timed(cmd, cwd):
    """Wall time and peak resident memory (bytes) of one run of cmd."""
    pid_start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(cmd, cwd=cwd, stdout=null, stderr=null)
        _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - pid_start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(cmd)} ended with {code}")
    return elapsed, usage.ru_maxrss * 1024


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    tool = os.path.join(build, "tolmiran")
    make_cnf = os.path.join(build, "tests", "make_cnf")
    with tempfile.TemporaryDirectory(prefix="tolmiran-bench-") as work:
        os.mkdir(os.path.join(work, "ctrl"))
        cnf = os.path.join(work, "ctrl", "FILE.CNF")
        subprocess.run([make_cnf, "large", "65535", cnf], check=True)
        kinds = {
            "dd bs=579": ["dd", f"if={cnf}", "of=/dev/null", "bs=579", "status=none"],
            "dd bs=1M": ["dd", f"if={cnf}", "of=/dev/null", "bs=1M", "status=none"],
            "unsorted": [tool, "ctrl", "list.txt"],
            "sorted": [tool, "/S", "ctrl", "list.txt"],
        }
        times = {k: [] for k in kinds}
        peak = {k: 0 for k in kinds}
        for cmd in kinds.values():  # warm the page cache once
            timed(cmd, work)
        for _ in range(rounds):
            for k, cmd in kinds.items():
                t, rss = timed(cmd, work)
                times[k].append(t)
                peak[k] = max(peak[k], rss)
        med = {k: statistics.median(v) for k, v in times.items()}
        print(f"FILE.CNF: {os.path.getsize(cnf):,} bytes, 65535 directories; {rounds} rounds, medians")
        for k in kinds:
            print(f"  {k:10} {med[k] * 1000:8.2f} ms   peak RSS {peak[k]:>12,} bytes")
        print(f"unsorted / dd bs=579: {med['unsorted'] / med['dd bs=579']:.2f}  (target at most 1.2)")
        print(f"sorted / unsorted:    {med['sorted'] / med['unsorted']:.2f}  (target at most 1.3)")
        limit = TABLE_BYTES + 4 * 1024 * 1024
        print(f"sorted peak memory:   {peak['sorted']:,} bytes; table + 4 MiB = {limit:,}"
              f" ({'within' if peak['sorted'] <= limit else 'OVER'})")


if __name__ == "__main__":
    main()
