// Injected faults (through the layer's test seam) and a real full disk.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "cnf_writer.h"
#include "dos/file.h"
#include "expected.h"
#include "run_helpers.h"

namespace {

constexpr int kDirs = 6;

// A BBS of numbered directories whose runs are of the program with faults
// injected as `fault` tells (see fault_env.cpp).
struct faulty_bbs : bbs {
    explicit faulty_bbs(int dirs = kDirs) : faulty_bbs(numbered(dirs)) {}
    explicit faulty_bbs(std::vector<std::string> dirs) : bbs(std::move(dirs), "ctrl", {2, 1, 0, 1, 0, 1, 1, 2, 0, 1}) {}
    run_result run(const std::string& fault, const std::string& list = "list.txt") const {
        return run_with(fault, {"ctrl", list});
    }
    run_result run_with(const std::string& fault, const std::vector<std::string>& args) const {
        run_options o = in_dir("", {"TOLMIRAN_FAULT=" + fault});
        o.program = TOLMIRAN_FAULTY;
        return bbs::run(args, o);
    }
};

const std::string kCompleteOut = crlf(expected::reading);
const std::string kCompleteConsole = expected::banner + "Writing to output file (LIST.TXT)...\r\n\rDone.\r\n";

const std::string kCannotRead = expected::cannot_read("ctrl\\FILE.CNF");
const std::string kFailedConsole = expected::banner;

// Reads: eight counts, the directory count, the directory records (all in
// one), the text-section count.
constexpr int kReads = 8 + 1 + 1 + 1;
constexpr int kDirCountRead = 8;
constexpr int kRecordsRead = kDirCountRead + 1;

TEST(Faults, ShortReadsOfTheWalkLoseNothing) {
    for (int k = 0; k < kReads; ++k)
        for (const char* limit : {"1", "300"}) {
            faulty_bbs b;
            run_result r = b.run("read:" + std::to_string(k) + ":" + limit);
            SCOPED_TRACE("read " + std::to_string(k) + " limited to " + limit);
            ASSERT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, kCompleteOut);
            EXPECT_EQ(r.err, kCompleteConsole);
            EXPECT_EQ(b.list(), b.unsorted());
        }
}

TEST(Faults, AnyFailedReadOfTheWalkEndsTheRunWithAnEmptyList) {
    // The host's error, on a count, a record or the text-section count: no
    // list is better than one that lacks a record, or that lists a cut path.
    for (int k = 0; k < kReads; ++k) {
        faulty_bbs b;
        b.dir.put("list.txt", "the previous list");
        run_result r = b.run("read:" + std::to_string(k) + ":-1");
        SCOPED_TRACE("read " + std::to_string(k));
        ASSERT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kCannotRead);
        EXPECT_EQ(r.err, kFailedConsole);
        EXPECT_EQ(b.list(), "");
    }
}

TEST(Faults, AnyFailedSeekOfTheWalkEndsTheRunWithAnEmptyList) {
    // Seeks: to the first count, past each of the eight sections before the
    // directories, past the text sections. A file changed within the last
    // seconds, as here, is read a second time over, with ten seeks more.
    for (int k = 0; k < 1 + 8 + 1; ++k) {
        faulty_bbs b;
        run_result r = b.run("seek:" + std::to_string(k));
        SCOPED_TRACE("seek " + std::to_string(k));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kCannotRead);
        EXPECT_EQ(b.list(), "");
    }
    EXPECT_EQ(faulty_bbs().run("seek:20").status, 0);  // there are ten a read
}

// The K-th read gets nothing, in the first read of the file and in the
// second that a file changed within the last seconds gets, which makes its
// K + 1 reads again: the file ends there.
std::string ends_at_read(int k) { return "read:" + std::to_string(k) + ":0,read:" + std::to_string(2 * k + 1) + ":0"; }

TEST(Faults, AReadThatGetsNothingBeforeTheEndOfTheFileCutsIt) {
    // A read that gets no bytes and no error before the size the system
    // gave for the file (FreeDOS answers a failed disk read so), at a count
    // or where a record begins or ends: the file is cut, and the bytes
    // behind are never read, as when the BBS writes the file anew
    // meanwhile: read out of their place they would make directories of
    // another section's records.
    faulty_bbs b;
    for (int k = 0; k < kReads; ++k) {
        b.dir.put("list.txt", "the previous list");
        run_result r = b.run(ends_at_read(k));
        SCOPED_TRACE(k);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kCannotRead);
        EXPECT_EQ(b.list(), "");
    }
    for (int i = 0; i < kDirs; ++i)
        for (int in_record : {0, 578}) {
            const int end = i * 579 + in_record;
            run_result r = b.run("read:" + std::to_string(kRecordsRead) + ":" + std::to_string(end) + ",read:" +
                                 std::to_string(kRecordsRead + 1) + ":0");
            SCOPED_TRACE(end);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, kCannotRead);
            EXPECT_EQ(b.list(), "");
        }
}

// The read-ahead: its first block is read at the first count (byte 152) and
// holds the sections before the directories (host read 0); the directory
// records, larger than a block and fewer than the reader takes at a time
// (128), are read in one read straight into its buffer (host read 1); a
// second block is read for the text-section count (host read 2).
struct read_ahead_case : faulty_bbs {
    static constexpr int kRecords = 120;
    static_assert(kRecords * 579 > DOS_READ_AHEAD);
    read_ahead_case() : faulty_bbs(kRecords) {}
};
constexpr int kRefills[] = {0, 2};

TEST(Faults, FailingRefillIsTriedAgainAsADirectReadAndLosesNothing) {
    read_ahead_case b;
    const std::string whole = b.unsorted();
    // A failing refill is read again straight.
    for (int k : kRefills) {
        run_result r = b.run("host_read:" + std::to_string(k) + ":-1");
        SCOPED_TRACE(k);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kCompleteOut);
        EXPECT_EQ(b.list(), whole);
    }
}

TEST(Faults, RefillAndItsDirectReadFailingFailAsAFailingDirectReadFails) {
    read_ahead_case b;
    // The refill for the text-section count (host read 2) and its retry (3)
    // fail: that count's read fails, exactly as when the read itself fails.
    run_result direct = b.run("read:" + std::to_string(kRecordsRead + 1) + ":-1");
    EXPECT_EQ(direct.status, 1);
    EXPECT_EQ(direct.out, kCannotRead);
    run_result r = b.run("host_read:2-3:-1");
    EXPECT_EQ(r.status, direct.status);
    EXPECT_EQ(r.out, direct.out);
    EXPECT_EQ(b.list(), "");
    // The records' read goes straight to the host (host read 1): its failure
    // is the read's own.
    r = b.run("host_read:1:-1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kCannotRead);
    EXPECT_EQ(b.list(), "");
}

TEST(Faults, ShortHostReadsLoseNothing) {
    read_ahead_case b;
    const std::string whole = b.unsorted();
    for (const char* limit : {"1", "579", "4096"})
        for (const char* k : {"1", "0-5"}) {  // the records' read; every host read
            run_result r = b.run(std::string("host_read:") + k + ":" + limit);
            SCOPED_TRACE(std::string(k) + " limited to " + limit);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(b.list(), whole);
        }
}

TEST(Faults, SortWithoutMemoryForItsIndexGivesTheSameOrder) {
    // Case variants of some paths, before and after them, which the two
    // sorts must put in the same order.
    std::vector<std::string> dirs;
    for (const std::string& p : numbered(300)) {
        std::string lower = p;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t n = dirs.size();
        dirs.push_back(p);
        if (n % 3 == 0) dirs.insert(dirs.end() - (n % 2 ? 1 : 0), lower);
    }
    faulty_bbs b(dirs);
    const std::vector<std::string> args = {"/S", "ctrl", "list.txt"};
    run_result indexed = b.run_with("", args);
    const std::string sorted = b.list();
    ASSERT_EQ(indexed.status, 0);
    ASSERT_NE(sorted, b.unsorted());
    // Allocation 0 is the table, 1 the buffer the records are read through
    // (without it they are read one at a time), 2 the block the sort parts
    // the paths in, which then holds the order: without it, the paths are
    // sorted where they lie.
    for (const char* fault : {"alloc:1", "alloc:2"}) {
        SCOPED_TRACE(fault);
        run_result r = b.run_with(fault, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, indexed.out);
        EXPECT_EQ(r.err, indexed.err);
        EXPECT_EQ(b.list(), sorted);
    }
}

TEST(NoMemory, EachAllocationFailingInTurnEndsTheRunWithAMessageOrWhole) {
    if (runs_under_valgrind()) GTEST_SKIP() << "valgrind puts its own operator new in place of the one that fails";
    faulty_bbs b(300);
    // Names too long to be held without a block of their own.
    const std::string ctrl = "control_directory_of_the_bbs", list = "the_request_list_of_the_bbs.lst";
    std::filesystem::rename(b.dir / "ctrl", b.dir / ctrl);
    const std::vector<std::string> args = {"/S", ctrl, list};
    ASSERT_EQ(b.run_with("", args).status, 0);
    const std::string sorted = b.list(list);
    int failed = 0;
    for (int k = 0; k <= 40; ++k) {
        // The last run fails every allocation from the first on.
        std::string fault = "new:" + std::to_string(k) + (k == 40 ? "-1000000" : "");
        std::filesystem::remove(b.dir / list);
        run_result r = b.run_with(fault, args);
        SCOPED_TRACE(fault);
        ASSERT_EQ(r.signal, 0);
        if (r.status == 0) {
            EXPECT_EQ(r.out, kCompleteOut);
            EXPECT_EQ(b.list(list), sorted);
        } else {
            ++failed;
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.out.find("Error "), std::string::npos) << r.out;
            EXPECT_TRUE(!file_exists(b.dir / list) || b.list(list).empty());
        }
    }
    EXPECT_GT(failed, 0);
}

TEST(Faults, FailedWriteOrCommitEndsWith255AndLeavesTheListEmpty) {
    // A failed write anywhere, the first, one in the middle or the last (at
    // the close), or a write error that the host reports only when asked to
    // commit: the list would lack bytes, so it is cut back to nothing.
    faulty_bbs b(kDirsOfThreeWrites);
    for (const char* fault : {"write:0:-1", "write:1:-1", "write:1:100", "write:2:-1", "write:2:5", "commit:0"}) {
        b.dir.put("list.txt", "the previous list");
        run_result r = b.run(fault);
        SCOPED_TRACE(fault);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, kCompleteOut + crlf(expected::cannot_write("list.txt")));
        EXPECT_EQ(r.err, kCompleteConsole);
        EXPECT_TRUE(file_exists(b.dir / "list.txt"));
        EXPECT_EQ(b.list(), "");
    }
    // Written whole and committed, the list stays.
    EXPECT_EQ(b.run("write:3:-1").status, 0);  // there are three
    EXPECT_EQ(b.list(), b.unsorted());
}

// Every stamp tells of a file not changed within a tick of its clock, as
// the BBS's FILE.CNF mostly is and the tests' fresh files never are: the
// list's lines are written as FILE.CNF is read.
const std::string kSettled = "stamp:0-99:0";

TEST(Faults, ListWrittenAsFileCnfIsReadIsTheListOfTheTable) {
    std::vector<std::string> dirs = numbered(kDirsOfThreeWrites);
    dirs[7] = "C:\\FILES\\\r\nC:\\";
    dirs[12000] = "E:\\X\\\nE:\\";
    faulty_bbs b(dirs);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"ctrl", "list.txt"}, {"--quiet", "--exclude", "E:\\FILES\\AREA1*", "ctrl", "list.txt"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const run_result table = b.run_with("", args);
        const std::string list = b.list();
        EXPECT_NE(list.find("AREA9999"), std::string::npos);
        const run_result lines = b.run_with(kSettled, args);
        EXPECT_EQ(lines.status, table.status);
        EXPECT_EQ(lines.out, table.out);
        EXPECT_EQ(lines.err, table.err);
        EXPECT_EQ(b.list(), list);
    }
    // A failed read, write or commit on the way empties the list, as ever.
    for (const char* one : {"read:9:-1", "read:10:-1", "write:0:-1", "write:1:-1", "write:2:5", "commit:0"}) {
        std::string fault = kSettled;
        fault += ",";
        fault += one;
        SCOPED_TRACE(fault);
        b.dir.put("list.txt", "the previous list");
        run_result r = b.run(fault);
        EXPECT_EQ(r.status, one[0] == 'r' ? 1 : 255);
        EXPECT_EQ(b.list(), "");
    }
}

TEST(Faults, FailingFinalCloseEndsWith255WithTheListWhole) {
    // The close fails after the list was committed, and its handle is gone:
    // nothing can cut it any more, and it is whole.
    faulty_bbs b;
    run_result r = b.run("close:0");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, kCompleteOut + crlf(expected::cannot_write("list.txt")));
    EXPECT_EQ(r.err, kCompleteConsole);
    EXPECT_EQ(b.list(), b.unsorted());
    // The close of FILE.CNF, after the list's, is not looked at.
    EXPECT_EQ(b.run("close:1").status, 0);
}

TEST(Faults, TableAllocationFailingEndsWithTheMessageAndAnEmptyList) {
    faulty_bbs b;
    run_result r = b.run("alloc:0");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf("\r\nReading FILE.CNF...\nError allocating " + std::to_string(kDirs * 64) +
                          " bytes of memory\a\a\n"));
    EXPECT_EQ(r.err, expected::banner);
    EXPECT_TRUE(file_exists(b.dir / "list.txt"));
    EXPECT_EQ(b.list(), "");
}

TEST(Faults, RefusedListOpenIsTriedFiftyOneTimesInAll) {
    // Open 0 is FILE.CNF; the list's attempts are opens 1 to 51.
    faulty_bbs b;
    run_result r = b.run("open:1-50:refuse");  // let go before the last attempt
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCompleteOut);
    EXPECT_EQ(b.list(), b.unsorted());
    faulty_bbs c;
    r = c.run("open:1-51:refuse");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf(expected::list_refused("list.txt")));
    EXPECT_FALSE(file_exists(c.dir / "list.txt"));
}

TEST(Faults, ListOpenFailingOtherwiseThanRefusedIsTriedOnce) {
    faulty_bbs b;
    run_result r = b.run("open:1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf(expected::cannot_create("list.txt")));
}

#ifndef _WIN32
TEST(FullDisk, ListOnAFullFileSystemEndsWith255AfterACompleteRunAndIsLeftEmpty) {
    bbs b(numbered(3000));  // about 70 KiB of list
    std::filesystem::create_directory(b.dir / "small");
    if (mount("tmpfs", (b.dir / "small").c_str(), "tmpfs", 0, "size=32k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    run_result r = b.run({"ctrl", "small\\list.txt"});
    std::size_t kept = std::filesystem::file_size(b.dir / "small/list.txt");
    umount((b.dir / "small").c_str());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, kCompleteOut + crlf(expected::cannot_write("small\\list.txt")));
    EXPECT_EQ(r.err, expected::banner + "Writing to output file (SMALL\\LIST.TXT)...\r\n\rDone.\r\n");
    EXPECT_EQ(kept, 0u);  // not the part that fitted, ending in a cut path
}


// Two versions of FILE.CNF whose sections lie at other places: one of 2500
// directories, whose records are read straight from the host, and one of
// fewer, other paths, as long, and other counts; and one of the same size
// whose counts and paths differ, which only the times or a second read can
// tell from the first.
struct two_versions {
    // Lists longer than the list's buffer, so that one taken back is cut
    // back on the disk too.
    bbs first{numbered(2500), "ctrl", {2, 1, 0, 1, 0, 1, 1, 2, 0, 1}};
    std::vector<std::string> other_paths = [] {
        std::vector<std::string> p = numbered(2000);
        for (std::string& path : p) path[0] = 'F';
        return p;
    }();
    std::string other = cnf_image(other_paths, {0, 3, 0, 1, 0, 0, 2, 1, 0, 4});
    std::vector<std::string> twin_paths = [] {
        std::vector<std::string> p = numbered(2500);
        for (std::string& path : p) path[0] = 'G';
        return p;
    }();
    std::string twin = cnf_image(twin_paths, {1, 2, 0, 1, 0, 1, 1, 2, 0, 1});  // 125-byte records moved
};

// Rewrites `path` with `bytes` as a program writing it with "wb" does (cut
// first), or in place, over the old bytes, in 4 KiB pieces.
void rewrite(const std::string& path, const std::string& bytes, bool cut_first) {
    int fd = open(path.c_str(), O_WRONLY | (cut_first ? O_TRUNC : 0));
    ASSERT_GE(fd, 0);
    for (std::size_t at = 0; at < bytes.size(); at += 4096) {
        std::size_t n = std::min<std::size_t>(4096, bytes.size() - at);
        ASSERT_EQ(write(fd, bytes.data() + at, n), static_cast<ssize_t>(n));
    }
    close(fd);
}

TEST(Faults, FileCnfRewrittenWhileItIsReadGivesTheListOfOneVersionOrNone) {
    // The run is held at each of its reads in turn, and at each of its
    // reads from the host, while FILE.CNF is written anew: whatever it read
    // before, the list is the whole list of one version, or there is none
    // ("Error reading").
    ASSERT_EQ(two_versions().twin.size(), two_versions().first.image.size());
    std::vector<std::string> moments;
    for (int k = 0; k < kReads; ++k) moments.push_back("read:" + std::to_string(k) + ":stall");
    for (int k = 0; k < 3; ++k) moments.push_back("host_read:" + std::to_string(k) + ":stall");
    for (bool cut_first : {false, true})
        for (bool same_size : {false, true})
            for (const std::string& at : moments) {
                // Settled (in two of the four ways), its lines are written
                // as it is read, and taken back when it is read again.
                std::string moment = at;
                if (cut_first == same_size) {
                    moment += ",";
                    moment += kSettled;
                }
                SCOPED_TRACE(moment + (cut_first ? ", cut first" : ", in place") + (same_size ? ", same size" : ""));
                two_versions v;
                const std::string& next = same_size ? v.twin : v.other;
                const std::string fifo = v.first.dir / "stall";
                ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                run_options o = in_dir("", {"TOLMIRAN_FAULT=" + moment, "TOLMIRAN_STALL=" + fifo});
                o.program = TOLMIRAN_FAULTY;
                o.meanwhile = [&](std::intptr_t) {
                    int held = open(fifo.c_str(), O_WRONLY);  // meets the run held at that read
                    rewrite(v.first.dir / "ctrl/FILE.CNF", next, cut_first);
                    close(held);
                };
                run_result r = v.first.run({"ctrl", "list.txt"}, o);
                ASSERT_EQ(r.signal, 0);
                if (r.status == 0) {
                    const std::string got = v.first.list();
                    EXPECT_TRUE(got == list_of(same_size ? v.twin_paths : v.other_paths) || got == v.first.unsorted())
                        << got.substr(0, 400);
                } else {
                    EXPECT_EQ(r.status, 1);
                    EXPECT_EQ(r.out, kCannotRead);
                    EXPECT_EQ(v.first.list(), "");
                }
            }
}

TEST(Faults, FileCnfChangedJustBeforeTheRunIsComparedWhateverItsTimesSayAfter) {
    // Changed within the last seconds as the run begins, FILE.CNF is
    // rewritten in place at a block of its directories, and its times at
    // the read's end are those of the start, 4 s on: a clock of 2 s ticks
    // (FAT's, a share's) with both writes in one tick, a read of more than
    // 4 s. Only a second read that compares tells the versions apart.
    for (int k : {10, 12}) {
        const std::string moment = "read:" + std::to_string(k) + ":stall,stamp:1:1";
        SCOPED_TRACE(moment);
        two_versions v;
        const std::string fifo = v.first.dir / "stall";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        run_options o = in_dir("", {"TOLMIRAN_FAULT=" + moment, "TOLMIRAN_STALL=" + fifo});
        o.program = TOLMIRAN_FAULTY;
        o.meanwhile = [&](std::intptr_t) {
            int held = open(fifo.c_str(), O_WRONLY);
            rewrite(v.first.dir / "ctrl/FILE.CNF", v.twin, false);
            close(held);
        };
        run_result r = v.first.run({"ctrl", "list.txt"}, o);
        ASSERT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(v.first.list(), list_of(v.twin_paths)) << v.first.list().substr(0, 400);
    }
}

// FILE.CNF with these numbered areas, those whose index is in `open`
// without an access requirement, the rest with one.
std::string areas_image(int count, bool (*open)(int)) {
    cnf::layout l;
    l.counts = {2, 1, 0, 1, 0, 1, 1, 2, 0, 1};
    std::vector<std::string> paths = numbered(count);
    for (int i = 0; i < count; ++i) {
        std::string rec = cnf::dir_record(paths[i], static_cast<std::uint16_t>(i));
        l.dirs.push_back(open(i) ? cnf::with_text(rec, cnf::kAr, "") : rec);
    }
    return cnf::build(l);
}

TEST(Faults, RequirementsChangedWhileFileCnfIsReadGiveTheOpenAreasOfOneVersionOrNone) {
    // The same paths and sizes; only which areas have a requirement differs,
    // which moves each area between the list and those left out.
    const int count = 120;
    auto evens = [](int i) { return i % 2 == 0; };
    auto thirds = [](int i) { return i % 3 == 0; };
    auto open_list = [&](bool (*open)(int)) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i)
            if (open(i)) paths.push_back(numbered(count)[i]);
        return list_of(paths);
    };
    const std::string first = areas_image(count, evens), next = areas_image(count, thirds);
    ASSERT_EQ(first.size(), next.size());
    for (int k = 0; k < 2 * kReads; ++k) {
        std::string moment = "read:" + std::to_string(k / 2) + ":stall";
        if (k % 2) {
            moment += ",";
            moment += kSettled;
        }
        SCOPED_TRACE(moment);
        bbs b;
        b.dir.put("ctrl/FILE.CNF", first);
        const std::string fifo = b.dir / "stall";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        run_options o = in_dir("", {"TOLMIRAN_FAULT=" + moment, "TOLMIRAN_STALL=" + fifo});
        o.program = TOLMIRAN_FAULTY;
        o.meanwhile = [&](std::intptr_t) {
            int held = open(fifo.c_str(), O_WRONLY);
            rewrite(b.dir / "ctrl/FILE.CNF", next, false);
            close(held);
        };
        run_result r = b.run({"--quiet", "--open-only", "ctrl", "list.txt"}, o);
        ASSERT_EQ(r.signal, 0);
        if (r.status == 0) {
            const std::string got = b.list();
            EXPECT_TRUE(got == open_list(evens) || got == open_list(thirds)) << got.substr(0, 400);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(b.list(), "");
        }
    }
}
#endif

}  // namespace
