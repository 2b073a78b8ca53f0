// Which areas go into the list: --exclude and --open-only, end to end, with
// the sort, --check and --host-paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cnf_writer.h"
#include "expected.h"
#include "run_helpers.h"

namespace {

namespace fs = std::filesystem;

struct area {
    std::string path, code, ar, dl_ar;
};

// A sysop's area with an access requirement, another that only its path
// names (in lower case), one with a download requirement, and open ones;
// the last one's code fills its 9 bytes, with no NUL.
const std::vector<area> kAreas = {
    {"C:\\SBBS\\FILES\\UPLOADS\\", "UPLOADS", "", ""},
    {"C:\\SBBS\\FILES\\SYSOP\\", "SYSOP", "LEVEL 90", ""},
    {"c:\\sbbs\\files\\sysop2\\", "PRIV", "", ""},
    {"D:\\GAMES\\", "games", "", "LEVEL 20"},
    {"D:\\DOS\\", "DOSUTIL", "", ""},
    {"E:\\FULL\\", "FULLCODE9", "", ""},
};

// A BBS whose FILE.CNF holds these areas, in this order.
struct areas_bbs {
    temp_dir dir;
    explicit areas_bbs(const std::vector<area>& areas = kAreas) {
        cnf::layout l;
        l.counts = {1, 0, 2, 0, 1, 0, 1, 2, 0, 1};
        for (const area& a : areas) {
            std::string rec = cnf::dir_record(a.path, 1, "Area");
            rec = cnf::with_text(rec, cnf::kCode, a.code);
            rec = cnf::with_text(rec, cnf::kAr, a.ar);
            l.dirs.push_back(cnf::with_text(rec, cnf::kDlAr, a.dl_ar));
        }
        fs::create_directories(dir / "ctrl");
        dir.put("ctrl/FILE.CNF", cnf::build(l));
    }
    run_result run(const std::vector<std::string>& args) const { return run_tool(args, in_dir(dir.path)); }
    std::string list() const { return dir.get("list.txt"); }
};

const char* const kExcluded = " (excluded)";
const char* const kRestricted = " (restricted on the BBS)";

// The lines that say which of kAreas are left out, and why.
std::string left_out(const std::vector<std::pair<int, const char*>>& which) {
    std::string lines;
    for (const auto& [i, why] : which) lines += "Left out of the list: " + kAreas[i].path + why + "\n";
    return lines;
}

std::string list_of_areas(const std::vector<int>& which) {
    std::vector<std::string> paths;
    for (int i : which) paths.push_back(kAreas[i].path);
    return list_of(paths);
}

TEST(Areas, ExcludeAndOpenOnlyLeaveOutTheirAreasAndSayWhy) {
    struct row {
        std::vector<std::string> options;  // after the paths
        std::vector<std::pair<int, const char*>> left;
        std::vector<int> listed;
    };
    for (const row& c : std::vector<row>{
             // Without them, every area, as ever.
             {{}, {}, {0, 1, 2, 3, 4, 5}},
             // A pattern fits a whole stored path, in any case.
             {{"--exclude", "C:\\SBBS\\FILES\\SYSOP*"}, {{1, kExcluded}, {2, kExcluded}}, {0, 3, 4, 5}},
             {{"--exclude=c:\\sbbs\\files\\sysop\\"}, {{1, kExcluded}}, {0, 2, 3, 4, 5}},
             {{"--exclude", "?:\\*S\\"}, {{0, kExcluded}, {3, kExcluded}, {4, kExcluded}}, {1, 2, 5}},
             {{"--exclude", "D:\\DOS"}, {}, {0, 1, 2, 3, 4, 5}},
             // A code is matched whole, in any case, all of its 9 bytes too.
             {{"--exclude", "GAMES"}, {{3, kExcluded}}, {0, 1, 2, 4, 5}},
             {{"--exclude", "DOS*"}, {}, {0, 1, 2, 3, 4, 5}},
             {{"--exclude", "FULLCODE"}, {}, {0, 1, 2, 3, 4, 5}},
             {{"--exclude", "fullcode9"}, {{5, kExcluded}}, {0, 1, 2, 3, 4}},
             // An access or a download requirement.
             {{"--open-only"}, {{1, kRestricted}, {3, kRestricted}}, {0, 2, 4, 5}},
             // Both: an area both excluded and restricted is excluded.
             {{"--open-only", "--exclude", "SYSOP"}, {{1, kExcluded}, {3, kRestricted}}, {0, 2, 4, 5}},
             {{"--exclude", "PRIV", "--open-only", "--exclude=uploads"},
              {{0, kExcluded}, {1, kRestricted}, {2, kExcluded}, {3, kRestricted}},
              {4, 5}},
             // Sorted: the list in path order, the areas left out in FILE.CNF order.
             {{"/S", "--open-only", "--exclude", "UPLOADS"},
              {{0, kExcluded}, {1, kRestricted}, {3, kRestricted}},
              {2, 4, 5}},
             {{"--exclude", "E:\\*", "-s", "--exclude", "PRIV"}, {{2, kExcluded}, {5, kExcluded}}, {1, 0, 4, 3}},
             // None left: the header alone, as of a FILE.CNF without directories.
             {{"--exclude", "*", "/S"},
              {{0, kExcluded}, {1, kExcluded}, {2, kExcluded}, {3, kExcluded}, {4, kExcluded}, {5, kExcluded}},
              {}},
         }) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        areas_bbs b;
        std::vector<std::string> args = {"--quiet", "ctrl", "list.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        run_result r = b.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, plain_lines(left_out(c.left)));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(b.list(), list_of_areas(c.listed));
    }
}

TEST(Areas, TheLinesComeAfterTheReadingAndTheScreenIsAsEver) {
    areas_bbs b;
    run_result r = b.run({"/S", "--open-only", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, crlf(expected::reading + left_out({{1, kRestricted}, {3, kRestricted}})));
    EXPECT_EQ(r.err, expected::banner + expected::sorting + "Writing to output file (LIST.TXT)...\r\n\rDone.\r\n");
    EXPECT_EQ(b.list(), list_of_areas({2, 0, 4, 5}));
}

TEST(Areas, AnExcludeWithoutItsPatternIsABadCommandLine) {
    const std::string bad = "\aNo pattern after --exclude: give it as --exclude PATTERN\n" + expected::usage;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"ctrl", "list.txt", "--exclude"},
             {"--exclude=", "ctrl", "list.txt"},
             {"--exclude", "", "ctrl", "list.txt"},
         }) {
        SCOPED_TRACE(testing::PrintToString(args));
        areas_bbs b;
        run_result r = b.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, crlf(bad));
        EXPECT_EQ(r.err, expected::banner);
        EXPECT_FALSE(file_exists(b.dir / "list.txt"));
    }
    // After "--" it is a path like any other.
    areas_bbs b;
    run_result r = b.run({"--quiet", "--", "ctrl", "--exclude"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(b.dir.get("--exclude"), list_of_areas({0, 1, 2, 3, 4, 5}));
}

TEST(Areas, ControlBytesOfAPathLeftOutAreShownEscaped) {
    areas_bbs b({{"C:\\SYS\x1B[2J\\", "SYSOP", "", ""}, {"C:\\UP\\", "UP", "", "\x01"}});
    run_result r = b.run({"--quiet", "--open-only", "--exclude", "SYSOP", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, plain_lines("Left out of the list: C:\\SYS\\x1B[2J\\ (excluded)\n"
                                 "Left out of the list: C:\\UP\\ (restricted on the BBS)\n"));
    EXPECT_EQ(b.list(), expected::list_header);
}

// A DOS BBS stores "ü" as 0x81, its code page's letter. Typed on Windows,
// whose command line cannot carry that byte, the letter fits it; on Linux
// the byte itself does; "?" and "*" fit it on both.
TEST(Areas, APatternFitsAStoredByteAbove127AsThisHostSpellsIt) {
#ifdef _WIN32
    const std::string letter = "C:\\\xC3\xBC" "BER\\";
#else
    const std::string letter = "C:\\\x81" "BER\\";
#endif
    for (const std::string& pattern : {letter, std::string("C:\\?BER\\"), std::string("c:\\*ber\\")}) {
        SCOPED_TRACE(pattern);
        areas_bbs b({{"C:\\\x81" "BER\\", "UBER", "", ""}, {"C:\\PUB\\", "PUB", "", ""}});
        run_result r = b.run({"--quiet", "--exclude", pattern, "ctrl", "list.txt"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(" (excluded)"), std::string::npos) << r.out;
        EXPECT_EQ(b.list(), list_of({"C:\\PUB\\"}));
    }
}

// --check and --host-paths go through the list's areas only: the
// restricted areas, whose folders are missing here, are neither checked
// nor written.
TEST(Areas, CheckAndHostPathsSeeOnlyTheListedAreas) {
    areas_bbs b;
    for (const char* d : {"dosc/SBBS/FILES/UPLOADS", "dosc/SBBS/FILES/SYSOP2", "dosd/DOS", "dose/FULL"})
        fs::create_directories(b.dir / d);
    const std::string root = host_form(b.dir.path);
    const std::vector<std::string> drives = {"--drive", "C=" + root + host_form("/dosc"),
                                             "--drive", "D=" + root + host_form("/dosd"),
                                             "--drive", "E=" + root + host_form("/dose")};
    auto with_drives = [&](std::vector<std::string> args) {
        args.insert(args.begin(), drives.begin(), drives.end());
        return b.run(args);
    };
    const std::string restricted = left_out({{1, kRestricted}, {3, kRestricted}});

    run_result r = with_drives({"--quiet", "--check", "--open-only", "/S", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, plain_lines(restricted + "Missing directories: 0 of 4\n"));
    EXPECT_EQ(b.list(), list_of_areas({2, 0, 4, 5}));
    // Without --open-only both are missing.
    r = with_drives({"--quiet", "--check", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(plain_lines("Missing directories: 2 of 6\n")), std::string::npos) << r.out;

    r = with_drives({"--quiet", "--host-paths", "--open-only", "/S", "--exclude", "E:\\*", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, plain_lines(left_out({{1, kRestricted}, {3, kRestricted}, {5, kExcluded}})));
#ifdef _WIN32
    const std::string end = "\r\n";
#else
    const std::string end = "\n";
#endif
    EXPECT_EQ(b.list(), expected::host_list_header + root + host_form("/dosc/SBBS/FILES/SYSOP2/") + end + root +
                            host_form("/dosc/SBBS/FILES/UPLOADS/") + end + root + host_form("/dosd/DOS/") + end);
}

}  // namespace
