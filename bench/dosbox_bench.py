#!/usr/bin/env python3
"""TOLMIRAN.COM in DOSBox on 1000, 8000 and 65535 directories, beside the
Linux build on the same FILE.CNF.

    bench/dosbox_bench.py [DOS_BUILD] [HOST_BUILD] [ROUNDS] [FLOPPY]

DOS_BUILD holds TOLMIRAN.COM (default: build-dos), HOST_BUILD tolmiran and
tools/make_cnf (default: build). Random paths (make_cnf large), and at 65535
the multi-drive table of run_bench.py, whose paths share long parts. Where
DOS_BUILD holds the tests' TOLMV86.COM too, 1000 and 8000 directories are
run with it as well: the table beyond the program's segment, as under a V86
monitor. Each DOS run is a whole headless DOSBox session (memsize 64, XMS,
the tests' fixed cycles); the time of a session that runs nothing is shown
too, and taken off to give the run's own.

The floor of a run at 65535 directories is DOS's own COPY FILE.CNF NUL: a
real DOS shell's, FreeCOM's COMMAND.COM /C COPY, taken with mtools from the
FreeDOS boot floppy FLOPPY (default: ../shared/freedos/fd144.img beside the
project), timed in the same way. DOSBox's own shell's COPY is shown beside
it and is no floor: its shell and file calls are the emulator's own code,
not DOS code that it runs, and read the file in no time that the session
shows. Without the floppy or mtools the floor is said to be missing and
its target is not checked.

The medians of ROUNDS rounds (default 3). Targets, the runs alone: at 65535
directories, each table sorted at most 1.2x unsorted, and unsorted at most
1.5x FreeCOM's COPY; TOLMV86.COM lists 8000 directories whole. It ends
with status 1 when a target is missed.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dosbox"))
import dosbox_run  # noqa: E402
from run_bench import random_paths, run, settle  # noqa: E402  the shapes of table; one timed run; the wait

SORTED_AT_MOST = 1.2  # of unsorted, at 65535 directories, in DOSBox
UNSORTED_AT_MOST = 1.5  # of FreeCOM's COPY FILE.CNF NUL, at 65535 directories
V86_DIRS = 8000


def make_table(host, folder, dirs, shape):
    cnf = os.path.join(folder, "CTRL", "FILE.CNF")
    make_cnf = os.path.join(host, "tools", "make_cnf")
    if shape == "random":
        subprocess.run([make_cnf, "large", str(dirs), cnf], check=True, stdout=subprocess.DEVNULL)
        return
    listed = os.path.join(folder, "PATHS.TXT")
    with open(listed, "w", encoding="latin-1", newline="\n") as f:
        f.write("\n".join(random_paths(dirs, 29)[shape]) + "\n")
    subprocess.run([make_cnf, "paths", listed, cnf], check=True, stdout=subprocess.DEVNULL)


def take_freecom(floppy, folder):
    """FreeCOM's COMMAND.COM from the boot floppy into `folder` as
    FREECOM.COM; False where the floppy or mtools is missing."""
    if not os.path.exists(floppy) or not shutil.which("mcopy"):
        return False
    subprocess.run(["mcopy", "-n", "-i", floppy, "::/COMMAND.COM", os.path.join(folder, "FREECOM.COM")], check=True)
    return True


def main():
    dos = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-dos")
    host = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build")
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    floppy = os.path.abspath(sys.argv[4] if len(sys.argv) > 4 else os.path.join(root, "..", "shared", "freedos", "fd144.img"))
    tool = os.path.join(host, "tolmiran")
    has_v86 = os.path.exists(os.path.join(dos, "TOLMV86.COM"))
    print(f"DOSBox cycles {dosbox_run.CYCLES}, memsize 64, XMS; {rounds} rounds, medians")
    print(f"  {'':36} {'DOSBox session':>15} {'run alone':>10} {'Linux':>10}")
    alone = {}
    v86_listed = None
    for dirs, shape in ((1000, "random"), (V86_DIRS, "random"), (65535, "random"), (65535, "multi-drive")):
        folder = tempfile.mkdtemp(prefix="dosbox-bench-")
        try:
            os.mkdir(os.path.join(folder, "CTRL"))
            make_table(host, folder, dirs, shape)
            settle([os.path.join(folder, "CTRL", "FILE.CNF")])
            programs = ["TOLMIRAN"]
            if dirs <= V86_DIRS and has_v86:
                programs.append("TOLMV86")
            for program in programs:
                shutil.copy(os.path.join(dos, program + ".COM"), folder)
            empty = statistics.median(dosbox_run.session(folder, ["rem"], memsize=64) for _ in range(rounds))
            for program in programs:
                for args in (["CTRL", "FREQ.LST"], ["/S", "CTRL", "FREQ.LST"]):
                    line = f"{program} {' '.join(args)} >NUL"
                    dos_time = statistics.median(
                        dosbox_run.session(folder, [line], memsize=64, timeout=900) for _ in range(rounds))
                    kind = ("sorted" if args[0] == "/S" else "unsorted") + (", V86" if program == "TOLMV86" else "")
                    alone[(dirs, shape, kind)] = dos_time - empty
                    if program == "TOLMV86" and dirs == V86_DIRS:
                        with open(os.path.join(folder, "FREQ.LST"), "rb") as f:
                            lines = f.read().count(b"\r\n")
                        v86_listed = lines if v86_listed is None else min(v86_listed, lines)
                    linux_time = statistics.median(run([tool] + args, folder) for _ in range(rounds))
                    print(f"  {dirs:5} dirs, {shape + ',':12} {kind:14} {dos_time:8.2f} s {dos_time - empty:8.2f} s "
                          f"{linux_time * 1000:7.1f} ms")
            if dirs == 65535:
                shells = [("DOSBox's COPY", "dosbox", "COPY CTRL\\FILE.CNF NUL >NUL")]
                if take_freecom(floppy, folder):
                    shells.append(("FreeCOM's COPY", "freecom", "FREECOM /C COPY CTRL\\FILE.CNF NUL >NUL"))
                for name, kind, line in shells:
                    copy = statistics.median(
                        dosbox_run.session(folder, [line], memsize=64, timeout=900) for _ in range(rounds))
                    alone[(dirs, shape, kind)] = copy - empty
                    print(f"  {dirs:5} dirs, {shape + ',':12} {name:14} {copy:8.2f} s {copy - empty:8.2f} s")
            print(f"  {dirs:5} dirs, {shape + ',':12} empty session {empty:7.2f} s")
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    missed = False
    print("targets:")
    for shape in ("random", "multi-drive"):
        ratio = alone[(65535, shape, "sorted")] / alone[(65535, shape, "unsorted")]
        ok = ratio <= SORTED_AT_MOST
        missed = missed or not ok
        print(f"  {shape}: sorted {ratio:.2f}x unsorted in DOSBox (at most {SORTED_AT_MOST}) {'met' if ok else 'MISSED'}")
    for shape in ("random", "multi-drive"):
        floor = alone.get((65535, shape, "freecom"))
        if floor is None:
            print(f"  {shape}: unsorted against FreeCOM's COPY not measured (no {floppy} or no mcopy)")
            continue
        ratio = alone[(65535, shape, "unsorted")] / floor
        ok = ratio <= UNSORTED_AT_MOST
        missed = missed or not ok
        print(f"  {shape}: unsorted {ratio:.2f}x FreeCOM's COPY FILE.CNF NUL in DOSBox (at most {UNSORTED_AT_MOST}) "
              f"{'met' if ok else 'MISSED'}")
    if has_v86:
        ok = v86_listed == V86_DIRS
        missed = missed or not ok
        print(f"  TOLMV86.COM listed {v86_listed} of {V86_DIRS} directories {'met' if ok else 'MISSED'}")
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
