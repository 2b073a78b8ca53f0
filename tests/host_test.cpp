// The run under what a host does to a program that runs unattended: closed
// standard handles, readers that go away, limits, signals, a umask, names
// that differ only in case, and DOS device names.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "expected.h"
#include "run_helpers.h"

namespace {

// The names in the folder, in byte order.
std::vector<std::string> entries(const temp_dir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kConsole = expected::banner + "Writing to output file (LIST.TXT)...\r\n\rDone.\r\n";

TEST(Host, HelpOrVersionThatCannotBeShownFails) {
    // A script reading them must not take a lost text for one shown.
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(wait_for(spawn({"sh", "-c", std::string(TOLMIRAN_BIN) + " " + option + " >/dev/full"})), 1);
        run_options dead;
        dead.dead = {1};
        EXPECT_EQ(run_tool({option}, dead).status, 1);
        EXPECT_EQ(wait_for(spawn({"sh", "-c", std::string(TOLMIRAN_BIN) + " " + option + " >/dev/null"})), 0);
    }
}

TEST(Host, ClosedStandardHandlesGiveTheSameRun) {
    for (int mask = 1; mask < 8; ++mask) {
        bbs b(numbered(kDirsOfThreeWrites));
        run_options o;
        for (int fd = 0; fd < 3; ++fd)
            if (mask & (1 << fd)) o.closed.push_back(fd);
        run_result r = b.run({"ctrl", "list.txt"}, o);
        SCOPED_TRACE(testing::PrintToString(o.closed));
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(b.list(), b.unsorted());
        EXPECT_EQ(r.out, (mask & 2) ? "" : crlf(expected::reading));
        EXPECT_EQ(r.err, (mask & 4) ? "" : kConsole);
    }
}

TEST(Host, DeadStandardOutputOrConsoleIsNoFailure) {
    for (const std::vector<int>& dead : std::vector<std::vector<int>>{{1}, {2}, {1, 2}}) {
        for (const char* sort : {"/D", "/S"}) {
            bbs b(numbered(200));
            ASSERT_EQ(b.run({sort, "ctrl", "normal.txt"}).status, 0);
            b.dir.put("list.txt", "the previous list");
            run_options o;
            o.dead = dead;
            run_result r = b.run({sort, "ctrl", "list.txt"}, o);
            SCOPED_TRACE(testing::PrintToString(dead) + sort);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(b.list(), b.list("normal.txt"));
        }
    }
}

TEST(Host, ListOnAPipeWhoseReaderQuitFailsLikeAFullDisk) {
    bbs b(numbered(20000));  // far more list than a pipe holds
    std::string fifo = b.dir / "list.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = spawn({"head", "-c", "1", fifo});  // takes one byte and goes
    run_result r = b.run({"ctrl", "list.txt"});
    EXPECT_EQ(wait_for(reader), 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, crlf(expected::reading + expected::cannot_write("list.txt")));
    EXPECT_EQ(r.err, kConsole);
}

TEST(Host, FileSizeLimitIsAFullDiskAndLeavesTheListEmpty) {
    bbs b(numbered(3000));  // about 70 KiB of list
    b.dir.put("list.txt", "the previous list");
    run_options o;
    o.file_size_limit = 10000;
    run_result r = b.run({"ctrl", "list.txt"}, o);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, crlf(expected::reading + expected::cannot_write("list.txt")));
    EXPECT_EQ(r.err, kConsole);
    EXPECT_TRUE(file_exists(b.dir / "list.txt"));
    EXPECT_EQ(b.list(), "");
    // A list within the limit is written whole.
    bbs small(numbered(3));
    EXPECT_EQ(small.run({"ctrl", "list.txt"}, o).status, 0);
    EXPECT_EQ(small.list(), small.unsorted());
}

// The run held at the list's second write (the first is on disk, in the
// list's replacement: the list itself is still empty), while a signal is
// sent; `ignored` starts the run with the signal ignored.
run_result signalled_while_writing(bbs& b, int sig, bool ignored) {
    std::string stall = b.dir / "stall";
    mkfifo(stall.c_str(), 0600);
    run_options o;
    o.env = {"TOLMIRAN_FAULT=write:1:stall", "TOLMIRAN_STALL=" + stall};
    o.program = TOLMIRAN_FAULTY;
    if (ignored) o.ignored = {sig};
    o.meanwhile = [&](std::intptr_t pid) {
        int held = open(stall.c_str(), O_WRONLY);
        EXPECT_EQ(std::filesystem::file_size(b.dir / "list.txt"), 0u);
        kill(static_cast<pid_t>(pid), sig);
        close(held);
    };
    return b.run({"ctrl", "list.txt"}, o);
}

TEST(Host, EndingSignalWhileTheListIsWrittenLeavesItEmptyAndEndsByThatSignal) {
    // Every signal whose default ends the process and that can be caught:
    // a CPU-time limit (SIGXCPU) and a timer's among them. (Not the last
    // real-time signal, which valgrind keeps for itself.)
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
                    SIGPWR, SIGRTMIN}) {
        bbs b(numbered(kDirsOfThreeWrites));
        run_result r = signalled_while_writing(b, sig, false);
        SCOPED_TRACE(strsignal(sig));
        EXPECT_EQ(r.signal, sig);
        EXPECT_EQ(r.out, crlf(expected::reading));
        EXPECT_EQ(r.err, expected::banner + "Writing to output file (LIST.TXT)...\r\n");
        EXPECT_TRUE(file_exists(b.dir / "list.txt"));
        EXPECT_EQ(b.list(), "");
    }
}

TEST(Host, SignalIgnoredWhenTheRunStartedStaysIgnored) {
    // As under nohup, or in a background job: the run goes on to its end.
    for (int sig : {SIGHUP, SIGINT}) {
        bbs b(numbered(kDirsOfThreeWrites));
        run_result r = signalled_while_writing(b, sig, true);
        SCOPED_TRACE(strsignal(sig));
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, kConsole);
        EXPECT_EQ(b.list(), b.unsorted());
    }
}

TEST(Host, ListCreatedUnderAUmaskWithoutWriteBitsIsWrittenAndStaysWritable) {
    struct row {
        int umask;
        unsigned mode;  // of the list created
    };
    for (const row& c : {row{0222, 0644}, row{0277, 0600}, row{0022, 0644}}) {
        bbs b;
        run_options o;
        o.umask = c.umask;
        SCOPED_TRACE(c.umask);
        for (int run = 0; run < 2; ++run) {  // and the next run may replace it
            run_result r = b.run({"ctrl", "list.txt"}, o);
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out, crlf(expected::reading));
            EXPECT_EQ(b.list(), b.unsorted());
        }
        struct stat st;
        ASSERT_EQ(stat((b.dir / "list.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    // A list that was read-only before the run is still refused.
    bbs b;
    b.dir.put("list.txt", "old list");
    make_read_only(b.dir / "list.txt");
    run_options o;
    o.umask = 0222;
    EXPECT_EQ(b.run({"ctrl", "list.txt"}, o).status, 1);
    EXPECT_EQ(b.list(), "old list");
}

// Each part takes, of its case twins (the exact name first, then byte
// order), the first that holds the next part; the choice is not gone back on.
TEST(Host, NamesThatDifferOnlyInCaseAreTakenByTheNextPart) {
    struct row {
        std::vector<std::string> folders;  // made empty, before the one with FILE.CNF
        std::string with_cnf;
        std::string typed;
        bool found;
    };
    for (const row& c : std::vector<row>{
             {{"Ctrl"}, "CTRL", "ctrl", true},
             {{"CTRL"}, "Ctrl", "ctrl", true},
             {{"ctrl", "Ctrl"}, "CTRL", "ctrl", true},  // the exact name exists, but FILE.CNF is elsewhere
             {{"CTRL", "ctrl"}, "Ctrl", "CTRL", true},
             {{"a/x", "A/ctrl"}, "A/CTRL", "a\\ctrl", true},  // twins at two levels
             {{"a/Ctrl", "A/ctrl"}, "A/CTRL", "a\\ctrl", false},  // a holds a ctrl too: it is taken
         }) {
        temp_dir d;
        for (const std::string& f : c.folders) std::filesystem::create_directories(d / f);
        std::filesystem::create_directories(d / c.with_cnf);
        write_cnf(d / (c.with_cnf + "/FILE.CNF"), {"X:\\ONE\\"});
        run_result r = run_tool({c.typed, "list.txt"}, in_dir(d.path));
        SCOPED_TRACE(c.with_cnf);
        if (!c.found) {
            EXPECT_EQ(r.out, crlf(expected::cannot_open(c.typed + "\\FILE.CNF")));
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(d.get("list.txt"), list_of({"X:\\ONE\\"}));
    }
}

TEST(Host, ExactNameWinsAndACreatedNameGoesUnderTheFirstTwinThatExists) {
    bbs b(numbered(1), "Ctrl");
    bbs other(numbered(2));
    std::filesystem::create_directory(b.dir / "ctrl");  // a twin with another FILE.CNF
    std::filesystem::copy_file(other.dir / "ctrl/FILE.CNF", b.dir / "ctrl/FILE.CNF");
    std::filesystem::create_directory(b.dir / "out");
    std::filesystem::create_directory(b.dir / "OUT");
    struct row {
        std::string ctrl, list, created, expected;
    };
    for (const row& c : std::vector<row>{
             {"Ctrl", "OUT\\a.lst", "OUT/a.lst", b.unsorted()},
             {"ctrl", "out\\b.lst", "out/b.lst", other.unsorted()},
             {"CTRL", "Out\\c.lst", "OUT/c.lst", b.unsorted()},  // no exact names: "Ctrl" before "ctrl", "OUT" before "out"
         }) {
        run_result r = b.run({c.ctrl, c.list});
        SCOPED_TRACE(c.list);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(b.list(c.created), c.expected);
    }
}

TEST(Host, NulIsTheNullDeviceAndConNeedsATerminal) {
    struct row {
        std::string list;
        int status;
        std::string made;  // the file the run creates, if any
    };
    for (const row& c : std::vector<row>{
             {"NUL", 0, ""},
             {"nul", 0, ""},
             {"Nul.lst", 0, ""},
             {"NUL:", 0, ""},
             {"nul.txt:", 0, ""},
             {"ctrl\\NUL", 0, ""},
             {"CTRL\\nul.x", 0, ""},
             {"nowhere\\NUL", 1, ""},  // as on DOS, the folder must exist
             {"CON", 1, ""},           // no controlling terminal here
             {"con.lst", 1, ""},
             {"NULL", 0, "NULL"},  // no device
             {"NUL.LST.BAK", 0, ""},
             {"AUX", 0, "AUX"},  // the other DOS device names are ordinary names here
             {"prn.lst", 0, "prn.lst"},
         }) {
        bbs b;
        run_options o;
        o.new_session = true;
        run_result r = b.run({"ctrl", c.list}, o);
        SCOPED_TRACE(c.list);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 1) {
            EXPECT_EQ(r.out, crlf(expected::cannot_create(c.list)));
        }
        std::vector<std::string> want{"ctrl"};
        if (!c.made.empty()) want.push_back(c.made);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(entries(b.dir), want);
        if (!c.made.empty()) {
            EXPECT_EQ(b.list(c.made), b.unsorted());
        }
    }
}

}  // namespace
