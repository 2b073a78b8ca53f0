// Runs side by side, as several nodes' batch jobs make them, and a
// configuration rewritten while it is read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "expected.h"
#include "run_helpers.h"

namespace {

const std::string kDenied = crlf(expected::list_refused("list.txt"));

TEST(Concurrency, ThirtyTwoRunsOnOneListLeaveTheListOfOne) {
    bbs b(numbered(400));  // a list of several buffers, so each run holds it a while
    std::vector<started_run> runs;
    for (int i = 0; i < 32; ++i) runs.push_back(start_tool({"ctrl", "list.txt"}, in_dir(b.dir.path)));
    int complete = 0;
    for (const started_run& s : runs) {
        run_result r = finish_tool(s);
        ASSERT_EQ(r.signal, 0);
        if (r.status == 0) {
            ++complete;
            EXPECT_EQ(r.out, crlf(expected::reading));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, kDenied);
        }
    }
    EXPECT_GE(complete, 1);
    EXPECT_EQ(b.list(), b.unsorted());
}

#ifndef _WIN32
TEST(Concurrency, ReaderWithFlockIsRefusedWhileARunHoldsTheListAndElseSeesItWhole) {
    bbs b(numbered(2000));
    ASSERT_EQ(b.run({"ctrl", "list.txt"}).status, 0);
    std::atomic<bool> done{false};
    std::thread runs([&] {
        for (int i = 0; i < 60 && !done; ++i) {
            std::vector<started_run> batch;
            for (int j = 0; j < 4; ++j) batch.push_back(start_tool({"ctrl", "list.txt"}, in_dir(b.dir.path)));
            for (const started_run& s : batch) EXPECT_EQ(finish_tool(s).signal, 0);
        }
        done = true;
    });
    int refused = 0, whole = 0;
    std::string copy = b.dir / "copy";
    while (!done) {
        std::filesystem::remove(copy);
        int st = wait_for(spawn({"flock", "-s", "-n", b.dir / "list.txt", "cp", b.dir / "list.txt", copy}));
        if (st == 1) {
            ++refused;
        } else {
            ASSERT_EQ(st, 0);
            ASSERT_EQ(read_file(copy), b.unsorted());
            ++whole;
        }
    }
    runs.join();
    EXPECT_GT(refused, 0);
    EXPECT_GT(whole, 0);
    EXPECT_EQ(b.list(), b.unsorted());
}

TEST(Concurrency, ReadersAcrossBackToBackRunsReadTheListWhole) {
    // Runs one after another, each whole or refused while a reader holds
    // the list; readers that lock a descriptor, that lock the name, and
    // tolmiran-srif, which finds its file in the list's last directory
    // only in a whole list.
    bbs b(numbered(2000));
    std::filesystem::create_directories(b.dir / "e/FILES/AREA1999");
    b.dir.put("e/FILES/AREA1999/LAST.ZIP", "in the last directory");
    b.dir.put("x.req", "LAST.ZIP\r\n");
    b.dir.put("x.srif", "Sysop Someone\r\nAKA 2:5020/2@fidonet\r\nRequestList " + (b.dir / "x.req") +
                            "\r\nResponseList " + (b.dir / "x.rsp") + "\r\nRemoteStatus PROTECTED\r\n");
    ASSERT_EQ(b.run({"ctrl", "list.txt"}).status, 0);
    const std::string list = b.dir / "list.txt", copy = b.dir / "copy";
    // Built by appends: GCC 12's -O3 takes "+" + a temporary for an overlap.
    std::string sent = "+";
    sent += b.dir / "e/FILES/AREA1999/LAST.ZIP";
    sent += "\n";
    const std::vector<std::vector<std::string>> readers = {
        {"sh", "-c", "exec 9<\"$0\"; flock -s 9; cat <&9 >\"$1\"", list, copy},
        {"flock", "-s", list, "cp", list, copy},
        {SRIF_BIN, "--drive", "E=" + (b.dir / "e"), list, b.dir / "x.srif"},
    };
    std::atomic<bool> done{false}, failed{false};
    std::thread runs([&] {
        for (int i = 0; i < 60 && !failed; ++i) {
            run_result r = run_tool({"ctrl", "list.txt"}, in_dir(b.dir.path));
            EXPECT_TRUE(r.status == 0 || (r.status == 1 && r.out == kDenied)) << r.status << r.out;
        }
        done = true;
    });
    std::vector<int> whole(readers.size());
    for (std::size_t i = 0; !done && !failed; i = (i + 1) % readers.size()) {
        std::filesystem::remove(copy);
        std::filesystem::remove(b.dir / "x.rsp");
        int status = wait_for(spawn(readers[i]));
        std::string got = read_file(i == 2 ? b.dir / "x.rsp" : copy);
        failed = status != 0 || got != (i == 2 ? sent : b.unsorted());
        EXPECT_FALSE(failed) << readers[i][0] << ": status " << status << ", " << got.size() << " bytes";
        ++whole[i];
    }
    runs.join();
    for (int n : whole) EXPECT_GT(n, 0);
}
#endif

TEST(Concurrency, ConfigurationRewrittenWhileReadNeverCrashesARun) {
    bbs b(numbered(300));
    std::atomic<bool> done{false};
    std::thread rewriter([&] {
        std::mt19937 rng(5);
        std::string path = b.dir / "ctrl/FILE.CNF";
        while (!done) {
            std::string bytes = b.image.substr(0, rng() % (b.image.size() + 1));
            if (rng() % 3 == 0)  // garble some of it
                for (int i = 0; i < 50 && !bytes.empty(); ++i) bytes[rng() % bytes.size()] = static_cast<char>(rng());
            if (rng() % 4 == 0) bytes += std::string(rng() % 100000, static_cast<char>(rng()));  // grow
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        }
    });
    for (int i = 0; i < 150; ++i) {
        run_result r = b.run({i % 2 ? "/S" : "/D", "ctrl", "list.txt"});
        ASSERT_EQ(r.signal, 0);
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status;
        if (r.status == 0) {
            // Garbled records may hold line breaks, each left out with its line.
            const std::string reading = crlf(expected::reading);
            EXPECT_EQ(r.out.substr(0, reading.size()), reading);
            for (std::size_t at = reading.size(); at < r.out.size(); at = r.out.find("\r\n", at) + 2) {
                ASSERT_EQ(r.out.compare(at, 22, "Left out of the list: "), 0) << r.out.substr(at);
                ASSERT_NE(r.out.find("\r\n", at), std::string::npos);
            }
        } else {
            EXPECT_FALSE(r.out.empty());  // every error has its message
        }
    }
    done = true;
    rewriter.join();
    // No run wrote anything but its list.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(b.dir.path))
        names.insert(std::filesystem::relative(e.path(), b.dir.path).string());
    EXPECT_EQ(names, (std::set<std::string>{"ctrl", (std::filesystem::path("ctrl") / "FILE.CNF").string(), "list.txt"}));
}

}  // namespace
