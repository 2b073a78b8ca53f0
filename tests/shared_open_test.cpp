// Sharing between two processes that both open through our layer: another
// node holding the list or FILE.CNF while a run starts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "expected.h"
#include "run_helpers.h"

namespace {

// A second process that holds `path` open (kit_probe hold) while it lives.
class holder {
  public:
    // The constructor returns once the ".held" marker exists, or after about 20 seconds without
    // it. A hold that failed shows only in held(), so each test asserts held() before it relies on
    // the file being locked.
    holder(const std::string& path, const char* access, const char* share) : path_(path) {
        run_options o;
        o.program = KIT_PROBE;
        run_ = start_tool({"hold", path, access, share}, o);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!file_exists(path + ".held") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        held_ = file_exists(path + ".held");
    }
    ~holder() { release(); }
    bool held() const { return held_; }
    // Can be called more than once: a test calls it for the probe's status and the destructor
    // calls it again. The second call returns the stored status_ and touches neither the process
    // nor the marker files. The ".release" file has to exist before finish_tool waits for the
    // exit, and both markers go only after it.
    int release() {
        if (done_) return status_;
        std::ofstream(path_ + ".release").close();
        status_ = finish_tool(run_).status;
        done_ = true;
        std::filesystem::remove(path_ + ".held");
        std::filesystem::remove(path_ + ".release");
        return status_;
    }

  private:
    std::string path_;
    started_run run_{};
    bool held_ = false, done_ = false;
    int status_ = -1;
};

const std::vector<std::string> kTwo = {"D:\\ONE\\", "D:\\TWO\\"};

const std::string kDenied = crlf(expected::list_refused("list.txt"));

TEST(SharedOpen, ListHeldByAnotherNodeIsRefusedAndKept) {
    struct row {
        const char* access;
        const char* share;
    };
    // The run wants to write the list, so even the mildest row, a reader that denies nothing, is
    // enough to have it refused.
    for (const row& r : {row{"r", "none"}, row{"r", "write"}, row{"rw", "all"}, row{"w", "all"}}) {
        bbs b(kTwo);
        b.dir.put("list.txt", "held");
        holder h(b.dir / "list.txt", r.access, r.share);
        ASSERT_TRUE(h.held());
        run_result got = b.run({"ctrl", "list.txt"});
        SCOPED_TRACE(std::string(r.access) + " deny-" + r.share);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.out, kDenied);
        EXPECT_EQ(h.release(), 0);
        EXPECT_EQ(b.list(), "held");  // read once let go: a deny-all hold keeps readers out too
        EXPECT_EQ(b.run({"ctrl", "list.txt"}).status, 0);  // and now the list is written
        EXPECT_EQ(b.list(), b.unsorted());
    }
}

TEST(SharedOpen, ConfigurationHeldByReadersIsStillRead) {
    // The same two holds that block the list leave FILE.CNF readable, since the run only reads it
    // and neither of them denies reading.
    for (const char* share : {"none", "write"}) {
        bbs b(kTwo);
        holder h(b.dir / "ctrl/FILE.CNF", "r", share);
        ASSERT_TRUE(h.held());
        run_result got = b.run({"ctrl", "list.txt"});
        EXPECT_EQ(got.status, 0) << share;
        EXPECT_EQ(b.list(), b.unsorted());
    }
}

TEST(SharedOpen, ConfigurationHeldDenyAllCannotBeOpened) {
    bbs b(kTwo);
    holder h(b.dir / "ctrl/FILE.CNF", "rw", "all");
    ASSERT_TRUE(h.held());
    run_result got = b.run({"ctrl", "list.txt"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, crlf(expected::cannot_open("ctrl\\FILE.CNF")));
    // No list.txt was put here beforehand, so a run that fails on FILE.CNF has to leave none
    // behind.
    EXPECT_FALSE(file_exists(b.dir / "list.txt"));
}

TEST(SharedOpen, HolderIsRefusedWhileAnotherHolds) {
    temp_dir d;
    std::string f = d.put("file", "x");
    holder first(f, "w", "all");
    ASSERT_TRUE(first.held());
    run_options o;
    o.program = KIT_PROBE;
    // The second probe asks for the least, reading and denying nothing, and still gets status 3
    // because the first denies all.
    EXPECT_EQ(run_tool({"hold", f, "r", "none"}, o).status, 3);
}

}  // namespace
