// Files of our DOS services layer: sharing, refused access, DOS paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dos/file.h"
#include "run_helpers.h"

namespace {

struct scratch {
    temp_dir t;
    std::string dir = t.path;
    std::string put(const std::string& name, const std::string& bytes) {
        std::string p = dir + "/" + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string get(const std::string& name) {
        std::ifstream f(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

constexpr int kReader = DOS_RDONLY | DOS_BINARY;
constexpr int kWriter = DOS_WRONLY | DOS_CREAT | DOS_TRUNC | DOS_BINARY;

bool writes(int access) { return (access & (DOS_WRONLY | DOS_RDWR)) != 0; }

// What a sharing mode keeps out: deny-all both reading and writing,
// deny-write the writing.
bool denied(int share, int access) {
    return share == DOS_DENYALL || (share == DOS_DENYWRITE && writes(access));
}

// The DOS rule: a second open of a file is let in when neither open's
// sharing mode keeps out the other's access.
bool shares(int access1, int share1, int access2, int share2) {
#ifndef _WIN32
    // flock(2) has a shared and an exclusive lock and nothing between: a
    // writer opened deny-none or deny-write takes the shared lock, and so
    // shares as a reader does. Only deny-all keeps anyone out.
    if ((writes(access1) && share1 != DOS_DENYALL) || (writes(access2) && share2 != DOS_DENYALL))
        return share1 != DOS_DENYALL && share2 != DOS_DENYALL;
#endif
    return !denied(share1, access2) && !denied(share2, access1);
}

TEST(DosFile, SecondOpenFollowsTheSharingRuleForEveryPair) {
    const int accesses[] = {DOS_RDONLY | DOS_BINARY, DOS_WRONLY | DOS_BINARY, DOS_RDWR | DOS_BINARY};
    const int modes[] = {DOS_DENYALL, DOS_DENYWRITE, DOS_DENYNONE};
    scratch s;
    std::string f = s.put("F.DAT", "contents");
    for (int access1 : accesses)
        for (int share1 : modes)
            for (int access2 : accesses)
                for (int share2 : modes) {
                    SCOPED_TRACE(testing::Message() << "access " << access1 << " share " << share1 << ", then access "
                                                    << access2 << " share " << share2);
                    int first = dos_open(f.c_str(), access1, share1);
                    ASSERT_GE(first, 0);
                    int second = dos_open(f.c_str(), access2, share2);
                    EXPECT_EQ(second >= 0, shares(access1, share1, access2, share2));
                    if (second >= 0) {
                        dos_close(second);
                    } else {
                        EXPECT_EQ(dos_last_error(), dos_err::access_refused);
                    }
                    dos_close(first);
                    // Once the first is closed, the second always gets in.
                    int again = dos_open(f.c_str(), access2, share2);
                    EXPECT_GE(again, 0);
                    dos_close(again);
                }
    EXPECT_EQ(s.get("F.DAT"), "contents");
}

TEST(DosFile, RefusedWriterLeavesTheFileAsItWas) {
    scratch s;
    std::string f = s.put("LIST", "keep me");
    int reader = dos_open(f.c_str(), kReader, DOS_DENYNONE);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(dos_open(f.c_str(), kWriter, DOS_DENYALL), -1);
    EXPECT_EQ(dos_last_error(), dos_err::access_refused);
    EXPECT_EQ(s.get("LIST"), "keep me");
    dos_close(reader);
    int writer = dos_open(f.c_str(), kWriter, DOS_DENYALL);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(s.get("LIST"), "");  // cut once the open holds
    dos_close(writer);
}

TEST(DosFile, FileWithoutWriteBitsIsReadOnlyEvenForRoot) {
    scratch s;
    std::string f = s.put("RO", "read only");
    make_read_only(f);
    EXPECT_EQ(dos_open(f.c_str(), kWriter, DOS_DENYALL), -1);
    EXPECT_EQ(dos_last_error(), dos_err::access_refused);
    EXPECT_EQ(dos_open(f.c_str(), DOS_RDWR, DOS_DENYALL), -1);
    EXPECT_EQ(s.get("RO"), "read only");
    int reader = dos_open(f.c_str(), kReader, DOS_DENYWRITE);
    EXPECT_GE(reader, 0);
    dos_close(reader);
}

TEST(DosFile, FailuresOtherThanRefusedAccessAreToldApart) {
    scratch s;
    EXPECT_EQ(dos_open((s.dir + "/missing").c_str(), kReader, DOS_DENYNONE), -1);
    EXPECT_EQ(dos_last_error(), dos_err::not_found);
    EXPECT_EQ(dos_open((s.dir + "/nodir/x").c_str(), kWriter, DOS_DENYALL), -1);
    EXPECT_EQ(dos_last_error(), dos_err::not_found);
    // A directory is no file, as on DOS: access denied.
    EXPECT_EQ(dos_open(s.dir.c_str(), kReader, DOS_DENYNONE), -1);
    EXPECT_EQ(dos_last_error(), dos_err::access_refused);
}

#ifndef _WIN32
TEST(DosFile, DevicesOpenWithoutLockOrTruncation) {
    int a = dos_open("\\dev\\null", kWriter, DOS_DENYALL);
    int b = dos_open("\\dev\\null", kWriter, DOS_DENYALL);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    dos_close(a);
    dos_close(b);
    int full = dos_open("\\dev\\full", kWriter, DOS_DENYALL);
    ASSERT_GE(full, 0);
    EXPECT_EQ(dos_write(full, "x", 1), -1);
    dos_close(full);
}
#endif

TEST(DosFile, DosPathsMatchEachComponentWithoutRegardToCase) {
    scratch s;
    std::filesystem::create_directories(s.dir + "/Sbbs/ctrl");
    s.put("Sbbs/ctrl/file.cnf", "found");
    std::string root = s.dir;
    for (char& c : root)
        if (c == '/') c = '\\';
    for (std::string p : {"\\SBBS\\CTRL\\FILE.CNF", "\\sbbs\\Ctrl\\File.Cnf", "\\Sbbs\\ctrl\\file.cnf",
                          "\\SBBS\\\\CTRL\\.\\FILE.CNF", "\\SBBS/CTRL/FILE.CNF"}) {
        int h = dos_open((root + p).c_str(), kReader, DOS_DENYNONE);
        ASSERT_GE(h, 0) << p;
        char buf[8] = {};
        EXPECT_EQ(dos_read(h, buf, sizeof buf), 5);
        EXPECT_EQ(std::string(buf), "found");
        dos_close(h);
    }
    // A created file takes the name as typed, in the folder found.
    int h = dos_open((root + "\\SBBS\\CTRL\\New.Lst").c_str(), kWriter, DOS_DENYALL);
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_TRUE(std::filesystem::exists(s.dir + "/Sbbs/ctrl/New.Lst"));
}

TEST(DosFile, TextModeWritesCrLfAndAppendWritesAtTheEnd) {
    scratch s;
    std::string f = s.dir + "/T";
    int h = dos_open(f.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TEXT, DOS_DENYALL);
    EXPECT_EQ(dos_write(h, "a\nb\r\n", 5), 5);
    dos_close(h);
    h = dos_open(f.c_str(), DOS_WRONLY | DOS_APPEND | DOS_BINARY, DOS_DENYALL);
    dos_write(h, "c\n", 2);
    dos_close(h);
    EXPECT_EQ(s.get("T"), "a\r\nb\r\r\nc\n");
}

TEST(DosFile, SeekAndShortReads) {
    scratch s;
    std::string f = s.put("S", "0123456789");
    int h = dos_open(f.c_str(), kReader, DOS_DENYNONE);
    char buf[8] = {};
    EXPECT_EQ(dos_seek(h, 4, DOS_SEEK_SET), 4);
    EXPECT_EQ(dos_seek(h, 2, DOS_SEEK_CUR), 6);
    EXPECT_EQ(dos_read(h, buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(dos_seek(h, 1000, DOS_SEEK_CUR), 1010);
    EXPECT_EQ(dos_read(h, buf, 8), 0);
    dos_close(h);
}

}  // namespace
