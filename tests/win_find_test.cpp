// fexist and flength on Windows, where the file system has the DOS
// attributes of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dos/find.h"
#include "kit/kit.h"
#include "run_helpers.h"

namespace {

struct tree {
    temp_dir t;
    void put(const std::string& name, std::size_t size, DWORD attributes = 0) {
        std::ofstream(t / name, std::ios::binary) << std::string(size, 'x');
        if (attributes) SetFileAttributesA((t / name).c_str(), attributes);
    }
    std::string at(const std::string& name) const { return dos_form(t / name); }
};

TEST(FileTestsWindows, OrdinaryFilesOnlyExist) {
    tree d;
    d.put("file.dat", 1234);
    d.put("empty", 0);
    d.put("readonly.txt", 9, FILE_ATTRIBUTE_READONLY);
    d.put("hidden.txt", 5, FILE_ATTRIBUTE_HIDDEN);
    d.put("system.sys", 6, FILE_ATTRIBUTE_SYSTEM);
    std::filesystem::create_directory(d.t / "folder");
    struct row {
        std::string name;
        std::int32_t length;
    };
    for (const row& r : std::vector<row>{{"file.dat", 1234},
                                         {"FILE.DAT", 1234},
                                         {"empty", 0},
                                         {"readonly.txt", 9},
                                         {"hidden.txt", -1},
                                         {"system.sys", -1},
                                         {"folder", -1},
                                         {"missing", -1},
                                         {"nofolder\\file.dat", -1}}) {
        EXPECT_EQ(fexist(d.at(r.name).c_str()), r.length >= 0) << r.name;
        EXPECT_EQ(flength(d.at(r.name).c_str()), r.length) << r.name;
    }
    ffblk f;
    ASSERT_EQ(findfirst(d.at("hidden.txt").c_str(), &f, FA_HIDDEN), 0);
    EXPECT_EQ(f.ff_attrib & FA_HIDDEN, FA_HIDDEN);
}

TEST(FileTestsWindows, WildcardsAndAFolderOfFolders) {
    tree d;
    std::filesystem::create_directory(d.t / "one");
    std::filesystem::create_directory(d.t / "two.dir");
    EXPECT_FALSE(fexist(d.at("*.*").c_str()));
    d.put("a1.zip", 10);
    d.put("b22.zip", 20);
    EXPECT_TRUE(fexist(d.at("*.*").c_str()));
    EXPECT_TRUE(fexist(d.at("?1.ZIP").c_str()));
    EXPECT_FALSE(fexist(d.at("*.arj").c_str()));
    std::int32_t size = flength(d.at("*.zip").c_str());
    EXPECT_TRUE(size == 10 || size == 20) << size;
}

}  // namespace
