#!/usr/bin/env python3
"""One file request answered by tolmiran-srif from a large list, beside
find(1) listing the same directories' files.

    bench/srif_bench.py [BUILD_DIR] [ROUNDS]

BUILD_DIR holds tolmiran, tolmiran-srif and tools/make_cnf (default:
build). A drive of 65535 directories (16 folders of 4096) holding 200,000
files in all; FILE.CNF stores them, and tolmiran writes their list with
--host-paths. The request asks for 10 exact names (the last one of them
found in the list's last directory, one found nowhere) and 2 wildcards.
Beside it, `find DIRS -maxdepth 1 -type f` over the same directories: one
pass over them, reading each directory and nothing more, is the floor for
this work. A request for FILES, whose list names every file with its size
and date, is run too (and its list removed, in the same shell). Each round
runs each once, in an order that turns with each round, and the medians are
compared against the targets of at most 2x find for the request and 3x find
for FILES, which looks at each of the 200,000 files where the request looks
only at its matches. It ends with status 1 when a target is missed, and 2
when an answer is wrong.
"""
import os
import subprocess
import sys
import tempfile

from run_bench import side_by_side  # medians of rounds that turn

DIRS = 65535
FILES = 200_000
FOLDERS = 16
AT_MOST = 2.0  # x find
FILES_AT_MOST = 3.0  # x find, for FILES


def make_tree(work, make_cnf):
    """The drive, its FILE.CNF and the directories' paths under `work`."""
    drive = os.path.join(work, "d")
    stored, dirs = [], []
    for i in range(DIRS):
        folder, leaf = f"AREA{i % FOLDERS:02d}", f"DIR{i // FOLDERS:04d}"
        stored.append(f"D:\\{folder}\\{leaf}\\")
        dirs.append(os.path.join("d", folder, leaf))
        os.makedirs(os.path.join(work, dirs[-1]))
    for n in range(FILES):
        i = n % DIRS
        name = f"F{n:06d}.ZIP" if n % 97 else f"F{n:06d}.DIZ"
        with open(os.path.join(work, dirs[i], name), "wb") as f:
            f.write(b"x" * (n % 64))
    os.makedirs(os.path.join(work, "ctrl"))
    listing = os.path.join(work, "paths.txt")
    with open(listing, "w", newline="\n") as out:
        out.write("".join(p + "\n" for p in stored))
    subprocess.run(make_cnf + ["paths", listing, os.path.join(work, "ctrl", "FILE.CNF")], check=True,
                   stdout=subprocess.DEVNULL)
    return drive, dirs


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    tolmiran = os.path.join(build, "tolmiran")
    srif = os.path.join(build, "tolmiran-srif")
    make_cnf = [os.path.join(build, "tools", "make_cnf")]
    with tempfile.TemporaryDirectory() as work:
        drive, dirs = make_tree(work, make_cnf)
        subprocess.run([tolmiran, "--quiet", "--host-paths", "--drive", "D=" + drive, "--", "ctrl", "freq.lst"],
                       cwd=work, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        exact = [f"F{n:06d}.ZIP" for n in (1, 2, 3, 50_000, 100_001, 150_001, 180_000, 199_998, 199_999)]
        exact.append("NOWHERE.ZIP")
        names = exact + ["F19999*.*", "F1?0000.DIZ"]
        with open(os.path.join(work, "x.req"), "w", newline="") as f:
            f.write("".join(n + "\r\n" for n in names))
        with open(os.path.join(work, "x.srf"), "w") as f:
            f.write(f"RequestList {work}/x.req\nResponseList {work}/x.rsp\nRemoteStatus PROTECTED\n")
        with open(os.path.join(work, "files.req"), "w", newline="") as f:
            f.write("FILES\r\n")
        with open(os.path.join(work, "files.srf"), "w") as f:
            f.write(f"RequestList {work}/files.req\nResponseList {work}/files.rsp\nRemoteStatus PROTECTED\n")
        kinds = {
            "tolmiran-srif": [srif, "--drive", "D=" + drive, "freq.lst", "x.srf"],
            "FILES": ["sh", "-c", f"'{srif}' --drive 'D={drive}' freq.lst files.srf >/dev/null && rm FILES???.TXT"],
            "find": ["find"] + dirs + ["-maxdepth", "1", "-type", "f"],
        }
        med = side_by_side(kinds, work, rounds)
        with open(os.path.join(work, "x.rsp")) as f:
            sent = f.read().splitlines()
        print(f"{DIRS} directories, {FILES:,} files; a request of {len(exact)} exact names and 2 wildcards")
        for k in kinds:
            print(f"  {k:14} {med[k] * 1000:8.1f} ms")
        ratio = med["tolmiran-srif"] / med["find"]
        files_ratio = med["FILES"] / med["find"]
        met, files_met = ratio <= AT_MOST, files_ratio <= FILES_AT_MOST
        print(f"  {len(sent)} files sent; tolmiran-srif / find = {ratio:.2f} (at most {AT_MOST}) "
              + ("met" if met else "MISSED"))
        print(f"  FILES / find = {files_ratio:.2f} (at most {FILES_AT_MOST}) " + ("met" if files_met else "MISSED"))
        with open(os.path.join(work, "files.rsp")) as f:
            if not f.read().startswith("-"):
                print("  FILES sent no list")
                return 2
        # 9 exact names found, NOWHERE.ZIP not; F19999*.* is F199990 to F199999 less the two sent
        # already; F1?0000.DIZ those of F100000 ... F190000 whose names end in .DIZ.
        want = 9 + 10 - 2 + sum(1 for n in range(100_000, 200_000, 10_000) if n % 97 == 0)
        if len(sent) != want:
            print(f"  the answer is wrong: {len(sent)} files, not {want}")
            return 2
        return 0 if met and files_met else 1


if __name__ == "__main__":
    sys.exit(main())
