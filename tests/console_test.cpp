// The console on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/banner.h"
#include "cnf_writer.h"
#include "run_helpers.h"

namespace {

// On Windows the console is tested in-process: win_console_test.cpp.
#ifndef _WIN32

// ANSI forms of the DOS colours the program sets.
const std::string kClear = "\x1b[0m\x1b[H\x1b[2J";
const std::string kLightBlue = "\x1b[25;94m", kRed = "\x1b[25;31m", kMagenta = "\x1b[25;35m",
                  kLightMagenta = "\x1b[25;95m", kLightGreen = "\x1b[25;92m", kWhite = "\x1b[25;97m",
                  kBlinkLightRed = "\x1b[5;91m";
const std::string kDot = "\u2219";  // code page 437 byte 249
const std::string kIndex = "\x1b" "D";

std::string banner_on_screen() {
    return kClear + kLightBlue + "FREQ List/File Directory Generator v" + kVersion + " " + kRed + kDot +
           " Sep 04 1994 " + kDot + " " + kMagenta + kCredit + "\r" + kIndex + kLightMagenta + kNotice + "\r" + kIndex +
           kLightGreen + "For Use With Synchronet Bulletin Board Systems v2.0\r" + kIndex + kIndex;
}

TEST(Console, BannerAndMissingPathLineOnATerminal) {
    run_result r = run_tool_on_pty({}, in_dir("", {"LANG=C.UTF-8", "LC_ALL="}));
    EXPECT_EQ(r.status, 1);
    // Standard output shares the terminal: the usage text comes between.
    std::string usage_start = "usage: tolmiran";
    std::size_t at = r.out.find(usage_start);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.out.substr(0, at), banner_on_screen());
    std::string tail = kBlinkLightRed + "Filename not specified\a" + kIndex;
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST(Console, CompleteRunInProgramOrder) {
    temp_dir d;
    std::filesystem::create_directory(d / "ctrl");
    cnf::layout l;
    l.dirs = {cnf::dir_record("B:\\"), cnf::dir_record("A:\\")};
    cnf::write_file(d / "ctrl/FILE.CNF", cnf::build(l));
    run_result r = run_tool_on_pty({"/s", "ctrl", "list"}, in_dir(d.path, {"LANG=C.UTF-8", "LC_ALL="}));
    EXPECT_EQ(r.status, 0);
    std::string after_banner = r.out.substr(banner_on_screen().size());
    EXPECT_EQ(after_banner, "\r\r\nReading FILE.CNF...\rRead FILE.CNF      \r\r\n\r\n" + kBlinkLightRed +
                                "Sorting file list..." + kLightGreen + "\rDone.               \r" + kIndex +
                                kWhite + "Writing to output file (LIST)...\r" + kIndex + kLightBlue + "\rDone.\r" +
                                kIndex);
}

TEST(Console, WithoutUtf8LocaleBytesPassUnchanged) {
    run_result r = run_tool_on_pty({"/?"}, in_dir("", {"LANG=C", "LC_ALL=", "LC_CTYPE="}));
    EXPECT_NE(r.out.find(kRed + "\xF9 Sep 04 1994 \xF9 "), std::string::npos);
}

#endif

}  // namespace
