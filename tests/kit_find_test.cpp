// fexist and flength on a real tree, through the layer's directory search.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "dos/find.h"
#include "kit/kit.h"
#include "run_helpers.h"

namespace fs = std::filesystem;

namespace {

// A file of `size` bytes.
std::string put(const temp_dir& d, const std::string& name, std::size_t size) {
    return d.put(name, std::string(size, 'x'));
}

TEST(FileTests, OrdinaryFilesOnlyExist) {
    temp_dir d;
    put(d, "file.dat", 1234);
    put(d, "empty", 0);
    put(d, "readonly.txt", 9);
    make_read_only(d / "readonly.txt");
    put(d, ".hidden", 5);
    fs::create_directory(d / "folder");
    mkfifo((d / "fifo").c_str(), 0644);
    fs::create_symlink(d / "file.dat", d / "link");
    fs::create_symlink(d / "folder", d / "dirlink");
    fs::create_symlink(d / "gone", d / "dangling");
    struct row {
        std::string name;
        std::int32_t length;  // -1: does not exist as an ordinary file
    };
    for (const row& r : std::vector<row>{
             {"file.dat", 1234},
             {"FILE.DAT", 1234},  // found without regard to case
             {"empty", 0},
             {"readonly.txt", 9},
             {".hidden", -1},
             {"folder", -1},
             {"fifo", -1},
             {"link", 1234},
             {"dirlink", -1},
             {"dangling", -1},
             {"missing", -1},
             {"nofolder\\file.dat", -1},
             {"file.dat\\x", -1},
         }) {
        EXPECT_EQ(fexist(d.dos(r.name).c_str()), r.length >= 0) << r.name;
        EXPECT_EQ(flength(d.dos(r.name).c_str()), r.length) << r.name;
    }
}

TEST(FileTests, WildcardsMatchTheLastComponentWithoutRegardToCase) {
    temp_dir d;
    put(d, "a1.zip", 10);
    put(d, "B22.ZIP", 20);
    put(d, "readme", 30);
    put(d, ".dot.zip", 40);
    fs::create_directory(d / "c.zip");
    struct row {
        std::string pattern;
        bool found;
    };
    for (const row& r : std::vector<row>{
             {"*.*", true},
             {"*.zip", true},
             {"?1.ZIP", true},
             {"B??.zip", true},
             {"???.zip", true},
             {"????.zip", false},
             {"readme.*", true},  // DOS: ".*" also finds a name with no extension
             {"read*", true},
             {"*.arj", false},
             {"c.z?p", false},  // a folder only
             {"*.dot.zip", false},  // hidden only
         }) {
        EXPECT_EQ(fexist(d.dos(r.pattern).c_str()), r.found) << r.pattern;
    }
    // Several matches: the size is that of the first in the folder's own order.
    std::int32_t first = -1;
    for (const auto& e : fs::directory_iterator(d.path)) {
        std::string n = e.path().filename().string();
        if (n.size() > 4 && n[0] != '.' && e.is_regular_file() && (n.ends_with(".zip") || n.ends_with(".ZIP"))) {
            first = static_cast<std::int32_t>(e.file_size());
            break;
        }
    }
    EXPECT_EQ(flength(d.dos("*.zip").c_str()), first);
}

TEST(FileTests, FolderOfFoldersHasNoFiles) {
    temp_dir d;
    fs::create_directory(d / "one");
    fs::create_directory(d / "two.dir");
    EXPECT_FALSE(fexist(d.dos("*.*").c_str()));
    EXPECT_EQ(flength(d.dos("*.*").c_str()), -1);
    EXPECT_FALSE(fexist(d.dos("").c_str()));
}

TEST(FileTests, FileHeldDenyAllByAnotherProcessIsStillFound) {
    temp_dir d;
    put(d, "held.lst", 77);
    int holder = hold_with_flock(d / "held.lst", "-x");
    EXPECT_TRUE(fexist(d.dos("held.lst").c_str()));
    EXPECT_EQ(flength(d.dos("HELD.*").c_str()), 77);
    stop(holder);
}

TEST(FileTests, SizesOf2GiBAndMoreAreReportedAsTheLargestSigned32BitValue) {
    temp_dir d;
    for (auto [size, want] : {std::pair<off_t, std::int32_t>{2147483647, 2147483647},
                              {2147483648, 2147483647}, {5000000000, 2147483647}}) {
        std::string p = d.put("big", "");
        ASSERT_EQ(truncate(p.c_str(), size), 0);  // sparse: no disk used
        EXPECT_EQ(flength(d.dos("big").c_str()), want) << size;
    }
}

TEST(FindFirst, RecordHoldsTheDosDateTimeAttributesAndName) {
    temp_dir d;
    put(d, "Stamp.Dat", 3);
    make_read_only(d / "Stamp.Dat");
    setenv("TZ", "UTC", 1);
    tzset();
    // 2024-02-29 13:45:58 UTC
    timeval tv[2] = {{1709214358, 0}, {1709214358, 0}};
    ASSERT_EQ(utimes((d / "Stamp.Dat").c_str(), tv), 0);
    ffblk f;
    ASSERT_EQ(findfirst(d.dos("stamp.dat").c_str(), &f, 0), 0);
    EXPECT_STREQ(f.ff_name, "Stamp.Dat");
    EXPECT_EQ(f.ff_fsize, 3);
    EXPECT_EQ(f.ff_attrib, FA_RDONLY | FA_ARCH);
    EXPECT_EQ(f.ff_fdate, ((2024 - 1980) << 9) | (2 << 5) | 29);
    EXPECT_EQ(f.ff_ftime, (13 << 11) | (45 << 5) | (58 / 2));
    // The mask admits what it names.
    fs::create_directory(d / "Sub");
    EXPECT_EQ(findfirst(d.dos("sub").c_str(), &f, 0), -1);
    ASSERT_EQ(findfirst(d.dos("sub").c_str(), &f, FA_DIREC), 0);
    EXPECT_EQ(f.ff_attrib & FA_DIREC, FA_DIREC);
}

}  // namespace
