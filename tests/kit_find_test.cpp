// fexist and flength on a real tree, through the layer's directory search.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dos/find.h"
#include "kit/kit.h"
#include "run_helpers.h"

namespace fs = std::filesystem;

namespace {

struct tree {
    temp_dir t;
    std::string dos;  // the folder as a DOS path
    tree() {
        dos = t.path;
        for (char& c : dos)
            if (c == '/') c = '\\';
    }
    void put(const std::string& name, std::size_t size) {
        std::ofstream(t / name, std::ios::binary) << std::string(size, 'x');
    }
    std::string at(const std::string& name) const { return dos + "\\" + name; }
};

TEST(FileTests, OrdinaryFilesOnlyExist) {
    tree d;
    d.put("file.dat", 1234);
    d.put("empty", 0);
    d.put("readonly.txt", 9);
    make_read_only(d.t / "readonly.txt");
    d.put(".hidden", 5);
    fs::create_directory(d.t / "folder");
    mkfifo((d.t / "fifo").c_str(), 0644);
    fs::create_symlink(d.t / "file.dat", d.t / "link");
    fs::create_symlink(d.t / "folder", d.t / "dirlink");
    fs::create_symlink(d.t / "gone", d.t / "dangling");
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
        EXPECT_EQ(fexist(d.at(r.name).c_str()), r.length >= 0) << r.name;
        EXPECT_EQ(flength(d.at(r.name).c_str()), r.length) << r.name;
    }
}

TEST(FileTests, WildcardsMatchTheLastComponentWithoutRegardToCase) {
    tree d;
    d.put("a1.zip", 10);
    d.put("B22.ZIP", 20);
    d.put("readme", 30);
    d.put(".dot.zip", 40);
    fs::create_directory(d.t / "c.zip");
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
        EXPECT_EQ(fexist(d.at(r.pattern).c_str()), r.found) << r.pattern;
    }
    // Several matches: the size is that of the first in the folder's own order.
    std::int32_t first = -1;
    for (const auto& e : fs::directory_iterator(d.t.path)) {
        std::string n = e.path().filename().string();
        if (n.size() > 4 && n[0] != '.' && e.is_regular_file() && (n.ends_with(".zip") || n.ends_with(".ZIP"))) {
            first = static_cast<std::int32_t>(e.file_size());
            break;
        }
    }
    EXPECT_EQ(flength(d.at("*.zip").c_str()), first);
}

TEST(FileTests, FolderOfFoldersHasNoFiles) {
    tree d;
    fs::create_directory(d.t / "one");
    fs::create_directory(d.t / "two.dir");
    EXPECT_FALSE(fexist(d.at("*.*").c_str()));
    EXPECT_EQ(flength(d.at("*.*").c_str()), -1);
    EXPECT_FALSE(fexist((d.dos + "\\").c_str()));
}

TEST(FileTests, FileHeldDenyAllByAnotherProcessIsStillFound) {
    tree d;
    d.put("held.lst", 77);
    std::string ready = d.t / "ready";
    int holder = spawn({"flock", "-x", d.t / "held.lst", "sh", "-c", "touch '" + ready + "'; exec sleep 30"});
    while (!file_exists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(fexist(d.at("held.lst").c_str()));
    EXPECT_EQ(flength(d.at("HELD.*").c_str()), 77);
    stop(holder);
}

TEST(FileTests, SizesOf2GiBAndMoreAreReportedAsTheLargestSigned32BitValue) {
    tree d;
    for (auto [size, want] : {std::pair<off_t, std::int32_t>{2147483647, 2147483647},
                              {2147483648, 2147483647}, {5000000000, 2147483647}}) {
        std::string p = d.t / "big";
        std::ofstream(p).close();
        ASSERT_EQ(truncate(p.c_str(), size), 0);  // sparse: no disk used
        EXPECT_EQ(flength(d.at("big").c_str()), want) << size;
    }
}

TEST(FindFirst, RecordHoldsTheDosDateTimeAttributesAndName) {
    tree d;
    d.put("Stamp.Dat", 3);
    make_read_only(d.t / "Stamp.Dat");
    setenv("TZ", "UTC", 1);
    tzset();
    // 2024-02-29 13:45:58 UTC
    timeval tv[2] = {{1709214358, 0}, {1709214358, 0}};
    ASSERT_EQ(utimes((d.t / "Stamp.Dat").c_str(), tv), 0);
    ffblk f;
    ASSERT_EQ(findfirst(d.at("stamp.dat").c_str(), &f, 0), 0);
    EXPECT_STREQ(f.ff_name, "Stamp.Dat");
    EXPECT_EQ(f.ff_fsize, 3);
    EXPECT_EQ(f.ff_attrib, FA_RDONLY | FA_ARCH);
    EXPECT_EQ(f.ff_fdate, ((2024 - 1980) << 9) | (2 << 5) | 29);
    EXPECT_EQ(f.ff_ftime, (13 << 11) | (45 << 5) | (58 / 2));
    // The mask admits what it names.
    fs::create_directory(d.t / "Sub");
    EXPECT_EQ(findfirst(d.at("sub").c_str(), &f, 0), -1);
    ASSERT_EQ(findfirst(d.at("sub").c_str(), &f, FA_DIREC), 0);
    EXPECT_EQ(f.ff_attrib & FA_DIREC, FA_DIREC);
}

}  // namespace
