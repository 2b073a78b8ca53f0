// fexist and flength on Windows, where the file system has the DOS
// attributes of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "dos/find.h"
#include "kit/kit.h"
#include "run_helpers.h"

namespace {

// A file of `size` bytes, with these attributes.
void put(const temp_dir& d, const std::string& name, std::size_t size, DWORD attributes = 0) {
    std::string p = d.put(name, std::string(size, 'x'));
    if (attributes) SetFileAttributesA(p.c_str(), attributes);
}

TEST(FileTestsWindows, OrdinaryFilesOnlyExist) {
    temp_dir d;
    put(d, "file.dat", 1234);
    put(d, "empty", 0);
    put(d, "readonly.txt", 9, FILE_ATTRIBUTE_READONLY);
    put(d, "hidden.txt", 5, FILE_ATTRIBUTE_HIDDEN);
    put(d, "system.sys", 6, FILE_ATTRIBUTE_SYSTEM);
    std::filesystem::create_directory(d / "folder");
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
        EXPECT_EQ(fexist(d.dos(r.name).c_str()), r.length >= 0) << r.name;
        EXPECT_EQ(flength(d.dos(r.name).c_str()), r.length) << r.name;
    }
    ffblk f;
    ASSERT_EQ(findfirst(d.dos("hidden.txt").c_str(), &f, FA_HIDDEN), 0);
    EXPECT_EQ(f.ff_attrib & FA_HIDDEN, FA_HIDDEN);
}

TEST(FileTestsWindows, WildcardsAndAFolderOfFolders) {
    temp_dir d;
    std::filesystem::create_directory(d / "one");
    std::filesystem::create_directory(d / "two.dir");
    EXPECT_FALSE(fexist(d.dos("*.*").c_str()));
    put(d, "a1.zip", 10);
    put(d, "b22.zip", 20);
    EXPECT_TRUE(fexist(d.dos("*.*").c_str()));
    EXPECT_TRUE(fexist(d.dos("?1.ZIP").c_str()));
    EXPECT_FALSE(fexist(d.dos("*.arj").c_str()));
    std::int32_t size = flength(d.dos("*.zip").c_str());
    EXPECT_TRUE(size == 10 || size == 20) << size;
}

}  // namespace
