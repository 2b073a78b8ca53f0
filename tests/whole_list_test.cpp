// The list is put in place whole: however a run ends, its name holds the
// previous list, the whole new one, or an empty one that a failed run puts
// in place, and the list's folder nothing else; a reader of the previous
// list reads it to its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>

#include "expected.h"
#include "run_helpers.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrevious = list_of(numbered(2));

// The names in the folder besides the BBS's own.
std::set<std::string> strays(const bbs& b) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(b.dir.path)) names.insert(e.path().filename().string());
    for (const char* ours : {"ctrl", "list.txt", "stall"}) names.erase(ours);
    return names;
}

// The start of the hidden names of the run `pid` on this machine.
std::string hidden_name(long pid) {
    char host[64] = "";
    gethostname(host, sizeof host - 1);
    return ".tolmiran-" + std::string(host) + "-" + std::to_string(pid) + "-";
}

// What is left to read on `fd`, which is closed.
std::string read_all(int fd) {
    std::string got;
    char buf[16384];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return got;
}

ino_t inode_of(const std::string& path) {
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_ino;
}

TEST(WholeList, EndedAtAnyMomentLeavesThePreviousListOrAnEmptyOneAndNothingBeside) {
    // The run is held at each moment, where a reader that takes no lock
    // reads the list and another opens it, and is ended by a signal: one
    // that no handler can meet leaves the previous list, a caught one an
    // empty list in its place once the list is open.
    struct moment {
        const char* stall;
        bool open;  // the list is open
    };
    const moment moments[] = {
        {"open:1", false},  // before the list's open
        {"read:9", true},   // the list opened, the records read
        {"write:0", true}, {"write:1", true},
        {"commit:0", true},  // every byte written, before it is put in place
    };
    for (int sig : {SIGKILL, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGTERM}) {
        // valgrind takes the fault signals sent to the run for its own.
        if (sig != SIGKILL && sig != SIGTERM && runs_under_valgrind()) continue;
        for (const moment& m : moments) {
            bbs b(numbered(kDirsOfThreeWrites));
            b.dir.put("list.txt", kPrevious);
            std::string stall = b.dir / "stall";
            mkfifo(stall.c_str(), 0600);
            // Under the address sanitizer the fault signals end the run as
            // they do without it, not in its report and an abort.
            run_options o = in_dir("", {std::string("TOLMIRAN_FAULT=") + m.stall + ":stall", "TOLMIRAN_STALL=" + stall,
                                        "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0"});
            o.program = TOLMIRAN_FAULTY;
            std::string seen;
            int reader = -1;
            o.meanwhile = [&](std::intptr_t pid) {
                int held = open(stall.c_str(), O_WRONLY);
                seen = b.list();
                reader = open((b.dir / "list.txt").c_str(), O_RDONLY);
                kill(static_cast<pid_t>(pid), sig);
                close(held);
            };
            run_result r = b.run({"ctrl", "list.txt"}, o);
            SCOPED_TRACE(std::string(strsignal(sig)) + " at " + m.stall);
            EXPECT_EQ(r.signal, sig);
            EXPECT_EQ(seen, kPrevious);
            EXPECT_EQ(read_all(reader), kPrevious);
            EXPECT_EQ(b.list(), sig == SIGTERM && m.open ? "" : kPrevious);
            EXPECT_EQ(strays(b), std::set<std::string>{});
        }
    }
}

TEST(WholeList, KilledAtMomentsSpreadOverTheRunLeavesThePreviousListOrTheNew) {
    bbs b(numbered(5000));
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(b.run({"/S", "ctrl", "list.txt"}).status, 0);
    auto whole_run = std::chrono::steady_clock::now() - started;
    const std::string whole = b.list();
    constexpr int kMoments = 24;
    std::vector<std::string> ours;
    for (int i = 0; i < kMoments; ++i) {
        b.dir.put("list.txt", kPrevious);
        run_options o;
        o.meanwhile = [&](std::intptr_t pid) {
            ours.push_back(hidden_name(pid));
            std::this_thread::sleep_for(whole_run * i / kMoments);
            kill(static_cast<pid_t>(pid), SIGKILL);
        };
        b.run({"/S", "ctrl", "list.txt"}, o);
        SCOPED_TRACE(i);
        std::string list = b.list();
        EXPECT_TRUE(list == kPrevious || list == whole) << list.size() << " bytes";
        // Killed between the link of its new file and the rename, a run
        // leaves that link, which a later run removes: the next one, unless
        // it too is killed before its sweep (under load it may not yet have
        // started when the kill comes).
        for (const std::string& stray : strays(b)) {
            EXPECT_TRUE(std::any_of(ours.begin(), ours.end(),
                                    [&](const std::string& name) { return stray.rfind(name, 0) == 0; }))
                << stray;
        }
    }
    ASSERT_EQ(b.run({"/S", "ctrl", "list.txt"}).status, 0);
    EXPECT_EQ(strays(b), std::set<std::string>{});
}

TEST(WholeList, NewFilesLeftByKilledRunsAreRemovedAndThoseOfLiveOnesKept) {
    bbs b;
    int gone = spawn({"true"});
    wait_for(gone);
    char host[64] = "";
    gethostname(host, sizeof host - 1);
    const std::string of_gone = hidden_name(gone), ours = std::string(".tolmiran-") + host + "-";
    // Only the names that a run of this machine makes, PID-N and PID-linked.
    const std::set<std::string> removed = {of_gone + "0", of_gone + "17", of_gone + "linked"};
    const std::set<std::string> kept = {
        hidden_name(getpid()) + "0",                                      // a live run's
        ".tolmiran-another.host-" + std::to_string(gone) + "-0",          // another machine's
        ours + "2000-" + std::to_string(gone) + "-0",                     // machine HOST-2000's
        ours + "2000-" + std::to_string(gone) + "-linked",
        ours + "20260104-freq.lst.bak",                                   // the sysop's own
        of_gone, of_gone + "0.bak", of_gone + "01", of_gone + "-1", of_gone + "linked2",
        ours + "0" + std::to_string(gone) + "-0",
    };
    for (const std::set<std::string>& names : {removed, kept})
        for (const std::string& name : names) b.dir.put(name, "part of a list");
    ASSERT_EQ(b.run({"ctrl", "list.txt"}).status, 0);
    EXPECT_EQ(b.list(), b.unsorted());
    EXPECT_EQ(strays(b), kept);
}

TEST(WholeList, ReaderThatTakesNoLockSeesTheListWhole) {
    bbs b(numbered(kDirsOfThreeWrites));
    ASSERT_EQ(b.run({"ctrl", "list.txt"}).status, 0);
    const std::string whole = b.list();
    std::atomic<bool> running{true};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        std::string name = b.dir / "list.txt";
        while (running) {
            int fd = open(name.c_str(), O_RDONLY);
            if (fd < 0) continue;
            ++reads;
            if (read_all(fd) != whole) ++torn;
        }
    });
    for (int i = 0; i < 20; ++i) EXPECT_EQ(b.run({"ctrl", "list.txt"}).status, 0);
    running = false;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
}

TEST(WholeList, AReaderOfThePreviousListReadsItToItsEndWhateverTheRunDoes) {
    // A reader half way through the previous list when a run starts; the
    // run's list, or the empty one of a failed run, takes the name beside it.
    struct row {
        const char* what;
        std::string fault;                  // TOLMIRAN_FAULT, "" for none
        unsigned long file_size_limit;      // 0 for none
        int status;
        bool whole;                         // the new list is in place, else an empty one
    };
    const row rows[] = {
        {"a whole run", "", 0, 0, true},
        {"FILE.CNF unreadable", "read:9:-1", 0, 1, false},
        {"the list beyond the file-size limit", "", 20000, 255, false},
    };
    const std::string previous = list_of(numbered(1000));
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        bbs b(numbered(3000));
        b.dir.put("list.txt", previous);
        ino_t before = inode_of(b.dir / "list.txt");
        int reader = open((b.dir / "list.txt").c_str(), O_RDONLY);
        char start[4096];
        ASSERT_EQ(read(reader, start, sizeof start), static_cast<ssize_t>(sizeof start));
        run_options o = in_dir("", {"TOLMIRAN_FAULT=" + w.fault});
        o.program = TOLMIRAN_FAULTY;
        o.file_size_limit = w.file_size_limit;
        EXPECT_EQ(b.run({"ctrl", "list.txt"}, o).status, w.status);
        EXPECT_EQ(std::string(start, sizeof start) + read_all(reader), previous);
        EXPECT_EQ(b.list(), w.whole ? b.unsorted() : "");
        EXPECT_NE(inode_of(b.dir / "list.txt"), before);  // put in place by the rename
        EXPECT_EQ(strays(b), std::set<std::string>{});
    }
}

TEST(WholeList, TheNewListTakesTheTargetOfALinkAndThePermissionsOfTheOld) {
    bbs b;
    fs::create_directory(b.dir / "real");
    // A symbolic link stays, and its target is replaced; a dangling one
    // gets its target made.
    b.dir.put("real/freq.lst", kPrevious);
    fs::create_symlink("real/freq.lst", b.dir / "linked.lst");
    fs::create_symlink("real/new.lst", b.dir / "dangling.lst");
    // The permission bits, owner and group of the old list.
    b.dir.put("mode.lst", kPrevious);
    chmod((b.dir / "mode.lst").c_str(), 0640);
    bool owned = chown((b.dir / "mode.lst").c_str(), 65534, 65534) == 0;
    // A hard link keeps the old file.
    b.dir.put("hard.lst", kPrevious);
    fs::create_hard_link(b.dir / "hard.lst", b.dir / "other.lst");
    for (const char* list : {"linked.lst", "dangling.lst", "mode.lst", "hard.lst"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(b.run({"ctrl", list}).status, 0);
        EXPECT_EQ(b.list(list), b.unsorted());
    }
    EXPECT_TRUE(fs::is_symlink(b.dir / "linked.lst"));
    EXPECT_EQ(b.list("real/freq.lst"), b.unsorted());
    EXPECT_TRUE(fs::is_symlink(b.dir / "dangling.lst"));
    EXPECT_EQ(b.list("real/new.lst"), b.unsorted());
    struct stat st;
    ASSERT_EQ(stat((b.dir / "mode.lst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (owned) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(b.list("other.lst"), kPrevious);
    EXPECT_EQ(strays(b), (std::set<std::string>{"dangling.lst", "hard.lst", "linked.lst", "mode.lst", "other.lst",
                                                "real"}));
}

TEST(WholeList, AListPutInPlaceOfTheHeldOneMeanwhileIsLeftAlone) {
    // Another file under the list's name when the run would put its list
    // there: the run fails, and that file stays.
    bbs b(numbered(kDirsOfThreeWrites));
    b.dir.put("list.txt", kPrevious);
    std::string stall = b.dir / "stall";
    mkfifo(stall.c_str(), 0600);
    run_options o = in_dir("", {"TOLMIRAN_FAULT=commit:0:stall", "TOLMIRAN_STALL=" + stall});
    o.program = TOLMIRAN_FAULTY;
    o.meanwhile = [&](std::intptr_t) {
        int held = open(stall.c_str(), O_WRONLY);
        b.dir.put("other.lst", "another file");
        fs::rename(b.dir / "other.lst", b.dir / "list.txt");
        close(held);
    };
    run_result r = b.run({"ctrl", "list.txt"}, o);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(b.list(), "another file");
    EXPECT_EQ(strays(b), std::set<std::string>{});
}

// The value of the attribute `name` of `path`; "-" where it has none.
std::string attribute(const std::string& path, const char* name) {
    char value[256];
    ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "-" : std::string(value, static_cast<std::size_t>(n));
}

// An access ACL as the kernel stores it: the owner rw-, the user `reader`
// r--, the group and the mask r--, others ---.
std::string acl_granting(std::uint32_t reader) {
    std::string acl;
    auto add = [&acl](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        for (unsigned i = 0; i < 2; ++i) acl += static_cast<char>(tag >> (8 * i));
        for (unsigned i = 0; i < 2; ++i) acl += static_cast<char>(perm >> (8 * i));
        for (unsigned i = 0; i < 4; ++i) acl += static_cast<char>(id >> (8 * i));
    };
    add(2, 0, 0);  // the version in the first four bytes: 2
    acl.resize(4);
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    add(0x01, 6, kNone);   // the owner
    add(0x02, 4, reader);  // a named user
    add(0x04, 4, kNone);   // the group
    add(0x10, 4, kNone);   // the mask
    add(0x20, 0, kNone);   // others
    return acl;
}

TEST(WholeList, TheNewListKeepsTheAclAndAttributesOfTheOld) {
    bbs b;
    std::string list = b.dir.put("list.txt", kPrevious);
    const std::string acl = acl_granting(65534);
    if (setxattr(list.c_str(), "user.mailer", "binkd", 5, 0) != 0 ||
        setxattr(list.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no ACLs or user attributes here: " << std::strerror(errno);
    struct stat before;
    ASSERT_EQ(stat(list.c_str(), &before), 0);
    ASSERT_EQ(b.run({"ctrl", "list.txt"}).status, 0);
    EXPECT_EQ(b.list(), b.unsorted());
    EXPECT_NE(inode_of(list), before.st_ino);
    EXPECT_EQ(attribute(list, "user.mailer"), "binkd");
    EXPECT_EQ(attribute(list, "system.posix_acl_access"), acl);
    struct stat after;
    ASSERT_EQ(stat(list.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(strays(b), std::set<std::string>{});
}

TEST(WholeList, AnOwnerOrGroupThatTheRunMayNotGiveHasTheListWrittenInPlace) {
    // As nobody, in a folder it may write, a list that it writes through
    // its group or others' bits, of an owner (the mailer's user, say) or a
    // group that it may not give a new file: a new list would take them
    // away, and with them a reader's access.
    struct row {
        const char* what;
        uid_t owner;
        gid_t group;
    };
    const row rows[] = {{"another's list", 0, 65534}, {"a list of a group not nobody's", 65534, 0}};
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        bbs b;
        std::string list = b.dir.put("list.txt", kPrevious);
        chmod(b.dir.path.c_str(), 0777);
        ASSERT_EQ(chown(list.c_str(), w.owner, w.group), 0);
        chmod(list.c_str(), 0666);
        ino_t before = inode_of(list);
        run_options o;
        o.unprivileged = true;
        if (b.run({"--version"}, o).status != 0) GTEST_SKIP() << "nobody may not run the program here";
        EXPECT_EQ(b.run({"ctrl", "list.txt"}, o).status, 0);
        EXPECT_EQ(b.list(), b.unsorted());
        struct stat after{};
        ASSERT_EQ(stat(list.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before) << "written in place";
        EXPECT_EQ(after.st_uid, w.owner);
        EXPECT_EQ(after.st_gid, w.group);
        EXPECT_EQ(strays(b), std::set<std::string>{});
    }
}

TEST(WholeList, AFolderThatWouldRefuseTheRenameHasTheListWrittenInPlace) {
    // As nobody: a sticky folder, as /tmp, with a list of root's that nobody
    // may write but not replace; as root: an append-only or immutable
    // folder, which keeps every name it has.
    struct row {
        const char* what;
        int flags;       // of the folder, FS_IOC_SETFLAGS
        bool sticky;     // the folder sticky and open to all, run by nobody
        bool own;        // nobody's own list there, which may be replaced
    };
    const row rows[] = {
        {"a sticky folder, another's list", 0, true, false},
        {"a sticky folder, one's own list", 0, true, true},
        {"an append-only folder", FS_APPEND_FL, false, false},
        {"an immutable folder", FS_IMMUTABLE_FL, false, false},
    };
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        bbs b;
        std::string list = b.dir.put("list.txt", kPrevious);
        ino_t before = inode_of(list);
        run_options o;
        if (w.sticky) {
            chmod(b.dir.path.c_str(), 01777);
            chmod(list.c_str(), 0666);
            o.unprivileged = true;
            if (b.run({"--version"}, o).status != 0) {
                // A build in a private folder, as dpkg-buildpackage's: nobody
                // may not run the program there.
                std::cout << "[  SKIPPED ] " << w.what << ": nobody may not run the program here\n";
                continue;
            }
            if (w.own) {
                ASSERT_EQ(chown(list.c_str(), 65534, 65534), 0);
            }
        }
        int folder = open(b.dir.path.c_str(), O_RDONLY | O_DIRECTORY);
        int was = 0;
        int with = 0;
        bool flagged = w.flags == 0 || (ioctl(folder, FS_IOC_GETFLAGS, &was) == 0 &&
                                        ioctl(folder, FS_IOC_SETFLAGS, &(with = was | w.flags)) == 0);
        if (!flagged) {
            close(folder);
            std::cout << "[  SKIPPED ] " << w.what << ": " << std::strerror(errno) << "\n";
            continue;
        }
        run_result r = b.run({"ctrl", "list.txt"}, o);
        if (w.flags) ioctl(folder, FS_IOC_SETFLAGS, &was);
        close(folder);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(b.list(), b.unsorted());
        EXPECT_EQ(inode_of(list) == before, !w.own);  // written in place, or replaced
        EXPECT_EQ(strays(b), std::set<std::string>{});
    }
}

TEST(WholeList, AFileOfNoNameThatCannotBeNamedGivesWayToAHiddenOne) {
    // As nobody, who has no privilege to link a file of no name by its
    // descriptor, in a mount namespace that hides the run's /proc/self/fd.
    if (geteuid() != 0 || wait_for(spawn({"unshare", "-m", "true"})) != 0) GTEST_SKIP() << "needs root, and unshare";
    bbs b;
    std::string list = b.dir.put("list.txt", kPrevious);
    ino_t before = inode_of(list);
    chmod(b.dir.path.c_str(), 0777);
    ASSERT_EQ(chown(list.c_str(), 65534, 65534), 0);  // nobody's own, which a new list may replace
    run_options o;
    o.unprivileged = true;
    if (b.run({"--version"}, o).status != 0) GTEST_SKIP() << "nobody may not run the program here";
    int status = wait_for(spawn({"unshare", "-m", "sh", "-c",
                                 "mount -t tmpfs none /proc/$$/fd && cd \"$1\" && "
                                 "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" ctrl list.txt",
                                 TOLMIRAN_BIN, b.dir.path}));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(b.list(), b.unsorted());
    EXPECT_NE(inode_of(list), before);
    EXPECT_EQ(strays(b), std::set<std::string>{});
}

TEST(WholeList, ListWhoseFolderTakesNoNewFileIsWrittenInPlace) {
    bbs b;
    b.dir.put("list.txt", kPrevious);
    ino_t before = inode_of(b.dir / "list.txt");
    // A folder its user may not write, as nobody; a list mounted on its
    // own, as root.
    run_options o = in_dir("");
    o.unprivileged = true;
    bool as_nobody = geteuid() == 0 && b.run({"--version"}, o).status == 0;
    if (as_nobody) {
        chmod((b.dir / "list.txt").c_str(), 0666);
        EXPECT_EQ(b.run({"ctrl", "list.txt"}, o).status, 0);
        EXPECT_EQ(b.list(), b.unsorted());
        EXPECT_EQ(inode_of(b.dir / "list.txt"), before);
    }
    std::string alone = b.dir.put("alone.lst", kPrevious);
    if (mount(alone.c_str(), (b.dir / "list.txt").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        if (!as_nobody) GTEST_SKIP() << "needs root: " << std::strerror(errno);
        return;
    }
    run_result r = b.run({"ctrl", "list.txt"});
    umount((b.dir / "list.txt").c_str());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(b.list("alone.lst"), b.unsorted());
    EXPECT_EQ(strays(b), std::set<std::string>{"alone.lst"});
}

TEST(WholeList, AListWrittenInPlaceGetsItsLinesOnceFileCnfIsRead) {
    // A list mounted on its own is written in place, where a kill shows
    // what was written: so its lines wait for the end of the read, and a
    // run killed while it reads leaves it as cut at its open, empty, never
    // ending in a cut path. FILE.CNF is taken for a settled one, whose lines
    // would otherwise go out as it is read.
    bbs b(numbered(kDirsOfThreeWrites));
    b.dir.put("list.txt", kPrevious);
    std::string alone = b.dir.put("alone.lst", kPrevious);
    if (mount(alone.c_str(), (b.dir / "list.txt").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "needs root: " << std::strerror(errno);
    std::string stall = b.dir / "stall";
    mkfifo(stall.c_str(), 0600);
    // Read 40 is well inside the directories, after more than a buffer of lines.
    run_options o = in_dir("", {"TOLMIRAN_FAULT=stamp:0-99:0,read:40:stall", "TOLMIRAN_STALL=" + stall});
    o.program = TOLMIRAN_FAULTY;
    std::string seen = "not held";
    o.meanwhile = [&](std::intptr_t pid) {
        int held = open(stall.c_str(), O_WRONLY);
        seen = b.list("alone.lst");
        kill(static_cast<pid_t>(pid), SIGKILL);
        close(held);
    };
    run_result r = b.run({"ctrl", "list.txt"}, o);
    umount((b.dir / "list.txt").c_str());
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(seen, "");
    EXPECT_EQ(b.list("alone.lst"), "");
}

}  // namespace
