// The kit's prompts and line read, on real standard input: pipes and a
// pseudo-terminal.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>

#include "run_helpers.h"

namespace {

// Runs the program KIT_PROBE and checks what its prompts and key reads print and return. The
// tables of the first tests go through probe(), which gives the input on a pipe and collects both
// outputs and the exit status. The later tests use pty_session, where the probe has a terminal and
// all it prints gathers in one string. There the order matters: wait for the text that shows the
// probe is ready, wait until echo is off, type, and then call finish() for the status and the last
// of the output.
run_result probe(const std::vector<std::string>& args, const std::string& input) {
    run_options o;
    o.program = KIT_PROBE;
    o.piped = true;
    o.input = input;
    return run_tool(args, o);
}

// The same bytes as crlf("Yes\r\n\n") gives: each LF gains a CR, so the CR already there is
// doubled.
const std::string kYes = "Yes\r\r\n\r\n", kNo = "No\r\r\n\r\n";

TEST(Prompts, AnswerTableOnPipedInput) {
    // One run: the prompt, the flag and keys it starts with, and what must come of it. The exit
    // status is the prompt's result, and its sense differs: "yes" is 1 from yesno but 0 from
    // noyes.
    struct row {
        const char* prompt;
        bool aborted;
        std::string keys;
        std::string answer;  // the echo after the question
        int result;
        int aborted_after;
    };
    // Keys that hold a NUL are built with an explicit length, as the literal would otherwise end
    // there. With the flag set, yesno takes "x" for no where it would else wait on, and noyes
    // answers no even to "Y". The flag is cleared after a no and stays set after a yes.
    const row rows[] = {
        {"yesno", false, "Y", kYes, 1, 0},
        {"yesno", false, "y", kYes, 1, 0},
        {"yesno", false, "\r", kYes, 1, 0},
        {"yesno", false, "N", kNo, 0, 0},
        {"yesno", false, "n", kNo, 0, 0},
        {"yesno", false, std::string("x1 \x1b\x03\n\0n", 8), kNo, 0, 0},  // no answer: waited past
        {"yesno", false, std::string("\0Y", 2), kYes, 1, 0},                // two-byte key, judged byte by byte
        {"yesno", false, "", kYes, 1, 0},                                  // end of input is Enter
        {"yesno", false, "q", kYes, 1, 0},
        {"yesno", true, "Y", kYes, 1, 1},
        {"yesno", true, "\r", kYes, 1, 1},
        {"yesno", true, "n", kNo, 0, 0},
        {"yesno", true, "x", kNo, 0, 0},
        {"noyes", false, "Y", kYes, 0, 0},
        {"noyes", false, "y", kYes, 0, 0},
        {"noyes", false, "\r", kNo, 1, 0},
        {"noyes", false, "N", kNo, 1, 0},
        {"noyes", false, "n", kNo, 1, 0},
        {"noyes", false, "x y", kYes, 0, 0},
        {"noyes", false, "", kNo, 1, 0},
        {"noyes", true, "Y", kNo, 1, 0},
        {"noyes", true, "x", kNo, 1, 0},
        {"noyes", true, "\r", kNo, 1, 0},
    };
    for (const row& r : rows) {
        std::vector<std::string> args{r.prompt};
        if (r.aborted) args.push_back("aborted");
        // The percent sign checks that the question is printed as it is: taken as a printf format,
        // "% o" would be a conversion.
        args.push_back("Delete 100% of it");
        run_result got = probe(args, r.keys);
        SCOPED_TRACE(std::string(r.prompt) + (r.aborted ? " aborted " : " ") + testing::PrintToString(r.keys));
        std::string question = std::string("Delete 100% of it ") + (std::string(r.prompt) == "yesno" ? "(Y/n) ? " : "(y/N) ? ");
        EXPECT_EQ(got.out, question + r.answer);
        EXPECT_EQ(got.status, r.result);
        // Standard error must hold this one line and nothing else.
        EXPECT_EQ(got.err, "aborted=" + std::to_string(r.aborted_after) + "\n");
    }
}

TEST(ClearKb, TakesOneWholeLineWhateverItsLength) {
    struct row {
        std::string input, keys_after;
    };
    // What follows the line shows how much was taken: each later key is printed by its code, "Z"
    // as 90 and LF as 10. The 300 characters must go as one line, an empty line counts as a line,
    // and the end of input ends a line that has no LF.
    for (const row& r : std::vector<row>{
             {"short line\nZ", "key 90\nend\n"},
             {std::string(300, 'L') + "\nZ\n", "key 90\nkey 10\nend\n"},
             {"\nZ", "key 90\nend\n"},
             {"no line end", "end\n"},
             {"", "end\n"},
         }) {
        run_result got = probe({"clear_kb"}, r.input);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.err, r.keys_after) << r.input.substr(0, 20);
        EXPECT_EQ(got.out, "");
    }
}

// On Windows the key read is tested on a console: win_console_test.cpp.
#ifndef _WIN32
// The probe on a pseudo-terminal, driven key by key.
struct pty_session {
    int master = -1;
    int pid = -1;
    // All that the terminal has sent so far. It only grows, so a text that came early can still be
    // looked up after finish().
    std::string seen;

    explicit pty_session(const std::vector<std::string>& args) {
        // The child gets the new terminal as its controlling terminal and its three standard
        // streams; this process keeps the master side.
        pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            std::vector<std::string> argv{KIT_PROBE};
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> cv;
            // The pointers lead into the strings of argv, which must stay unchanged until execv.
            for (std::string& s : argv) cv.push_back(s.data());
            cv.push_back(nullptr);
            execv(cv[0], cv.data());
            // Reached only when execv fails. _exit leaves out the exit handlers and the buffered
            // output that the child has copied from the test process.
            _exit(127);
        }
    }
    ~pty_session() {
        // A failed ASSERT leaves a test early with the child still running, so it is ended and
        // reaped here. After finish() pid is -1, and kill(-1) would signal every process it may
        // reach.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
    }
    // Reads until `text` has been seen or five seconds have passed.
    bool wait_for(const std::string& text) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (seen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{master, POLLIN, 0};
            // Waits a tenth of a second at most, so that the deadline is looked at even when
            // nothing arrives.
            if (poll(&p, 1, 100) == 1) {
                char buf[4096];
                ssize_t n = read(master, buf, sizeof buf);
                // On Linux a read from the master fails once the child's side is closed, so this
                // is the usual end of the output and not an error.
                if (n <= 0) return seen.find(text) != std::string::npos;
                seen.append(buf, static_cast<std::size_t>(n));
            }
        }
        return true;
    }
    // Waits until the program is in its key read (echo off), so that what is
    // typed next meets the read and not the line discipline.
    bool wait_for_key_read() {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        termios t;
        // The terminal's settings can be read through the master, so the child's switch to echo
        // off is seen from here.
        while (tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO)) {
            if (std::chrono::steady_clock::now() > end) return false;
            usleep(1000);
        }
        return true;
    }
    // ASSERT_EQ needs a function that returns void; when it fails it leaves type() only, and the
    // test goes on.
    void type(const std::string& keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    // Collects the rest of the output and returns the exit status, or the negative signal number,
    // as -SIGTERM. The output is read before waitpid, since a child that fills the terminal's
    // buffer would block and not end. The pid of -1 then tells the destructor that nothing is left
    // to kill.
    int finish() {
        wait_for("\x01never");  // drain until the child has gone
        int st = 0;
        waitpid(pid, &st, 0);
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
    }
};

// Returns the rest of the line after the first `tag`, or "" without one. If no LF follows, the
// length comes out huge and substr stops at the end of the text.
std::string line_after(const std::string& text, const std::string& tag) {
    std::size_t at = text.find(tag);
    if (at == std::string::npos) return "";
    std::string line = text.substr(at + tag.size(), text.find('\n', at) - at - tag.size());
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the terminal's own CR
    return line;
}

TEST(Keyboard, KeyReadOnATerminalIsUnechoedAndPutsTheTerminalBack) {
    pty_session s({"termios"});
    ASSERT_TRUE(s.wait_for("ready"));
    ASSERT_TRUE(s.wait_for_key_read());
    s.type("\x1b[A");  // the up arrow
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.seen.find("[A"), std::string::npos) << "echoed";
    EXPECT_NE(s.seen.find("key 0 72"), std::string::npos) << s.seen;
    std::string before = line_after(s.seen, "before "), after = line_after(s.seen, "after ");
    // Two missing lines would both read as "" and pass as equal below.
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after);
}

TEST(Keyboard, CtrlCAndEscapeArriveAsBytes) {
    // Each key has a session of its own, as finish() ends it. Ctrl-C must come as the byte 3 and
    // not as a signal, which the status 0 confirms, and a lone Escape must come through as 27
    // though the other keys begin with it too.
    for (auto [keys, shown] : {std::pair<std::string, std::string>{"\x03", "key 3 -2"}, {"\x1b", "key 27 -2"},
                               {"\x1b[24;2~", "key 0 136"}, {"\x1bOP", "key 0 59"}, {"\x1b[3~", "key 0 83"}}) {
        pty_session s({"termios"});
        ASSERT_TRUE(s.wait_for("ready"));
        ASSERT_TRUE(s.wait_for_key_read());
        s.type(keys);
        EXPECT_EQ(s.finish(), 0);
        EXPECT_NE(s.seen.find(shown), std::string::npos) << testing::PrintToString(keys) << s.seen;
    }
}

TEST(Keyboard, TerminalIsPutBackWhenTheProcessIsEndedWhileWaiting) {
    pty_session s({"termios"});
    ASSERT_TRUE(s.wait_for("ready"));
    std::string before = line_after(s.seen, "before ");
    ASSERT_TRUE(s.wait_for_key_read());
    // Sent only once echo is off: before that the settings are still the old ones, and the test
    // would pass with nothing put back.
    kill(s.pid, SIGTERM);
    // The process must still die of the signal, not exit with a status of its own.
    EXPECT_EQ(s.finish(), -SIGTERM);
    termios t;
    ASSERT_EQ(tcgetattr(s.master, &t), 0);
    char now[64];
    // Must match the text after "before " in the probe's output to the letter, since the two are
    // compared as strings.
    std::snprintf(now, sizeof now, "lflag=%x iflag=%x", static_cast<unsigned>(t.c_lflag),
                  static_cast<unsigned>(t.c_iflag));
    EXPECT_EQ(before, now);
}

TEST(Prompts, OnATerminalAnArrowIsNoAnswerAndShiftF6IsYes) {
    {
        pty_session s({"noyes", "Sure"});
        ASSERT_TRUE(s.wait_for("(y/N) ? "));
        ASSERT_TRUE(s.wait_for_key_read());
        s.type("\x1b[A");
        // Gives the probe time to read the arrow as a key by itself, before "y" follows. The
        // arrow's bytes are 0 and 72, and 72 is "H", so neither is an answer.
        usleep(100000);
        s.type("y");
        EXPECT_EQ(s.finish(), 0);  // yes
        EXPECT_NE(s.seen.find("Sure (y/N) ? Yes"), std::string::npos) << s.seen;
    }
    {
        pty_session s({"yesno", "Sure"});
        ASSERT_TRUE(s.wait_for("(Y/n) ? "));
        ASSERT_TRUE(s.wait_for_key_read());
        s.type("\x1b[17;2~");  // Shift-F6: 0, then scan code 89, "Y"
        EXPECT_EQ(s.finish(), 1);
    }
}

#endif

}  // namespace
