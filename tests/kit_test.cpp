// The kit's shared open and path joining.
#include <gtest/gtest.h>

#include <filesystem>

#include "dos/file.h"
#include "expected.h"
#include "kit/kit.h"
#include "run_helpers.h"

namespace {

TEST(AddBackslash, EndsADirectoryForAFileName) {
    struct row {
        std::string in, out;
    };
    for (const row& r : std::vector<row>{
             {"C:\\SBBS\\CTRL", "C:\\SBBS\\CTRL\\"},
             {"C:\\SBBS\\CTRL\\", "C:\\SBBS\\CTRL\\"},
             {"C:", "C:"},
             {"ctrl/", "ctrl/\\"},
             {"x", "x\\"},
             {"", ""},
         }) {
        std::string s = r.in;
        add_backslash(s);
        EXPECT_EQ(s, r.out) << r.in;
    }
}

const std::string kDenied = crlf(expected::nopen_denied);

TEST(Nopen, RefusedOnEveryAttemptSaysSoAndFails) {
    temp_dir f;
    std::string ro = f.put("RO", "x");
    make_read_only(ro);
    output_capture cap(1);
    EXPECT_EQ(nopen(ro.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TRUNC), -1);
    EXPECT_EQ(cap.take(), kDenied);
}

TEST(Nopen, OtherFailuresEndAtOnceWithoutALine) {
    temp_dir f;
    output_capture cap(1);
    EXPECT_EQ(nopen((f / "missing/x").c_str(), DOS_WRONLY | DOS_CREAT), -1);
    EXPECT_EQ(nopen((f / "missing").c_str(), DOS_RDONLY), -1);
    EXPECT_EQ(cap.take(), "");
}

TEST(Nopen, ReadOnlyAloneOpensDenyWriteAnythingElseDenyAll) {
    temp_dir f;
    std::string p = f.put("F", "data");
    output_capture cap(1);

    int reader = nopen(p.c_str(), DOS_RDONLY);
    ASSERT_GE(reader, 0);
    int other_reader = dos_open(p.c_str(), DOS_RDONLY, DOS_DENYNONE);
    EXPECT_GE(other_reader, 0);  // deny-write lets readers in
    EXPECT_EQ(nopen(p.c_str(), DOS_WRONLY), -1);  // and keeps writers out
    dos_close(other_reader);
    dos_close(reader);

    int held = nopen(p.c_str(), DOS_RDONLY | DOS_CREAT);
    ASSERT_GE(held, 0);
    EXPECT_EQ(dos_open(p.c_str(), DOS_RDONLY, DOS_DENYNONE), -1);  // deny-all
    dos_close(held);
    EXPECT_EQ(cap.take(), kDenied);
}

TEST(Nopen, CreatesAndEmptiesWithWriteCreateTruncate) {
    temp_dir f;
    std::string p = f.put("LIST", "old contents");
    int h = nopen(p.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TRUNC);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_commit(h), 0);  // a new file that replaces the old takes its name here
    EXPECT_EQ(std::filesystem::file_size(p), 0u);
    dos_close(h);
    std::string fresh = f / "NEW";
    h = nopen(fresh.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TRUNC);
    ASSERT_GE(h, 0);
    dos_close(h);
    auto perms = std::filesystem::status(fresh).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);  // created writable
}

}  // namespace
