// The console on a real pseudo-terminal.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/banner.h"
#include "expected.h"
#include "run_helpers.h"

namespace {

// On Windows the console is tested in-process: win_console_test.cpp.
#ifndef _WIN32

// ANSI forms of the DOS colours the program sets.
const std::string kClear = "\x1b[0m\x1b[H\x1b[2J";
const std::string kLightBlue = "\x1b[25;94m", kRed = "\x1b[25;31m", kMagenta = "\x1b[25;35m",
                  kLightMagenta = "\x1b[25;95m", kLightGreen = "\x1b[25;92m", kWhite = "\x1b[25;97m",
                  kBlinkLightRed = "\x1b[5;91m";
const std::string kOwnColours = "\x1b[0m";  // the terminal's own
const std::string kDot = "\u2219";          // code page 437 byte 249
const std::string kIndex = "\x1b" "D";

// An xterm in a UTF-8 locale, as a sysop's terminal is.
std::vector<std::string> xterm(const std::string& lang = "C.UTF-8") {
    return {"TERM=xterm", "LANG=" + lang, "LC_ALL=", "LC_CTYPE="};
}

std::string banner_on_screen() {
    return kClear + kLightBlue + "FREQ List/File Directory Generator v" + kVersion + " " + kRed + kDot +
           " Sep 04 1994 " + kDot + " " + kMagenta + kCredit + "\r" + kIndex + kLightMagenta + kNotice + "\r" + kIndex +
           kLightGreen + "For Use With Synchronet Bulletin Board Systems v2.0\r" + kIndex + kIndex;
}

// A run of the program in the BBS, on a terminal.
run_result on_terminal(const bbs& b, const std::vector<std::string>& args, run_options opt = in_dir("", xterm())) {
    opt.cwd = b.dir.path;
    return run_tool_on_pty(args, opt);
}

TEST(Console, BannerAndMissingPathLineOnATerminal) {
    run_result r = run_tool_on_pty({}, in_dir("", xterm()));
    EXPECT_EQ(r.status, 1);
    // Standard output shares the terminal: the usage text comes between, in
    // the terminal's own colours.
    std::string usage_start = "usage: tolmiran";
    std::size_t at = r.out.find(usage_start);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.out.substr(0, at), banner_on_screen() + kOwnColours);
    // The run leaves the terminal in its own colours, at the start of a line.
    std::string tail = kBlinkLightRed + "Filename not specified\a" + kIndex + kOwnColours + "\r";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST(Console, CompleteRunInProgramOrder) {
    bbs b(numbered(2));
    run_result r = on_terminal(b, {"/s", "ctrl", "list"});
    EXPECT_EQ(r.status, 0);
    std::string after_banner = r.out.substr(banner_on_screen().size());
    EXPECT_EQ(after_banner, kOwnColours + "\r\r\nReading FILE.CNF...\rRead FILE.CNF      \r\r\n\r\n" + kBlinkLightRed +
                                "Sorting file list..." + kLightGreen + "\rDone.               \r" + kIndex +
                                kWhite + "Writing to output file (LIST)...\r" + kIndex + kLightBlue + "\rDone.\r" +
                                kIndex + kOwnColours + "\r");
}

// Unattended, the terminal is neither cleared nor written to, but for a
// fault's own lines.
TEST(Console, QuietRunLeavesTheTerminalAlone) {
    bbs b(numbered(2));
    run_result r = on_terminal(b, {"--quiet", "/s", "ctrl", "list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    r = on_terminal(b, {"--quiet", "ctrl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf(expected::usage) + kBlinkLightRed + "Filename not specified\a" + kIndex + kOwnColours + "\r");
}

TEST(Console, WithoutUtf8LocaleBytesPassUnchanged) {
    run_result r = run_tool_on_pty({"/?"}, in_dir("", xterm("C")));
    EXPECT_NE(r.out.find(kRed + "\xF9 Sep 04 1994 \xF9 "), std::string::npos);
}

// What a terminal shows after these bytes, as far as the tests look: whether
// a colour of ours is set, and the cursor's column. Output processing is off
// on the test's terminal, so a LF moves down only.
struct screen_state {
    bool coloured = false;
    std::size_t column = 0;
};

screen_state state_after(const std::string& bytes) {
    screen_state s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t end = bytes.find_first_of("mHJ", i + 2);
            if (end == std::string::npos) break;
            if (bytes[end] == 'm') s.coloured = bytes.compare(i, end + 1 - i, kOwnColours) != 0;
            if (bytes[end] == 'H') s.column = 0;
            i = end;
        } else if (c == 0x1b) {
            ++i;  // the index: down one line, same column
        } else if (c == '\r') {
            s.column = 0;
        } else if (c == '\b') {
            if (s.column) --s.column;
        } else if (c >= 32 && (c & 0xC0) != 0x80) {
            ++s.column;  // a character, counted at its first byte
        }
    }
    return s;
}

TEST(Console, StandardOutputAndTheEndShowInTheTerminalsOwnColours) {
    struct row {
        std::vector<std::string> args;
        std::vector<std::string> stdout_texts;  // each must show in the terminal's own colours
    };
    for (const row& c : std::vector<row>{
             {{}, {"usage: tolmiran"}},
             {{"/?"}, {"usage: tolmiran"}},
             {{"/X", "ctrl", "list"}, {"\aUnknown option", "usage: tolmiran"}},
             {{"nowhere", "list"}, {"Error opening nowhere\\FILE.CNF"}},
             {{"ctrl", "ctrl"}, {"NOPEN: ACCESS DENIED", "Error opening/creating ctrl"}},
             {{"/s", "ctrl", "list"}, {"Reading FILE.CNF...", "Read FILE.CNF"}},
         }) {
        bbs b(numbered(2));
        run_result r = on_terminal(b, c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        for (const std::string& text : c.stdout_texts) {
            std::size_t at = r.out.find(text);
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_FALSE(state_after(r.out.substr(0, at)).coloured) << text;
        }
        screen_state end = state_after(r.out);
        EXPECT_FALSE(end.coloured);
        EXPECT_EQ(end.column, 0u);
    }
}

TEST(Console, TerminalWithoutCapabilitiesGetsThePlainBytes) {
    // No TERM, an empty one and "dumb": the bytes are those of a console
    // that is no terminal, standard output's among them.
    for (const char* term : {"TERM=", "TERM=dumb"}) {
        for (std::string locale : {"C.UTF-8", "C"}) {
            std::vector<std::string> env = xterm(locale);
            env[0] = term;
            run_result r = run_tool_on_pty({}, in_dir("", env));
            SCOPED_TRACE(std::string(term) + " " + locale);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, expected::banner + crlf(expected::usage) + "Filename not specified\a\n");
        }
    }
    bbs b(numbered(2));
    std::vector<std::string> env = xterm();
    env[0] = "TERM=dumb";
    run_result r = on_terminal(b, {"/s", "ctrl", "list"}, in_dir("", env));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected::banner + crlf(expected::reading) + expected::sorting +
                         "Writing to output file (LIST)...\r\n\rDone.\r\n");
}

TEST(Console, NamesTypedInUtf8ShowAsTypedAndOtherHighBytesAsGlyphs) {
    struct row {
        std::string list, shown;
    };
    for (const row& c : std::vector<row>{
             {"caf\xC3\xA9.lst", "CAF\xC3\xA9.LST"},            // é typed in UTF-8
             {"\xE2\x82\xAC.lst", "\xE2\x82\xAC.LST"},          // a three-byte character
             {"x\xF9y.lst", "X" + kDot + "Y.LST"},              // byte 249, no UTF-8: the dot
             {"caf\xC3.lst", "CAF\xE2\x94\x9C.LST"},            // a cut sequence: the glyph of byte 195
         }) {
        bbs b(numbered(2));
        run_result r = on_terminal(b, {"ctrl", c.list});
        SCOPED_TRACE(c.list);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(kWhite + "Writing to output file (" + c.shown + ")...\r"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(kRed + kDot + " Sep 04 1994 " + kDot + " "), std::string::npos);
        EXPECT_TRUE(file_exists(b.dir / c.list));
    }
}

TEST(Console, ListNamedConGoesToTheTerminal) {
    for (const char* con : {"CON", "con", "Con.lst", "CON:"}) {
        bbs b(numbered(2));
        run_result r = on_terminal(b, {"ctrl", con});
        SCOPED_TRACE(con);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(b.unsorted()), std::string::npos) << r.out;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(b.dir.path), {}), 1);  // ctrl alone
    }
}

// A run on the terminal that is held at its second write until the test
// opens the FIFO `stall` and closes it again.
run_options held_at_second_write(const std::string& stall) {
    EXPECT_EQ(mkfifo(stall.c_str(), 0600), 0);
    run_options o = in_dir("", xterm());
    o.env.push_back("TOLMIRAN_FAULT=write:1:stall");
    o.env.push_back("TOLMIRAN_STALL=" + stall);
    o.program = TOLMIRAN_FAULTY;
    return o;
}

TEST(Console, SignalWhileTheListIsWrittenPutsTheTerminalBack) {
    bbs d(numbered(kDirsOfThreeWrites));
    std::string stall = d.dir / "stall";
    run_options o = held_at_second_write(stall);
    o.meanwhile = [&](std::intptr_t pid) {
        int held = open(stall.c_str(), O_WRONLY);  // meets the run held at its second write
        kill(static_cast<pid_t>(pid), SIGTERM);
        close(held);
    };
    run_result r = on_terminal(d, {"ctrl", "list"}, o);
    EXPECT_EQ(r.signal, SIGTERM);
    std::string tail = kWhite + "Writing to output file (LIST)...\r" + kIndex + kOwnColours + "\r";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(d.list("list"), "");
}

// The children of `pid`, as /proc tells.
std::vector<int> children_of(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<int> kids;
    for (int kid; in >> kid;) kids.push_back(kid);
    return kids;
}

char state_of(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

TEST(Console, RunStoppedByCtrlZPutsTheTerminalBackAndTakesItsColoursUpAgain) {
    bbs d(numbered(kDirsOfThreeWrites));
    std::string stall = d.dir / "stall";
    run_options o = held_at_second_write(stall);
    // A job of a shell with job control, as at a prompt: a process group
    // that is not orphaned, which alone may stop. The shell's wait ends at
    // the stop too (status 128 + SIGTSTP), and waits again; the shell's
    // status is the run's.
    o.program = "/bin/sh";
    o.meanwhile = [&](std::intptr_t shell) {
        int held = open(stall.c_str(), O_WRONLY);  // meets the run held at its second write
        std::vector<int> run = children_of(static_cast<int>(shell));
        EXPECT_EQ(run.size(), 1u);
        if (run.size() == 1) {
            kill(run[0], SIGTSTP);
            while (state_of(run[0]) != 'T') std::this_thread::sleep_for(std::chrono::milliseconds(2));
            kill(run[0], SIGCONT);
        }
        close(held);
    };
    run_result r = on_terminal(
        d, {"-c", "set -m; \"$0\" \"$@\" & wait $!; s=$?; while [ $s = 148 ]; do wait $!; s=$?; done; exit $s", TOLMIRAN_FAULTY, "ctrl", "list"},
        o);
    EXPECT_EQ(r.status, 0);
    std::string stop = kWhite + "Writing to output file (LIST)...\r" + kIndex + kOwnColours + "\r" + kLightBlue +
                       "\rDone.\r" + kIndex + kOwnColours + "\r";
    EXPECT_NE(r.out.find(stop), std::string::npos) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
    EXPECT_EQ(d.list("list"), d.unsorted());
}

#endif

}  // namespace
