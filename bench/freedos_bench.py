#!/usr/bin/env python3
"""TOLMIRAN.COM on FreeDOS in QEMU beside FreeDOS's own COPY FILE.CNF NUL.

    bench/freedos_bench.py [DOS_BUILD] [HOST_BUILD] [ROUNDS] [FLOPPY]

DOS_BUILD holds TOLMIRAN.COM and tests/dosbox/DOSTOOL.COM (default:
build-dos), HOST_BUILD tools/make_cnf (default: build), FLOPPY the FreeDOS
boot floppy that the freedos tests boot (default: ../shared/freedos/fd144.img
beside the project). Each session boots a fresh copy of it in QEMU, as the
tests do (tests/freedos/freedos_run.py), with a FAT hard disk that holds a
FILE.CNF of random paths, and runs one command five times over; the time of
a session that runs nothing is taken off, and what is left divided by five.
The floppy has no XMS driver, so the table lies in the conventional memory
that it leaves (about 416 KB): 4000 directories (256,000 bytes of table
beside the 74 KB that the records are read through). QEMU runs as fast as
the machine lets it, so the times move with the machine's load: the ratios
tell more. FILE.CNF is dated an hour back, as a BBS's mostly is: a run reads
a file changed within the last seconds twice. The medians of ROUNDS rounds (default 3). Target: unsorted at
most 1.5x FreeDOS's COPY (FreeCOM's). It ends with status 1 when the target
is missed, and with 77 when QEMU, mtools or the floppy is missing.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "freedos"))
import freedos_run  # noqa: E402

DIRS = 4000
TIMES = 5  # each command this many times a session
UNSORTED_AT_MOST = 1.5  # of FreeDOS's COPY FILE.CNF NUL


def main():
    dos = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-dos")
    host = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build")
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    floppy = os.path.abspath(sys.argv[4] if len(sys.argv) > 4 else
                             os.path.join(HERE, "..", "..", "shared", "freedos", "fd144.img"))
    missing = [t for t in ("qemu-system-i386", "mcopy", "mkfs.fat", "sfdisk") if not shutil.which(t)]
    if not os.path.exists(floppy):
        missing.append(floppy)
    if missing:
        print(f"skipped: no {', '.join(missing)}")
        sys.exit(77)
    folder = tempfile.mkdtemp(prefix="freedos-bench-")
    try:
        os.mkdir(os.path.join(folder, "CTRL"))
        cnf = os.path.join(folder, "CTRL", "FILE.CNF")
        subprocess.run([os.path.join(host, "tools", "make_cnf"), "large", str(DIRS), cnf], check=True,
                       stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(dos, "TOLMIRAN.COM"), folder)
        shutil.copy(os.path.join(dos, "tests", "dosbox", "DOSTOOL.COM"), folder)
        times = " ".join(str(i) for i in range(1, TIMES + 1))
        commands = {
            "COPY to NUL": "COPY CTRL\\FILE.CNF NUL >NUL",
            "unsorted": "TOLMIRAN CTRL FREQ.LST >NUL",
            "sorted": "TOLMIRAN /S CTRL FREQ.LST >NUL",
        }
        took = {name: [] for name in ["empty"] + list(commands)}

        def session(line):
            # FILE.CNF as a BBS mostly has it, changed long ago: a run reads a
            # file changed within the last seconds twice.
            long_ago = time.time() - 3600
            os.utime(cnf, (long_ago, long_ago))
            return freedos_run.session(floppy, folder, [line], timeout=600, dated=True)

        for _ in range(rounds):
            took["empty"].append(session("rem"))
            for name, line in commands.items():
                took[name].append(session(f"for %%i in ({times}) do {line}"))
        empty = statistics.median(took["empty"])
        alone = {name: (statistics.median(took[name]) - empty) / TIMES for name in commands}
        print(f"FreeDOS in QEMU (486, 16 MB, no XMS), {DIRS} directories; {rounds} rounds, medians")
        print(f"  empty session {empty:.2f} s")
        for name in commands:
            print(f"  {name:12} {alone[name]:6.3f} s a run")
        ratio = alone["unsorted"] / alone["COPY to NUL"]
        ok = ratio <= UNSORTED_AT_MOST
        print("targets:")
        print(f"  unsorted {ratio:.2f}x FreeDOS's COPY FILE.CNF NUL (at most {UNSORTED_AT_MOST}) {'met' if ok else 'MISSED'}")
        print(f"  (sorted {alone['sorted'] / alone['unsorted']:.2f}x unsorted)")
        sys.exit(0 if ok else 1)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
