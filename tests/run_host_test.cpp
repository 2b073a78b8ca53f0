// The host's own command line beside the DOS one, end to end: the long
// options, "--", the hint for a host path typed where options go, and the
// list checked against a real tree or written with this machine's paths.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "expected.h"
#include "run_helpers.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const char kSep = '\\';
const std::string kLineEnd = "\r\n";
#else
const char kSep = '/';
const std::string kLineEnd = "\n";
#endif

// The bytes of `s` with each LF as this machine's line end.
std::string host_text(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\n' ? kLineEnd : std::string(1, c);
    return out;
}

// A control directory "ctrl" with two directories, run from its parent.
const std::vector<std::string> kTwo = {"D:\\UP\\", "B:\\X\\"};
// What --check shows of them.
const std::string kTwoMissing = "Missing: D:\\UP\\ ("
#ifdef _WIN32
                                "looked for D:\\UP\\)\nMissing: B:\\X\\ (looked for B:\\X\\)\n"
#else
                                "drive D: is not mapped)\nMissing: B:\\X\\ (drive B: is not mapped)\n"
#endif
                                "Missing directories: 2 of 2\n";

TEST(Run, LongOptionsBesideTheDosOnes) {
    struct row {
        std::vector<std::string> args;
        int status;
        std::string out;      // before text mode
        std::string console;  // after the banner, when there is one
        bool banner;
        std::string list;  // "": no list written
        bool host_text = false;  // `out` leaves in the host's line ends, not in text mode
    };
    const std::string unknown = "\aUnknown option\n" + expected::usage;
    const std::string sorted = expected::list_header + "B:\\X\\\r\nD:\\UP\\\r\n";
    const std::string as_stored = expected::list_header + "D:\\UP\\\r\nB:\\X\\\r\n";
    const std::string done = "Writing to output file (LIST.TXT)...\r\n\rDone.\r\n";
    auto bad_drive = [](const std::string& m) {
        return "\aBad drive mapping \"" + m + "\": give it as --drive X=DIR\n" + expected::usage;
    };
    for (const row& c : std::vector<row>{
             // Scripts' own words: standard output alone, no banner, status 0.
             {{"--version"}, 0, "tolmiran 1.05\n", "", false, "", true},
             {{"--help"}, 0, expected::help, "", false, "", true},
             {{"ctrl", "list.txt", "--version"}, 0, "tolmiran 1.05\n", "", false, "", true},
             {{"--help", "/X"}, 0, expected::help, "", false, "", true},
             {{"--drive", "C=x", "--help"}, 0, expected::help, "", false, "", true},
             // The first argument that ends the reading counts, as with DOS options.
             {{"/X", "--help"}, 1, unknown, "", true, ""},
             {{"/?", "--version"}, 1, expected::usage, "", true, ""},
             // "--" ends the options: what follows is a path, whatever it begins with.
             {{"-S", "--", "ctrl", "list.txt"}, 0, expected::reading, expected::sorting + done, true, sorted},
             {{"--", "ctrl", "--", "list.txt"}, 0, expected::reading, done, true, as_stored},
             {{"--", "ctrl", "-s", "list.txt"}, 0, expected::reading, done, true, as_stored},
             {{"--", "/S", "list.txt"}, 1, expected::cannot_open("/S\\FILE.CNF"), "", true, ""},
             {{"ctrl", "--", "--help"}, 0, expected::reading, "Writing to output file (--HELP)...\r\n\rDone.\r\n", true,
              ""},
             {{"--", "ctrl"}, 1, expected::usage, "Filename not specified\a\n", true, ""},
             // The other words change nothing of a run.
             {{"--check", "ctrl", "list.txt"}, 2, expected::reading + kTwoMissing, done, true, as_stored},
             {{"ctrl", "--drive", "q=somewhere", "--drive=Q:=elsewhere", "list.txt"}, 0, expected::reading, done, true,
              as_stored},
             // Long words are whole arguments, in lower case; others stay DOS option groups.
             {{"--Check", "ctrl", "list.txt"}, 1, unknown, "", true, ""},
             {{"--check=yes", "ctrl", "list.txt"}, 1, unknown, "", true, ""},
             {{"--drives", "C=x", "ctrl", "list.txt"}, 1, unknown, "", true, ""},
             {{"---", "ctrl", "list.txt"}, 1, unknown, "", true, ""},
             {{"--Quiet", "ctrl", "list.txt"}, 1, unknown, "", true, ""},
             {{"--quiet=yes", "ctrl", "list.txt"}, 1, unknown, "", true, ""},
             // --quiet, like every option, is not read after what ends the reading.
             {{"/X", "--quiet"}, 1, unknown, "", true, ""},
             // A mapping is a drive letter, a colon or not, "=" and a directory.
             {{"ctrl", "list.txt", "--drive"}, 1, bad_drive(""), "", true, ""},
             {{"--drive", "C", "ctrl", "list.txt"}, 1, bad_drive("C"), "", true, ""},
             {{"--drive=C:", "ctrl", "list.txt"}, 1, bad_drive("C:"), "", true, ""},
             {{"--drive=C=", "ctrl", "list.txt"}, 1, bad_drive("C="), "", true, ""},
             {{"--drive", "1=x", "ctrl", "list.txt"}, 1, bad_drive("1=x"), "", true, ""},
             {{"--drive=", "ctrl", "list.txt"}, 1, bad_drive(""), "", true, ""},
             {{"--drive", "--", "ctrl", "list.txt"}, 1, bad_drive("--"), "", true, ""},
             // A group that looks like a host path gets a hint after the DOS message.
             {{"/S", "/srv/sbbs/ctrl", "/srv/fido/freq.lst"}, 1, unknown,
              "/srv/sbbs/ctrl was read as options: give -- before the paths, or write it \\srv\\sbbs\\ctrl\r\n", true,
              ""},
             {{"ctrl", "list.txt", "/s/fido/Freq.lst"}, 1, unknown,
              "/s/fido/Freq.lst was read as options: give -- before the paths, or write it "
              "\\s\\fido\\Freq.lst\r\n",
              true, ""},
             {{"-srv/x", "ctrl", "list.txt"}, 1, unknown,
              "-srv/x was read as options: give -- before the paths\r\n", true, ""},
             {{"/S/D/X", "ctrl", "list.txt"}, 1, unknown, "", true, ""},
             {{"/srv", "ctrl", "list.txt"}, 1, unknown, "", true, ""},
             {{"/srv/?", "ctrl", "list.txt"}, 1, unknown,
              "/srv/? was read as options: give -- before the paths, or write it \\srv\\?\r\n", true, ""},
             {{"/s?rv/x", "ctrl", "list.txt"}, 1, expected::usage, "", true, ""},
         }) {
        bbs b(kTwo);
        run_result r = b.run(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.host_text ? host_text(c.out) : crlf(c.out));
        EXPECT_EQ(r.err, (c.banner ? expected::banner : "") + c.console);
        if (c.list.empty()) {
            EXPECT_FALSE(file_exists(b.dir / "list.txt"));
        } else {
            EXPECT_EQ(b.list(), c.list);
        }
    }
}

// --quiet leaves out the clearing, the banner and every progress line,
// wherever it stands before the reading ends; every message, the status and
// the list are those of the same run without it, the messages in a log (a
// file or a pipe) as plain lines, with no CR CR LF or BEL; a terminal
// still gets DOS's bytes (Console.QuietRunLeavesTheTerminalAlone).
TEST(Run, QuietLeavesOutTheScreenAndKeepsEveryMessage) {
    struct row {
        std::vector<std::string> args;
        int status;
        std::string out;  // as the program writes it, before the log's plain lines
        std::string console;
        bool list;  // a list is written
    };
    const std::string unknown = "\aUnknown option\n" + expected::usage;
    for (const row& c : std::vector<row>{
             {{"--quiet", "ctrl", "list.txt"}, 0, "", "", true},
             {{"ctrl", "--quiet", "list.txt", "/S"}, 0, "", "", true},
             {{"ctrl", "list.txt", "--check", "--quiet"}, 2, kTwoMissing, "", true},
             {{"--quiet", "/X", "ctrl", "list.txt"}, 1, unknown, "", false},
             {{"--quiet", "/?"}, 1, expected::usage, "", false},
             {{"ctrl", "--quiet"}, 1, expected::usage, "Filename not specified\a\n", false},
             {{"--quiet", "/S", "/srv/sbbs/ctrl", "/srv/fido/freq.lst"}, 1, unknown,
              "/srv/sbbs/ctrl was read as options: give -- before the paths, or write it \\srv\\sbbs\\ctrl\r\n", false},
             {{"--quiet", "--drive", "C", "ctrl", "list.txt"}, 1,
              "\aBad drive mapping \"C\": give it as --drive X=DIR\n" + expected::usage, "", false},
             {{"--quiet", "nowhere", "list.txt"}, 1, expected::cannot_open("nowhere\\FILE.CNF"), "", false},
             {{"--quiet", "ctrl", "ctrl"}, 1, expected::list_refused("ctrl"), "", false},
         }) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> loud_args;
        for (const std::string& a : c.args)
            if (a != "--quiet") loud_args.push_back(a);
        bbs loud(kTwo), quiet(kTwo);
        run_result without = loud.run(loud_args), r = quiet.run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.status, without.status);
        EXPECT_EQ(r.out, plain_lines(c.out));
        EXPECT_EQ(r.err, plain_lines(c.console));
        EXPECT_EQ(file_exists(quiet.dir / "list.txt"), c.list);
        if (c.list) {
            EXPECT_EQ(quiet.list(), loud.list());
        }
    }
    // A FILE.CNF cut short: the reader's message as it is, the list empty.
    bbs b(kTwo);
    b.dir.put("ctrl/FILE.CNF", b.image.substr(0, b.first_record() + 9));
    run_result r = b.run({"--quiet", "/S", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, plain_lines("\nError reading ctrl\\FILE.CNF\a\a\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(b.list(), "");
}

// A BBS on a real tree: its control directory and current directory bbs/,
// a DOS emulator's drive (mapped as M:) in dosc/, directories of mixed case.
struct host_tree {
    temp_dir dir;
    std::string root = host_form(dir.path);
    std::string rooted;  // the tree's root as a stored path: a leading "\" and no drive
    std::vector<std::string> stored;

    host_tree() {
        for (const char* d : {"bbs/ctrl", "bbs/Local/Pub", "dosc/Files/Uploads", "Abs"})
            fs::create_directories(dir / d);
        dir.put("dosc/Files/readme.txt", "a file");
        rooted = dos_form(root);
        if (rooted.size() > 1 && rooted[1] == ':') rooted.erase(0, 2);
        stored = {"M:\\FILES\\UPLOADS\\", "m:\\files\\new\\", "M:\\FILES\\README.TXT", "Q:\\UP\\", "local\\pub\\", "",
                  rooted + "\\ABS\\"};
        write_cnf(dir / "bbs/ctrl/FILE.CNF", stored);
    }
    run_result run(std::vector<std::string> args) { return run_tool(args, in_dir(dir / "bbs")); }
    std::string list() { return dir.get("bbs/list.txt"); }
    // The list's lines after the header (a DOS list's, or a host list's
    // with its mark), each without its line end.
    std::vector<std::string> lines(const std::string& end) {
        std::string l = list();
        const std::string& header =
            l.rfind(expected::host_list_header, 0) == 0 ? expected::host_list_header : expected::list_header;
        EXPECT_EQ(l.substr(0, header.size()), header);
        std::vector<std::string> out;
        for (std::size_t i = header.size(); i < l.size();) {
            std::size_t e = l.find(end, i);
            if (e == std::string::npos) {
                ADD_FAILURE() << "a line without its end: " << l.substr(i);
                break;
            }
            out.push_back(l.substr(i, e - i));
            i = e + end.size();
        }
        return out;
    }
};

const std::string kLeftOut = "left out";

// Where each stored path of the tree is on this machine, as the list gives
// it, or kLeftOut: a path without a drive is from the BBS's current
// directory, and an unmapped drive on Linux is on no drive of this machine.
std::map<std::string, std::string> host_places(const host_tree& t) {
    const std::string m = t.root + kSep + "dosc" + kSep + "Files" + kSep;
    return {
        {"M:\\FILES\\UPLOADS\\", host_form(m + "Uploads/")},
        // The part that exists is spelt as on disk, the rest as stored.
        {"m:\\files\\new\\", m + "new" + kSep},
        {"M:\\FILES\\README.TXT", m + "readme.txt"},
#ifdef _WIN32
        {"Q:\\UP\\", "Q:\\UP\\"},
#else
        {"Q:\\UP\\", kLeftOut},
#endif
        {"local\\pub\\", kLeftOut},
        {"", ""},
        {t.rooted + "\\ABS\\", kLeftOut},
    };
}

// The lines of standard output for the paths of `order` that a host list leaves out.
std::string left_out_lines(const std::vector<std::string>& order, const std::map<std::string, std::string>& places) {
    std::string lines;
    for (const std::string& stored : order)
        if (places.at(stored) == kLeftOut) lines += "Left out of the list: " + stored + " (not on this machine)\n";
    return lines;
}

TEST(Run, HostPathsWriteEachDirectoryWhereItIsOnThisMachine) {
    host_tree t;
    const std::string drive = "M=" + t.root + kSep + "DOSC";
    const std::map<std::string, std::string> places = host_places(t);
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted);
        std::vector<std::string> opts = {"--host-paths", "--drive", drive};
        if (sorted) opts.push_back("/S");
        std::vector<std::string> args = opts;
        args.insert(args.end(), {"ctrl", "list.txt"});
        run_result r = t.run(args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.err, expected::banner + (sorted ? expected::sorting : "") +
                             "Writing to output file (LIST.TXT)...\r\n\rDone.\r\n");
        EXPECT_EQ(t.list().rfind(expected::host_list_header, 0), 0u) << "a host list is marked so";
        std::vector<std::string> host = t.lines(kLineEnd);

        // The same run without --host-paths gives the order: by stored path with /S.
        std::vector<std::string> dos_args = {"ctrl", "list.txt"};
        if (sorted) dos_args.push_back("/S");
        ASSERT_EQ(t.run(dos_args).status, 0);
        EXPECT_EQ(t.list().rfind(expected::list_header, 0), 0u) << "a DOS list is as it was";
        std::vector<std::string> order = t.lines("\r\n");
        if (!sorted) {
            EXPECT_EQ(order, t.stored);
        }
        EXPECT_EQ(r.out, crlf(expected::reading + left_out_lines(order, places)));
        std::vector<std::string> want;
        for (const std::string& stored : order)
            if (places.at(stored) != kLeftOut) want.push_back(places.at(stored));
        EXPECT_EQ(host, want);
    }
}

TEST(Run, HostPathsTakeAMappingRelativeToTheCurrentDirectory) {
    host_tree t;
    run_result r = t.run({"--host-paths", "--drive=m:=../dosc/", "--", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::string> host = t.lines(kLineEnd);
    ASSERT_GE(host.size(), 3u);
    EXPECT_EQ(host[0], host_form("../dosc/Files/Uploads/"));
    EXPECT_EQ(host[2], host_form("../dosc/Files/readme.txt"));
}

TEST(Run, CheckNamesEachDirectoryMissingOnThisMachine) {
    host_tree t;
    const std::string drive = "--drive=M=" + t.root + kSep + "DOSC";
    const std::map<std::string, std::string> places = host_places(t);
    std::string want = expected::reading + "Missing: m:\\files\\new\\ (looked for " + places.at("m:\\files\\new\\") +
                       ")\nMissing: M:\\FILES\\README.TXT (" + places.at("M:\\FILES\\README.TXT") +
                       " is not a directory)\n"
#ifdef _WIN32
                       "Missing: Q:\\UP\\ (looked for Q:\\UP\\)\n"
#else
                       "Missing: Q:\\UP\\ (drive Q: is not mapped)\n"
#endif
                       "Missing directories: 3 of 6\n";
    // The list and the console are those of the same run without the check.
    ASSERT_EQ(t.run({"ctrl", "list.txt"}).status, 0);
    const std::string plain = t.list();
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--check", drive, "ctrl", "list.txt"},
             {"ctrl", "--check", "list.txt", drive},
         }) {
        run_result r = t.run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, crlf(want));
        EXPECT_EQ(r.err, expected::banner + "Writing to output file (LIST.TXT)...\r\n\rDone.\r\n");
        EXPECT_EQ(t.list(), plain);
    }

    // With every directory there, the count alone, and status 0.
    fs::create_directories(t.dir / "dosc/Files/new");
    fs::remove(t.dir / "dosc/Files/readme.txt");
    fs::create_directories(t.dir / "dosc/Files/readme.txt");
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", {"M:\\FILES\\UPLOADS\\", "m:\\files\\new\\", "M:\\FILES\\README.TXT",
                                            "local\\pub\\", "", t.rooted + "\\ABS\\", "M:"});
    run_result r = t.run({"--check", drive, "/S", "ctrl", "list.txt", "--host-paths"});
    EXPECT_EQ(r.status, 0);
    // The paths left out of the list are checked as the list without --host-paths holds them.
    EXPECT_EQ(r.out, crlf(expected::reading + "Left out of the list: local\\pub\\ (not on this machine)\n" +
                          "Left out of the list: " + t.rooted + "\\ABS\\ (not on this machine)\n" +
                          "Missing directories: 0 of 6\n"));
}

TEST(Run, NoStoredPathLeavesItsMappedDrive) {
    // The drive's folder sits beside others that no caller may reach.
    host_tree t;
    fs::create_directories(t.dir / "etc");
    fs::create_directories(t.dir / "dosc/etc");
    const std::vector<std::string> hostile = {
        "M:\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\ETC\\", "M:..\\..\\..\\", "M:\\FILES\\..\\..\\..\\",
        "M:\\FILES\\..\\..\\ETC\\", "m:/../etc/", "M:\\.\\..\\.\\..\\ETC", "M:..", "M:\\FILES\\UPLOADS\\..\\..\\..\\..\\etc\\",
    };
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", hostile);
    const std::string drive = t.root + kSep + "dosc";
    run_result r = t.run({"--host-paths", "--check", "--drive", "M=" + drive, "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 0) << r.out;  // each one is the drive's root or its etc
    const fs::path inside = fs::canonical(utf8_path(drive));
    std::vector<std::string> host = t.lines(kLineEnd);
    ASSERT_EQ(host.size(), hostile.size());
    for (const std::string& line : host) {
        fs::path p = fs::canonical(utf8_path(t.root + kSep + "bbs")) / utf8_path(line);
        fs::path where = fs::canonical(p);
        auto [end, _] = std::mismatch(inside.begin(), inside.end(), where.begin(), where.end());
        EXPECT_EQ(end, inside.end()) << line << " is " << utf8_of(where);
    }
    // The list without --host-paths keeps every path as stored.
    ASSERT_EQ(t.run({"ctrl", "list.txt"}).status, 0);
    EXPECT_EQ(t.lines("\r\n"), hostile);
}

#ifndef _WIN32
TEST(Run, ANetworkPathIsNotOnThisMachine) {
    host_tree t;
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", {"\\\\SERVER\\SHARE\\FILES\\"});
    fs::create_directories(t.dir / "SERVER/SHARE/FILES");  // where "/SERVER/..." would have been looked for, relatively
    run_result r = t.run({"--check", "--host-paths", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, crlf(expected::reading + "Left out of the list: \\\\SERVER\\SHARE\\FILES\\ (not on this machine)\n" +
                          "Missing: \\\\SERVER\\SHARE\\FILES\\ (a network path, not on this machine)\n"
                          "Missing directories: 1 of 1\n"));
    EXPECT_EQ(t.lines(kLineEnd), std::vector<std::string>{});
}
#endif

// What stands in a missing directory's place is told: a file, with a "\"
// after it or more parts; and on POSIX a loop of symbolic links and a folder
// on the way that the run may not search (though it may read its names),
// each apart from nothing there. A link to a directory is one.
TEST(Run, CheckTellsWhatStandsInAMissingDirectorysPlace) {
    host_tree t;
    const std::string m = t.root + kSep + "dosc" + kSep + "Files" + kSep;
    struct row {
        std::string stored, why;  // why: "" when it is a directory
    };
    std::vector<row> rows = {
        {"M:\\FILES\\README.TXT\\", m + "readme.txt" + kSep + " is not a directory"},
        {"M:\\FILES\\README.TXT\\SUB\\", m + "readme.txt" + kSep + "SUB" + kSep + " is not a directory"},
        {"M:\\FILES\\NONE\\", "looked for " + m + "NONE" + kSep},
#ifndef _WIN32
        {"M:\\FILES\\LOOP\\", m + "loop/ leads through a loop of symbolic links"},
        {"M:\\FILES\\LOOP\\SUB\\", m + "loop/SUB/ leads through a loop of symbolic links"},
        {"M:\\FILES\\LOCKED\\SUB\\", m + "locked/SUB/ is in a folder that may not be searched"},
        {"M:\\FILES\\NAMES\\SUB\\", m + "names/sub/ is in a folder that may not be searched"},
        {"M:\\FILES\\TOUP\\", ""},
        {"M:\\FILES\\DANGLING\\", "looked for " + m + "dangling/"},
#endif
    };
    run_options o = in_dir(t.dir / "bbs");
    o.unprivileged = true;
    if (run_tool({"--version"}, o).status != 0) {
        // nobody may not run the program here (a build in a private folder):
        // it runs as root, whom no permission stops.
        o.unprivileged = false;
        std::erase_if(rows, [](const row& c) { return c.why.find("may not be searched") != std::string::npos; });
    }
#ifndef _WIN32
    fs::create_symlink("loop", t.dir / "dosc/Files/loop");
    fs::create_symlink("Uploads", t.dir / "dosc/Files/toup");
    fs::create_symlink("nowhere", t.dir / "dosc/Files/dangling");
    fs::create_directories(t.dir / "dosc/Files/locked/sub");
    fs::permissions(t.dir / "dosc/Files/locked", fs::perms::none);
    fs::create_directories(t.dir / "dosc/Files/names/sub");
    fs::permissions(t.dir / "dosc/Files/names", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(t.dir / "bbs", fs::perms::all);  // for the list, written as nobody when the test runs as root
#endif
    std::vector<std::string> stored;
    std::string want = expected::reading;
    std::size_t missing = 0;
    for (const row& c : rows) {
        stored.push_back(c.stored);
        if (c.why.empty()) continue;
        want += "Missing: " + c.stored + " (" + c.why + ")\n";
        ++missing;
    }
    want += "Missing directories: " + std::to_string(missing) + " of " + std::to_string(rows.size()) + "\n";
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", stored);
    run_result r = run_tool({"--check", "--drive=M=" + t.root + kSep + "dosc", "ctrl", "list.txt"}, o);
#ifndef _WIN32
    fs::permissions(t.dir / "dosc/Files/locked", fs::perms::owner_all);
    fs::permissions(t.dir / "dosc/Files/names", fs::perms::owner_all);
#endif
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, crlf(want));
}

#ifndef _WIN32
// Each folder is read once in a run and the stored paths looked up in what
// it held: the rule stays that of a path argument, whatever the stored
// paths' order. Exact name first, then its case twins in byte order, the
// first under which the rest exists; else the first under which most does.
TEST(Run, StoredPathsThroughTheSameFoldersFindEachTwinAsAPathArgumentDoes) {
    host_tree t;
    for (const char* d :
         {"dosc/FILES/a", "dosc/Files/b", "dosc/files/c", "dosc/files/A", "dosc/FILES/e/deep", "dosc/files/ee"})
        fs::create_directories(t.dir / d);
    const std::string m = t.root + "/dosc/";
    const std::vector<std::pair<std::string, std::string>> places = {
        {"M:\\files\\A\\", m + "files/A/"},
        {"M:\\FILES\\A\\", m + "FILES/a/"},
        {"M:\\fILES\\B\\", m + "Files/b/"},
        {"M:\\fILES\\C\\", m + "files/c/"},
        {"M:\\fILES\\A\\", m + "FILES/a/"},
        {"M:\\files\\B\\", m + "Files/b/"},  // the exact name exists, the rest only under a twin
        {"M:\\fILES\\D\\", m + "FILES/D/"},  // under none: the first twin, the rest as stored
        {"M:\\fILES\\E\\DEEP\\X\\", m + "FILES/e/deep/X/"},
        {"M:\\Files\\", m + "Files/"},
        // Paths that begin alike, byte for byte, in path order: each part
        // is still taken by the part after it.
        {"M:\\FILES\\E\\", m + "FILES/e/"},
        {"M:\\FILES\\EE\\", m + "files/ee/"},
        {"M:\\FILES\\E\\DEEP\\", m + "FILES/e/deep/"},
        {"M:\\FILES\\E", m + "FILES/e"},
    };
    std::vector<std::string> stored;
    for (const auto& [path, host] : places) stored.push_back(path);
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", stored);
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted);
        std::vector<std::string> args = {"--check", "--host-paths", "--drive", "M=" + t.root + "/dosc"};
        if (sorted) args.push_back("/S");
        args.insert(args.end(), {"ctrl", "list.txt"});
        run_result r = t.run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, crlf(expected::reading + "Missing: M:\\fILES\\D\\ (looked for " + m +
                              "FILES/D/)\nMissing: M:\\fILES\\E\\DEEP\\X\\ (looked for " + m +
                              "FILES/e/deep/X/)\nMissing directories: 2 of 13\n"));
        std::vector<std::string> host = t.lines(kLineEnd);
        ASSERT_EQ(host.size(), places.size());
        std::vector<std::string> order = stored;
        if (sorted) {
            ASSERT_EQ(t.run({"/S", "ctrl", "list.txt"}).status, 0);
            order = t.lines("\r\n");
        }
        std::map<std::string, std::string> want(places.begin(), places.end());
        for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(host[i], want.at(order[i])) << order[i];
    }
}
#endif

#ifndef _WIN32
// A path is looked up as it would be alone, whatever the path before it
// in path order: one that goes on past the other's last part "." has no
// "." part (Local/Pub, not Local/./Pub).
TEST(Run, APathPastAnotherThatEndsInADotIsLookedUpAsAlone) {
    host_tree t;
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", {"LOCAL\\.\\", "LOCAL\\.\\NOPE\\", "LOCAL\\.\\PUB\\X\\"});
    run_result r = t.run({"--check", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, crlf(expected::reading + "Missing: LOCAL\\.\\NOPE\\ (looked for Local" + kSep + "NOPE" + kSep +
                          ")\nMissing: LOCAL\\.\\PUB\\X\\ (looked for Local" + kSep + "Pub" + kSep + "X" + kSep +
                          ")\nMissing directories: 2 of 3\n"));
}
#endif

// Under --host-paths the list holds only paths on this machine: those
// without a drive, on a drive without a mapping (Linux), network paths
// (Linux) and Windows' own forms are left out, each with a line that says
// so. The DOS list keeps them all.
TEST(Run, HostPathsLeaveOutWhatIsNotOnThisMachine) {
    host_tree t;
    fs::create_directories(t.dir / "etc");
    const std::vector<std::string> elsewhere = {
        "\\ETC\\", "..\\ETC\\", "..\\..\\..\\..\\..\\..\\..\\..\\ETC\\", "LOCAL\\PUB\\",
        "\\\\?\\M:\\FILES\\", "\\\\.\\M:\\FILES\\", "\\\\?\\UNC\\SERVER\\SHARE\\",
#ifndef _WIN32
        "Q:\\UP\\", "\\\\SERVER\\SHARE\\FILES\\",
#endif
    };
    std::vector<std::string> stored = elsewhere;
    stored.insert(stored.begin() + 2, "M:\\FILES\\");
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", stored);
    run_result r = t.run({"--host-paths", "--drive", "M=" + t.root + kSep + "dosc", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 0);
    std::string want = expected::reading;
    for (const std::string& path : elsewhere) want += "Left out of the list: " + path + " (not on this machine)\n";
    EXPECT_EQ(r.out, crlf(want));
    EXPECT_EQ(t.lines(kLineEnd), std::vector<std::string>{t.root + kSep + "dosc" + kSep + "Files" + kSep});
    ASSERT_EQ(t.run({"ctrl", "list.txt"}).status, 0);
    EXPECT_EQ(t.lines("\r\n"), stored);
}

// What standard output quotes of a stored path shows its control bytes
// escaped, so that FILE.CNF cannot move the cursor, clear or retitle the
// sysop's screen; the lists hold the bytes as stored.
TEST(Run, StoredControlBytesAreShownEscaped) {
    host_tree t;
    const std::vector<std::string> stored = {"Q:\\\x1B[2J\\", "M:\\NO\x7F\x01\\", "X\x1B]0;t\a\\",
                                             "M:\\\x1B[1A\r\nX\\"};
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", stored);
    const std::string m = t.root + kSep + "dosc" + kSep;
    run_result r = t.run({"--host-paths", "--check", "--drive", "M=" + m, "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 2);
#ifdef _WIN32
    const std::string unmapped_left_out, unmapped = "looked for Q:\\\\x1B[2J\\";
#else
    const std::string unmapped_left_out = "Left out of the list: Q:\\\\x1B[2J\\ (not on this machine)\n",
                      unmapped = "drive Q: is not mapped";
#endif
    EXPECT_EQ(r.out, crlf(expected::reading + unmapped_left_out +
                          "Left out of the list: X\\x1B]0;t\\x07\\ (not on this machine)\n"
                          "Left out of the list: M:\\\\x1B[1A... (its path holds a line break)\n"
                          "Missing: Q:\\\\x1B[2J\\ (" + unmapped + ")\n" +
                          "Missing: M:\\NO\\x7F\\x01\\ (looked for " + m + "NO\\x7F\\x01" + kSep + ")\n" +
                          "Missing: X\\x1B]0;t\\x07\\ (looked for X\\x1B]0;t\\x07" + kSep + ")\n" +
                          "Missing directories: 3 of 3\n"));
    std::vector<std::string> host = {m + "NO\x7F\x01" + kSep};
#ifdef _WIN32
    host.insert(host.begin(), stored[0]);
#endif
    EXPECT_EQ(t.lines(kLineEnd), host);
    ASSERT_EQ(t.run({"ctrl", "list.txt"}).status, 0);
    EXPECT_EQ(t.lines("\r\n"), std::vector<std::string>(stored.begin(), stored.begin() + 3));
}

#ifndef _WIN32
// C1 controls too: U+009B in UTF-8 and a byte 0x9B that is no UTF-8 begin an
// escape sequence in a VT terminal. Valid UTF-8 above them passes; the
// lists keep every byte.
TEST(Run, StoredC1ControlsAreShownEscaped) {
    host_tree t;
    const std::vector<std::string> stored = {"M:\\C1\xC2\x9B" "2J\\", "M:\\RAW\x9B" "2J\x85\\", "M:\\\xC3\xA9T\xC3\xA9\\"};
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", stored);
    const std::string m = t.root + kSep + "dosc" + kSep;
    run_result r = t.run({"--host-paths", "--check", "--drive", "M=" + m, "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, crlf(expected::reading + "Missing: M:\\C1\\xC2\\x9B2J\\ (looked for " + m + "C1\\xC2\\x9B2J/)\n" +
                          "Missing: M:\\RAW\\x9B2J\\x85\\ (looked for " + m + "RAW\\x9B2J\\x85/)\n" +
                          "Missing: M:\\\xC3\xA9T\xC3\xA9\\ (looked for " + m + "\xC3\xA9T\xC3\xA9/)\n" +
                          "Missing directories: 3 of 3\n"));
    EXPECT_EQ(t.lines(kLineEnd), (std::vector<std::string>{m + "C1\xC2\x9B" "2J/", m + "RAW\x9B" "2J\x85/", m + "\xC3\xA9T\xC3\xA9/"}));
    ASSERT_EQ(t.run({"ctrl", "list.txt"}).status, 0);
    EXPECT_EQ(t.lines("\r\n"), stored);
}
#endif

#ifndef _WIN32
// Lookups are bounded by the path, whatever the host holds: two links to
// their own folder that differ in case give every level two spellings,
// neither of which holds the path's end (at 29 levels, the most that a
// stored path has room for, a search over the spellings took hours).
TEST(Lookups, TwinLinksToTheirOwnFolderCostAFewLookupsALevel) {
    host_tree t;
    fs::create_symlink(".", t.dir / "dosc/a");
    fs::create_symlink(".", t.dir / "dosc/A");
    std::string stored = "M:\\", host = t.root + "/dosc/";
    for (int i = 0; i < 29; ++i) {
        stored += "A\\";
        host += "A/";
    }
    stored += "M\\";
    host += "M/";
    ASSERT_EQ(stored.size(), 63u);
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", {stored});
    run_result r = t.run({"--check", "--host-paths", "--drive", "M=" + t.root + "/dosc", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, crlf(expected::reading + "Missing: " + stored + " (looked for " + host +
                          ")\nMissing directories: 1 of 1\n"));
    EXPECT_EQ(t.lines(kLineEnd), std::vector<std::string>{host});
}
#endif

#ifndef _WIN32
// A path argument of any length is looked up in one pass over it, in memory
// that grows with it alone: "." parts fall away, and a path that the
// system cannot take is a path that cannot be opened. (A Windows command
// line holds at most 32767 characters.)
TEST(Lookups, APathArgumentOfAnyLengthIsLookedUpInOnePass) {
    bbs b;
    std::string dots, up;
    for (int i = 0; i < 30000; ++i) dots += "./";  // 60 KB
    for (int i = 0; i < 7500; ++i) up += "ctrl/../";
    const unsigned long limit = no_address_limit().empty() ? 32ul << 20 : 0;
    run_result r = b.run({"--quiet", dots + "ctrl", dots + "list.txt"}, in_dir("", {}, limit));
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 200);
    EXPECT_EQ(b.list(), b.unsorted());
    r = b.run({"--quiet", up + "ctrl", "list.txt"}, in_dir("", {}, limit));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out == plain_lines(expected::cannot_open(up + "ctrl\\FILE.CNF"))) << r.out.substr(0, 200);
}
#endif

#ifdef _WIN32
TEST(Run, AStoredWildcardMatchesNoFolder) {
    // The system's search takes < > and " for wildcards too: none of them
    // may make a stored path into a folder it does not name.
    host_tree t;
    fs::create_directories(t.dir / "dosc/PRIVATE");
    const std::vector<std::string> wild = {"M:\\P>IVATE\\", "M:\\PRIV<\\", "M:\\PRIVATE\"\\", "M:\\*\\", "M:\\PRIV?TE\\"};
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", wild);
    run_result r = t.run({"--host-paths", "--check", "--drive", "M=" + t.root + "\\dosc", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(crlf("Missing directories: 5 of 5\n")), std::string::npos) << r.out;
    for (const std::string& line : t.lines("\r\n")) EXPECT_EQ(line.find("PRIVATE\\"), std::string::npos) << line;
}

// A stored part is only ever a name that its folder holds, found as the
// system finds names: NUL.TXT and CON stay as stored (the system's own
// lookup takes them for devices), and "FILES." is FILES, as the system
// takes a name's trailing dots away.
TEST(Run, AStoredPartIsANameThatItsFolderHolds) {
    host_tree t;
    const std::string m = t.root + "\\dosc\\";
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", {"M:\\FILES\\NUL.TXT\\", "M:\\CON\\", "M:\\FILES.\\UPLOADS\\"});
    run_result r = t.run({"--host-paths", "--check", "--drive", "M=" + m, "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, crlf(expected::reading + "Missing: M:\\FILES\\NUL.TXT\\ (looked for " + m +
                          "Files\\NUL.TXT\\)\nMissing: M:\\CON\\ (looked for " + m +
                          "CON\\)\nMissing directories: 2 of 3\n"));
    EXPECT_EQ(t.lines("\r\n"),
              (std::vector<std::string>{m + "Files\\NUL.TXT\\", m + "CON\\", m + "Files\\Uploads\\"}));
}

// A DOS BBS stores its names in its code page: a byte above 127 is that
// code page's character (here Wine's OEM code page, 437, as in the US),
// found without regard to case, and never part of UTF-8.
TEST(Run, AStoredByteAbove127IsACharacterOfTheBbssCodePage) {
    host_tree t;
    const std::string m = t.root + "\\dosc\\";
    const std::string u = "\xC3\xBC", box = "\xE2\x94\x9C\xE2\x95\x9D";  // ü, and the 437 glyphs of its UTF-8
    fs::create_directories(utf8_path(t.dir / ("dosc/" + u)));
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", {"M:\\\x81\\", "M:\\\x9A\\", "M:\\" + u + "\\"});  // ü, Ü, then ü in UTF-8
    run_result r = t.run({"--host-paths", "--check", "--drive", "M=" + m, "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, crlf(expected::reading + "Missing: M:\\" + u + "\\ (looked for " + m + box +
                          "\\)\nMissing directories: 1 of 3\n"));
    EXPECT_EQ(t.lines("\r\n"), (std::vector<std::string>{m + u + "\\", m + u + "\\", m + box + "\\"}));
}

// Windows has drives of its own: an unmapped letter is that drive, and a
// mapping of the letter takes its place.
TEST(Run, AnUnmappedDriveIsTheSystemsOwnOnWindows) {
    host_tree t;
    const std::string own = dos_form(t.root) + "\\ABS\\";
    if (own.size() >= 64 || own[1] != ':') GTEST_SKIP() << "the temporary folder does not make a stored path: " << own;
    // Without a "\" after the colon, from the drive's root: never from the
    // folder the run is in, which is on that drive too.
    const std::string drive_relative = own.substr(0, 2) + own.substr(3);
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", {own, drive_relative});
    run_result r = t.run({"--check", "--host-paths", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, crlf(expected::reading + "Missing directories: 0 of 2\n"));
    EXPECT_EQ(t.lines("\r\n"), (std::vector<std::string>{t.root + "\\Abs\\", t.root + "\\Abs\\"}));
    write_cnf(t.dir / "bbs/ctrl/FILE.CNF", {own});

    r = t.run({"--check", "--host-paths", "--drive", own.substr(0, 1) + "=" + t.root + "\\dosc", "ctrl", "list.txt"});
    const std::string under = t.root + "\\dosc" + own.substr(2);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, crlf(expected::reading + "Missing: " + own + " (looked for " + under +
                          ")\nMissing directories: 1 of 1\n"));
    EXPECT_EQ(t.lines("\r\n"), std::vector<std::string>{under});
}
#endif

#ifdef _WIN32
// A run is often unattended: the system stops it at no error dialog (a
// drive without a disk, say), from its start.
TEST(Run, NoSystemErrorDialogStopsARunOnWindows) {
    run_options o;
    o.program = KIT_PROBE;
    run_result r = run_tool({"error_mode"}, o);
    ASSERT_EQ(r.status, 0);
    const unsigned long want = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
    EXPECT_EQ(std::stoul(r.out) & want, want) << r.out;
}
#endif

TEST(Run, CheckIsLeftOutWhenTheRunFails) {
    host_tree t;
    run_result r = t.run({"--check", "nowhere", "list.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf(expected::cannot_open("nowhere\\FILE.CNF")));
    EXPECT_FALSE(file_exists(t.dir / "bbs/list.txt"));
#ifndef _WIN32
    r = t.run({"--check", "ctrl", "\\dev\\full"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, crlf(expected::reading + expected::cannot_write("\\dev\\full")));
#endif
}

}  // namespace
