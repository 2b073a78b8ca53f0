#!/usr/bin/env python3
"""Whole runs of tolmiran with --check --host-paths, whose every stored
directory is looked up on the disk, beside the plain run of the same
FILE.CNF (the list alone, nothing looked up).

    bench/host_lookup_bench.py [BUILD_DIR] [ROUNDS] [PATHS]

BUILD_DIR holds tolmiran and tools/make_cnf (default: build); a Windows
build (tolmiran.exe and tools/make_cnf.exe) runs under Wine. Two trees, each
the drive C: of a DOS emulator, with every directory lower case on disk:
  - 65535 directories in 16 folders of 4096, C:\\AREA00\\DIR0000\\ ...
  - 16000 directories in one folder, C:\\FILES\\DIR00000\\ ...
Each is run three ways: plain; --check --host-paths with the paths stored
upper case (each part found by its case twin, the emulators' common layout);
and the same with the paths stored as the disk spells them. Each round runs
every kind once, in an order that turns with each round; the medians are
compared, and the case-twin run of the one folder against its target of at
most 10x the plain run.

Then the name cache: PATHS stored paths (default 65535) through large
folders, each a folder of 45,000 names of 100 bytes beside the directory
that the paths name, C:\\BIG0\\UP\\: through one such folder, and through two
in turn (C:\\BIG0\\UP\\, C:\\BIG1\\UP\\, ...); each against the same run
through a folder of 100 short names, with a target of at most 10x it.

Then two folders beyond the name cache (64 MiB): 70,000 names of 250
bytes each, BEYOND_PATHS paths (200) through them in turn, against the same
paths through one of them, with a target of at most 3x it: each folder is
read once a run, however the paths take turns.

Then a drive's own folder 300 levels deep (C: mapped to a/a/a/...), 65535
paths on it under --check alone, against the same paths on a drive 2 levels
deep, with a target of at most 2x it: the parts of the drive's folder are
found once a run.

Every run must end with status 0 (every directory found). It ends with
status 1 when a target is missed.
"""
import os
import subprocess
import sys
import tempfile

from run_bench import side_by_side  # medians of rounds that turn

ONE_FOLDER_AT_MOST = 10.0  # x the plain run
BEYOND_AT_MOST = 3.0       # two folders beyond the cache, x one of them
DEEP_AT_MOST = 2.0         # a drive folder 300 levels deep, x one 2 deep
BEYOND_PATHS = 200


def write_ctrl(work, name, ctrl, paths, make_cnf):
    """The control directory NAME/CTRL of a FILE.CNF of `paths`."""
    os.makedirs(os.path.join(work, name, ctrl))
    listing = os.path.join(work, name, ctrl, "paths.txt")
    with open(listing, "w", newline="\n") as out:
        out.write("".join(p + "\n" for p in paths))
    subprocess.run(make_cnf + ["paths", listing, os.path.join(work, name, ctrl, "FILE.CNF")], check=True)


def make_tree(work, name, folders, per_folder, make_cnf, levels=2):
    """A drive of folders x per_folder directories, lower case on disk, and
    a control directory for the paths stored upper case and one for them
    stored as on disk. The drive's folder is `levels` below `work` (2:
    NAME/drive_c). Returns the drive's directory."""
    drive = os.path.join(work, name, *["a"] * (levels - 2), "drive_c")
    stored = []
    for f in range(folders):
        folder = f"AREA{f:02d}" if folders > 1 else "FILES"
        digits = 4 if per_folder <= 10000 else 5
        for d in range(per_folder):
            path = f"C:\\{folder}\\DIR{d:0{digits}d}\\"
            stored.append(path)
            os.makedirs(os.path.join(drive, folder.lower(), f"dir{d:0{digits}d}"))
    for ctrl, paths in (("upper", stored), ("exact", [p[:2] + p[2:].lower() for p in stored])):
        write_ctrl(work, name, ctrl, paths, make_cnf)
    return drive


def make_wide_tree(work, name, folders, names, name_bytes, paths, make_cnf):
    """A drive of `folders` folders, each holding `names` files with names of
    `name_bytes` bytes and the directory up, and a control directory "upper"
    of `paths` paths through them in turn, stored upper case. Returns the
    drive's directory."""
    drive = os.path.join(work, name, "drive_c")
    for f in range(folders):
        folder = os.path.join(drive, f"big{f}")
        os.makedirs(os.path.join(folder, "up"))
        for n in range(names):
            stem = f"n{n:05d}"
            open(os.path.join(folder, stem + "x" * (name_bytes - len(stem))), "w").close()
    write_ctrl(work, name, "upper", [f"C:\\BIG{i % folders}\\UP\\" for i in range(paths)], make_cnf)
    return drive


def commands(build):
    """The commands of tolmiran and make_cnf in BUILD_DIR, and the form of a
    host folder for --drive: Wine's Z: for a Windows build."""
    exe = os.path.join(build, "tolmiran.exe")
    if os.path.exists(exe):
        return (["wine", exe], ["wine", os.path.join(build, "tools", "make_cnf.exe")],
                lambda folder: "Z:" + folder.replace("/", "\\"))
    return [os.path.join(build, "tolmiran")], [os.path.join(build, "tools", "make_cnf")], lambda folder: folder


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    paths = int(sys.argv[3]) if len(sys.argv) > 3 else 65535
    tool, make_cnf, host_folder = commands(build)
    trees = {"65535 in 16 folders": (16, 4096), "16000 in one folder": (1, 16000)}
    with tempfile.TemporaryDirectory(prefix="tolmiran-lookup-bench-") as work:
        kinds = {}
        shallow = None
        for label, (folders, per_folder) in trees.items():
            name = "t%d" % len(kinds)
            drive = make_tree(work, name, folders, per_folder, make_cnf)
            shallow = shallow or (name, drive)  # the 16 folders', 2 levels deep
            look = tool + ["--check", "--host-paths", "--drive", "C=" + host_folder(drive), "--"]
            # Paths from `work`, written as DOS paths.
            kinds[(label, "plain")] = tool + [name + "\\upper", name + "\\list.txt"]
            kinds[(label, "upper case stored")] = look + [name + "\\upper", name + "\\list.txt"]
            kinds[(label, "case as on disk")] = look + [name + "\\exact", name + "\\list.txt"]
        wide = {"100 short names": (1, 100, 8), "45,000 names of 100 bytes": (1, 45000, 100),
                "two such folders in turn": (2, 45000, 100)}
        for label, (folders, names, name_bytes) in wide.items():
            name = "w%d" % len(kinds)
            drive = make_wide_tree(work, name, folders, names, name_bytes, paths, make_cnf)
            kinds[("cache", label)] = tool + ["--check", "--host-paths", "--drive", "C=" + host_folder(drive), "--",
                                              name + "\\upper", name + "\\list.txt"]
        name = "beyond"
        drive = make_wide_tree(work, name, 2, 70000, 250, BEYOND_PATHS, make_cnf)
        write_ctrl(work, name, "one", [f"C:\\BIG0\\UP\\"] * BEYOND_PATHS, make_cnf)
        beyond = {"one of them": "one", "two in turn": "upper"}
        for label, ctrl in beyond.items():
            kinds[("beyond", label)] = tool + ["--check", "--host-paths", "--drive", "C=" + host_folder(drive), "--",
                                               name + "\\" + ctrl, name + "\\list.txt"]
        # --check alone: the host list of the deep drive is 40 MB, whose writing would hide the lookups.
        kinds[("deep", "2 levels")] = tool + ["--check", "--drive", "C=" + host_folder(shallow[1]), "--",
                                              shallow[0] + "\\upper", shallow[0] + "\\list.txt"]
        drive = make_tree(work, "deep", 16, 4096, make_cnf, levels=300)
        kinds[("deep", "300 levels")] = tool + ["--check", "--drive", "C=" + host_folder(drive), "--",
                                                "deep\\upper", "deep\\list.txt"]
        med = side_by_side(kinds, work, rounds)

        print(f"{rounds} rounds, medians")
        for label in trees:
            plain = med[(label, "plain")]
            print(f"{label}:")
            for kind in ("plain", "upper case stored", "case as on disk"):
                t = med[(label, kind)]
                print(f"  {kind:20} {t * 1000:10.2f} ms  {t / plain:8.1f}x plain")
        small = med[("cache", "100 short names")]
        print(f"{paths} paths --check --host-paths through:")
        for label in wide:
            t = med[("cache", label)]
            print(f"  {label:26} {t * 1000:10.2f} ms  {t / small:8.1f}x 100 short names")
        print(f"{BEYOND_PATHS} paths --check --host-paths through folders of 70,000 names of 250 bytes:")
        for label in beyond:
            t = med[("beyond", label)]
            print(f"  {label:26} {t * 1000:10.2f} ms  {t / med[('beyond', 'one of them')]:8.1f}x one of them")
        two_deep = med[("deep", "2 levels")]
        print("65535 in 16 folders, upper case stored, --check alone, on a drive whose folder is:")
        print(f"  {'2 levels deep':26} {two_deep * 1000:10.2f} ms")
        print(f"  {'300 levels deep':26} {med[('deep', '300 levels')] * 1000:10.2f} ms  "
              f"{med[('deep', '300 levels')] / two_deep:8.1f}x 2 levels")
        targets = [("16000 in one folder, upper case stored",
                    med[("16000 in one folder", "upper case stored")] / med[("16000 in one folder", "plain")],
                    "plain", ONE_FOLDER_AT_MOST)]
        targets += [(label, med[("cache", label)] / small, "100 short names", ONE_FOLDER_AT_MOST)
                    for label in list(wide)[1:]]
        targets.append(("two folders beyond the cache", med[("beyond", "two in turn")] / med[("beyond", "one of them")],
                        "one of them", BEYOND_AT_MOST))
        targets.append(("a drive folder 300 levels deep", med[("deep", "300 levels")] / two_deep, "2 levels",
                        DEEP_AT_MOST))
        print("targets:")
        ok = True
        for label, ratio, against, at_most in targets:
            met = ratio <= at_most
            ok = ok and met
            print(f"  {label}: {ratio:.1f}x {against} (at most {at_most:g})   {'met' if met else 'MISSED'}")
        sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
