// Files of our DOS services layer: sharing, refused access, DOS paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "dos/file.h"
#include "dos/host.h"
#include "run_helpers.h"

namespace {

// Standard output (1) or error (2) of this process appends to `path`, as
// a shell's `>>` makes it, sharing the file with every other open, until
// the end of the scope.
struct appending_std {
#ifdef _WIN32
    appending_std(int which, const std::string& path)
        : std_(which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), before_(GetStdHandle(std_)) {
        HANDLE f = CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        SetStdHandle(std_, f);
    }
    ~appending_std() {
        CloseHandle(GetStdHandle(std_));
        SetStdHandle(std_, before_);
    }
    DWORD std_;
    HANDLE before_;
#else
    appending_std(int which, const std::string& path) : fd_(which), before_(dup(which)) {
        int f = open(path.c_str(), O_WRONLY | O_APPEND);
        dup2(f, which);
        close(f);
    }
    ~appending_std() {
        dup2(before_, fd_);
        close(before_);
    }
    int fd_, before_;
#endif
    appending_std(const appending_std&) = delete;
    appending_std& operator=(const appending_std&) = delete;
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
    temp_dir s;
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
    temp_dir s;
    std::string f = s.put("LIST", "keep me");
    int reader = dos_open(f.c_str(), kReader, DOS_DENYNONE);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(dos_open(f.c_str(), kWriter, DOS_DENYALL), -1);
    EXPECT_EQ(dos_last_error(), dos_err::access_refused);
    EXPECT_EQ(s.get("LIST"), "keep me");
    dos_close(reader);
    int writer = dos_open(f.c_str(), kWriter, DOS_DENYALL);
    ASSERT_GE(writer, 0);
    // Where the host writes a new file to take the name, the old keeps its
    // bytes for its readers until then; else it is cut once the open holds.
    EXPECT_EQ(s.get("LIST"), dos_host_replaces ? "keep me" : "");
    EXPECT_EQ(dos_cut_to_zero(writer), 0);
    EXPECT_EQ(s.get("LIST"), "");
    dos_close(writer);
}

TEST(DosFile, TheFileThatStandardOutputOrErrorWritesIsNotWrittenInPlace) {
    // A log of `>>` named as the list: refused as a held file is, whatever
    // the sharing mode, and left as it was; appending to it is no harm.
    temp_dir s;
    std::string log = s.put("LOG", "earlier lines\n");
    for (int which : {1, 2}) {
        int denied[2], refused = 0, appender;
        {
            appending_std redirected(which, log);
            denied[0] = dos_open(log.c_str(), kWriter, DOS_DENYALL);
            refused += dos_last_error() == dos_err::access_refused;
            denied[1] = dos_open(log.c_str(), DOS_WRONLY | DOS_BINARY, DOS_DENYNONE);
            refused += dos_last_error() == dos_err::access_refused;
            appender = dos_open(log.c_str(), DOS_WRONLY | DOS_APPEND | DOS_BINARY, DOS_DENYNONE);
            if (appender >= 0) dos_close(appender);
        }
        SCOPED_TRACE(which);
        EXPECT_EQ(denied[0], -1);
        EXPECT_EQ(denied[1], -1);
        EXPECT_EQ(refused, 2);
        EXPECT_GE(appender, 0);
        EXPECT_EQ(s.get("LOG"), "earlier lines\n");
    }
    int other = dos_open(log.c_str(), kWriter, DOS_DENYALL);  // once it is no longer theirs
    EXPECT_GE(other, 0);
    dos_close(other);
}

TEST(DosFile, FileWithoutWriteBitsIsReadOnlyEvenForRoot) {
    temp_dir s;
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
    temp_dir s;
    EXPECT_EQ(dos_open((s / "missing").c_str(), kReader, DOS_DENYNONE), -1);
    EXPECT_EQ(dos_last_error(), dos_err::not_found);
    EXPECT_EQ(dos_open((s / "nodir/x").c_str(), kWriter, DOS_DENYALL), -1);
    EXPECT_EQ(dos_last_error(), dos_err::not_found);
    // A directory is no file, as on DOS: access denied.
    EXPECT_EQ(dos_open(s.path.c_str(), kReader, DOS_DENYNONE), -1);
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
    temp_dir s;
    std::filesystem::create_directories(s / "Sbbs/ctrl");
    s.put("Sbbs/ctrl/file.cnf", "found");
    const std::string root = dos_form(s.path);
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
    EXPECT_TRUE(file_exists(s / "Sbbs/ctrl/New.Lst"));
}

TEST(DosFile, TextModeWritesCrLfAndAppendWritesAtTheEnd) {
    temp_dir s;
    std::string f = s / "T";
    int h = dos_open(f.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TEXT, DOS_DENYALL);
    EXPECT_EQ(dos_write(h, "a\nb\r\n", 5), 5);
    dos_close(h);
    h = dos_open(f.c_str(), DOS_WRONLY | DOS_APPEND | DOS_BINARY, DOS_DENYALL);
    dos_write(h, "c\n", 2);
    dos_close(h);
    EXPECT_EQ(s.get("T"), "a\r\nb\r\r\nc\n");
}

TEST(DosFile, SeekAndShortReads) {
    temp_dir s;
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

// One step of a script of reads and seeks, and what a direct read gives.
struct step {
    enum { read, seek_set, seek_cur } what;
    long long value;  // bytes to read, or the seek's offset
};

TEST(DosFile, ReadAheadGivesExactlyWhatADirectReadGives) {
    constexpr long long B = static_cast<long long>(DOS_READ_AHEAD);
    const long long size = 3 * B + 1000;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    temp_dir s;
    std::string f = s.put("BIG", bytes);
    const step script[] = {
        {step::read, 2},                                            // the first refill: [0, B)
        {step::seek_set, B}, {step::read, 1},                       // at the block's end: [B, 2B)
        {step::seek_set, 2 * B + 1}, {step::read, 2},               // one past the block's end
        {step::seek_set, B - 1}, {step::read, 2},                   // across a block's edge
        {step::read, 579},                                          // inside the new block
        {step::seek_cur, -600}, {step::read, 579},                  // back, still inside
        {step::seek_set, B}, {step::read, B},                       // a whole block at its edge
        {step::read, B + 1},                                        // more than a block
        {step::seek_cur, 0}, {step::read, 1},
        {step::seek_set, 2 * B - 300}, {step::read, 579},           // across the next edge
        {step::seek_cur, -1000000}, {step::read, 10},               // a seek before the start fails
        {step::seek_set, 5}, {step::read, 579},                     // far back, outside the block
        {step::seek_set, size - 100}, {step::read, 579},            // cut short by the end
        {step::read, 579},                                          // at the end
        {step::seek_set, size + 5000}, {step::read, 2},             // past the end
        {step::seek_cur, -5010}, {step::read, 20},                  // back from past the end
        {step::seek_set, 0}, {step::read, 0},
    };
    // Read-only: through the read-ahead. Read-write: straight from the host.
    int ahead = dos_open(f.c_str(), kReader, DOS_DENYNONE);
    int direct = dos_open(f.c_str(), DOS_RDWR | DOS_BINARY, DOS_DENYNONE);
    ASSERT_GE(ahead, 0);
    ASSERT_GE(direct, 0);
    long long pos = 0;
    auto run = [&](const step& st, int h, std::string& got) -> long long {
        if (st.what == step::seek_set) return dos_seek(h, st.value, DOS_SEEK_SET);
        if (st.what == step::seek_cur) return dos_seek(h, st.value, DOS_SEEK_CUR);
        got.assign(static_cast<std::size_t>(st.value) + 8, '\xAA');  // bytes not read stay as they were
        long n = dos_read(h, got.data(), static_cast<std::size_t>(st.value));
        return n;
    };
    // The script, then the whole file in records from its start.
    std::vector<step> steps(std::begin(script), std::end(script));
    for (long long at = 0; at <= size; at += 579) steps.push_back({step::read, 579});
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const step& st = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i << ", from " << pos);
        std::string a, d;
        long long got = run(st, ahead, a);
        EXPECT_EQ(got, run(st, direct, d));
        EXPECT_EQ(a, d);
        if (st.what == step::read) {
            long long want = std::max(0LL, std::min(st.value, size - pos));
            ASSERT_EQ(got, want);
            EXPECT_EQ(a.substr(0, static_cast<std::size_t>(want)),
                      bytes.substr(static_cast<std::size_t>(std::min(pos, size)), static_cast<std::size_t>(want)));
            EXPECT_EQ(a.substr(static_cast<std::size_t>(want)), std::string(a.size() - static_cast<std::size_t>(want), '\xAA'));
            pos += want;
        } else {
            long long to = st.what == step::seek_set ? st.value : pos + st.value;
            EXPECT_EQ(got, to < 0 ? -1 : to);
            if (to >= 0) pos = to;
        }
    }
    dos_close(ahead);
    dos_close(direct);
}

TEST(DosFile, HandleThatWritesReadsWhatItWrote) {
    temp_dir s;
    std::string f = s.put("RW", std::string(1000, 'a'));
    int h = dos_open(f.c_str(), DOS_RDWR | DOS_BINARY, DOS_DENYALL);
    ASSERT_GE(h, 0);
    char buf[4] = {};
    EXPECT_EQ(dos_read(h, buf, 4), 4);
    EXPECT_EQ(dos_seek(h, 1, DOS_SEEK_SET), 1);
    EXPECT_EQ(dos_write(h, "XY", 2), 2);
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_read(h, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "aXYa");
    dos_close(h);
}

TEST(DosFile, ASeekAfreshReadsTheFileAsItIsNowAndTheStampSeesTheChange) {
    // The read-ahead holds the whole small file; another program then
    // writes it anew in place, with other bytes and more of them.
    temp_dir s;
    std::string f = s.put("CNF", std::string(1000, 'a'));
    int h = dos_open(f.c_str(), DOS_RDONLY | DOS_BINARY, DOS_DENYNONE);
    ASSERT_GE(h, 0);
    dos_file_stamp before, after;
    ASSERT_EQ(dos_stamp(h, before), 0);
    EXPECT_EQ(before.size, 1000u);
    EXPECT_TRUE(before.recent);  // just written
    char buf[4] = {};
    EXPECT_EQ(dos_read(h, buf, 4), 4);
    s.put("CNF", std::string(1200, 'b'));
    ASSERT_EQ(dos_stamp(h, after), 0);
    EXPECT_FALSE(same_version(before, after));
    EXPECT_EQ(dos_seek(h, 10, DOS_SEEK_SET), 10);
    EXPECT_EQ(dos_read(h, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "aaaa");  // what the block held
    EXPECT_EQ(dos_seek_afresh(h, 10), 10);
    EXPECT_EQ(dos_read(h, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "bbbb");
    ASSERT_EQ(dos_stamp(h, before), 0);
    EXPECT_TRUE(same_version(before, after));  // looking changes nothing
    dos_close(h);
}

}  // namespace
