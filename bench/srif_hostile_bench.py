#!/usr/bin/env python3
"""What a caller's request costs tolmiran-srif when the caller means harm,
beside a request of one line, on the same list.

    bench/srif_hostile_bench.py [BUILD_DIR] [ROUNDS]

BUILD_DIR holds tolmiran, tolmiran-srif and tools/make_cnf (default:
build). One listed folder of 50,000 files, in a list that tolmiran writes
with --host-paths. The requests, each answered by one run:

  one line     F000123.ZIP, the floor
  long line    65,535 "*" then "Q" (fits no name)
  1 MB line    one line of 1,048,576 "A"
  many lines   2,000,000 lines of F000123.ZIP (26 MB)
  ten *        ten lines of "*" with --max-files 1000000: 50,000 files sent,
               each of the 500,000 matches checked against the answer

Each round runs each once, in an order that turns; the medians of wall
time, and each run's peak memory, are shown side by side with their ratio
to the one-line request's. The targets: a long line costs at most 3 times
a line, the request of many lines holds at most 1.5 times the memory of
one (it is read as a stream), and ten * at most 3 times one * (each file's
place in the answer is found by a hash). It ends with status 1 (a MISSED
line) when a target is missed, and 2 when an answer is wrong.
"""
import os
import subprocess
import sys
import tempfile

from run_bench import medians, rounds_of, usage  # rounds that turn; peak memory

FILES = 50_000
LONG_AT_MOST = 3.0    # x one line, in time
MEMORY_AT_MOST = 1.5  # x one line, in peak memory
STARS_AT_MOST = 3.0   # ten * x one *, in time


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    tolmiran = os.path.join(build, "tolmiran")
    srif = os.path.join(build, "tolmiran-srif")
    make_cnf = os.path.join(build, "tools", "make_cnf")
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "d", "FILES")
        os.makedirs(folder)
        for n in range(FILES):
            write(os.path.join(folder, f"F{n:06d}.ZIP"), b"x" * (n % 16))
        os.makedirs(os.path.join(work, "ctrl"))
        write(os.path.join(work, "paths.txt"), b"D:\\FILES\\\n")
        subprocess.run([make_cnf, "paths", os.path.join(work, "paths.txt"), os.path.join(work, "ctrl", "FILE.CNF")],
                       check=True, stdout=subprocess.DEVNULL)
        drive = os.path.join(work, "d")
        subprocess.run([tolmiran, "--quiet", "--host-paths", "--drive", "D=" + drive, "--", "ctrl", "freq.lst"],
                       cwd=work, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        requests = {
            "one line": b"F000123.ZIP\r\n",
            "long line": b"*" * 65535 + b"Q\r\n",
            "1 MB line": b"A" * (1 << 20) + b"\r\n",
            "many lines": b"F000123.ZIP\r\n" * 2_000_000,
            "one *": b"*\r\n",
            "ten *": b"*\r\n" * 10,
        }
        kinds = {}
        for i, (name, data) in enumerate(requests.items()):
            write(os.path.join(work, f"r{i}.req"), data)
            write(os.path.join(work, f"r{i}.srf"),
                  f"RequestList {work}/r{i}.req\nResponseList {work}/r{i}.rsp\nRemoteStatus PROTECTED\n".encode())
            limits = ["--max-files", "1000000", "--max-bytes", "100000000000"] if "*" in name else []
            kinds[name] = [srif, "--drive", "D=" + drive] + limits + ["freq.lst", f"r{i}.srf"]
        med = medians(rounds_of(kinds, work, rounds))
        peak = {k: usage(cmd, work)[0] for k, cmd in kinds.items()}
        sent = {}
        for i, name in enumerate(requests):
            with open(os.path.join(work, f"r{i}.rsp")) as f:
                sent[name] = len(f.read().splitlines())
        print(f"one listed folder of {FILES:,} files; each request answered by one run")
        print(f"  {'request':12} {'wall ms':>9} {'x line':>7} {'peak MiB':>9} {'x line':>7} {'files sent':>10}")
        for k in kinds:
            print(f"  {k:12} {med[k][0] * 1000:9.1f} {med[k][0] / med['one line'][0]:7.2f} "
                  f"{peak[k] / 2**20:9.1f} {peak[k] / peak['one line']:7.2f} {sent[k]:10}")
        long_ratio = max(med["long line"][0], med["1 MB line"][0]) / med["one line"][0]
        memory_ratio = peak["many lines"] / peak["one line"]
        stars_ratio = med["ten *"][0] / med["one *"][0]
        checks = [(f"a long line / one line = {long_ratio:.2f} (at most {LONG_AT_MOST})", long_ratio <= LONG_AT_MOST),
                  (f"many lines' memory / one line's = {memory_ratio:.2f} (at most {MEMORY_AT_MOST})",
                   memory_ratio <= MEMORY_AT_MOST),
                  (f"ten * / one * = {stars_ratio:.2f} (at most {STARS_AT_MOST})", stars_ratio <= STARS_AT_MOST)]
        for text, met in checks:
            print(f"  {text} " + ("met" if met else "MISSED"))
        want = {"one line": 1, "long line": 0, "1 MB line": 0, "many lines": 1, "one *": FILES, "ten *": FILES}
        if sent != want:
            print(f"  the answers are wrong: {sent}, not {want}")
            return 2
        return 0 if all(met for _, met in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
