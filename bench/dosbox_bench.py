#!/usr/bin/env python3
"""TOLMIRAN.COM in DOSBox on 1000 and 65535 directories, beside the Linux
build on the same FILE.CNF.

    bench/dosbox_bench.py [DOS_BUILD] [HOST_BUILD] [ROUNDS]

DOS_BUILD holds TOLMIRAN.COM (default: build-dos), HOST_BUILD tolmiran and
tools/make_cnf (default: build). Where DOS_BUILD holds the tests' TOLMV86.COM
too, 1000 directories are run with it as well: the table beyond the
program's segment, as under a V86 monitor. Each DOS run is a whole headless DOSBox
session (memsize 64, XMS, the tests' fixed cycles); the time of a session
that runs nothing is shown too, and taken off to give the run's own. The
medians of ROUNDS rounds (default 3). A benchmark, with no targets.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dosbox"))
import dosbox_run  # noqa: E402
from run_bench import run  # noqa: E402  one timed run, its output thrown away


def main():
    dos = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-dos")
    host = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build")
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    tool = os.path.join(host, "tolmiran")
    print(f"DOSBox cycles {dosbox_run.CYCLES}, memsize 64, XMS; {rounds} rounds, medians")
    print(f"  {'':22} {'DOSBox session':>15} {'run alone':>10} {'Linux':>10}")
    for dirs in (1000, 65535):
        folder = tempfile.mkdtemp(prefix="dosbox-bench-")
        try:
            os.mkdir(os.path.join(folder, "CTRL"))
            subprocess.run([os.path.join(host, "tools", "make_cnf"), "large", str(dirs),
                            os.path.join(folder, "CTRL", "FILE.CNF")], check=True, stdout=subprocess.DEVNULL)
            programs = ["TOLMIRAN"]
            if dirs == 1000 and os.path.exists(os.path.join(dos, "TOLMV86.COM")):
                programs.append("TOLMV86")
            for program in programs:
                shutil.copy(os.path.join(dos, program + ".COM"), folder)
            empty = statistics.median(dosbox_run.session(folder, ["rem"], memsize=64) for _ in range(rounds))
            for program in programs:
                for args in (["CTRL", "FREQ.LST"], ["/S", "CTRL", "FREQ.LST"]):
                    line = f"{program} {' '.join(args)} >NUL"
                    dos_time = statistics.median(
                        dosbox_run.session(folder, [line], memsize=64, timeout=900) for _ in range(rounds))
                    linux_time = statistics.median(run([tool] + args, folder) for _ in range(rounds))
                    kind = ("sorted" if args[0] == "/S" else "unsorted") + (", V86" if program == "TOLMV86" else "")
                    print(f"  {dirs:5} dirs, {kind:14} {dos_time:8.2f} s {dos_time - empty:8.2f} s "
                          f"{linux_time * 1000:7.1f} ms")
            print(f"  {dirs:5} dirs, empty session {empty:7.2f} s")
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
