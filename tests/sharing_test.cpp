// The list's sharing with other processes: flock(1) and a second run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cnf_writer.h"
#include "expected.h"
#include "run_helpers.h"

namespace {

const std::vector<std::string> kTwo = {"D:\\ONE\\", "D:\\TWO\\"};

TEST(Sharing, ListHeldByAScriptIsRefusedAndKept) {
    for (const char* mode : {"-s", "-x"}) {
        bbs b(kTwo);
        b.dir.put("list.txt", "held");
        int holder = hold_with_flock(b.dir / "list.txt", mode);
        run_result r = b.run({"ctrl", "list.txt"});
        stop(holder);
        SCOPED_TRACE(mode);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, crlf(expected::list_refused("list.txt")));
        EXPECT_EQ(b.list(), "held");
    }
}

TEST(Sharing, ConfigurationHeldByAScriptIsStillRead) {
    bbs b(kTwo);
    int holder = hold_with_flock(b.dir / "ctrl/FILE.CNF", "-s");
    run_result r = b.run({"ctrl", "list.txt"});
    stop(holder);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(b.list(), b.unsorted());
}

// A run is held in the middle by giving it a FIFO as FILE.CNF: it has the
// list open and waits for the configuration's bytes.
struct held_run {
    int pid = -1;
    int fifo = -1;
    const bbs& b;
    explicit held_run(const bbs& bb) : b(bb) {
        std::filesystem::remove(b.dir / "ctrl/FILE.CNF");
        mkfifo((b.dir / "ctrl/FILE.CNF").c_str(), 0644);
        pid = fork();
        if (pid == 0) {
            if (chdir(b.dir.path.c_str()) != 0) _exit(127);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execl(TOLMIRAN_BIN, TOLMIRAN_BIN, "ctrl", "list.txt", static_cast<char*>(nullptr));
            _exit(127);
        }
        fifo = open((b.dir / "ctrl/FILE.CNF").c_str(), O_WRONLY);
        // The list exists a moment before the run holds it.
        while (!holds_flock(pid, b.dir / "list.txt")) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A FIFO cannot seek: its bytes are read from the very start.
    int finish(const std::string& stream) {
        EXPECT_EQ(write(fifo, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
        close(fifo);
        return wait_for(pid);
    }
};

int flock_try(const std::string& file, const char* mode) {
    return wait_for(spawn({"flock", "-n", mode, file, "true"}));
}

TEST(Sharing, RunHoldsItsListAgainstScriptsAndOtherRuns) {
    bbs b(kTwo);
    held_run run(b);
    EXPECT_EQ(flock_try(b.dir / "list.txt", "-s"), 1);
    EXPECT_EQ(flock_try(b.dir / "list.txt", "-x"), 1);

    // A second run at the same time, on its own FILE.CNF, same list.
    std::filesystem::create_directory(b.dir / "ctrl2");
    b.dir.put("ctrl2/FILE.CNF", b.image);
    run_result second = b.run({"ctrl2", "list.txt"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, crlf(expected::list_refused("list.txt")));

    EXPECT_EQ(run.finish(b.image), 0);
    EXPECT_EQ(flock_try(b.dir / "list.txt", "-x"), 0);
    EXPECT_EQ(b.list(), b.unsorted());
}

TEST(Sharing, ConfigurationOnAPipeIsReadWholeOrNotAtAll) {
    bbs b(numbered(200));  // more than a pipe holds at once
    held_run whole(b);
    EXPECT_EQ(whole.finish(b.image), 0);
    EXPECT_EQ(b.list(), b.unsorted());
    held_run cut(b);
    EXPECT_EQ(cut.finish(b.image.substr(0, b.first_record() + 100 * 579 + 310)), 1);
    EXPECT_EQ(b.list(), "");
}

}  // namespace
