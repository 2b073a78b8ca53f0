// The man page says what the program does: its texts and statuses.
#include <gtest/gtest.h>

#include "app/banner.h"
#include "run_helpers.h"

namespace {

// The page with its roff escapes for "\" and "-" read back as text.
std::string page_text() {
    std::string raw = read_file(MAN_PAGE), out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw.compare(i, 4, "\\(rs") == 0) {
            out += '\\';
            i += 3;
        } else if (raw.compare(i, 2, "\\-") == 0) {
            out += '-';
            i += 1;
        } else {
            out += raw[i];
        }
    }
    return out;
}

TEST(ManPage, HoldsTheProgramsOwnTexts) {
    std::string page = page_text();
    for (std::string text : {std::string(kCredit), std::string(kNotice), std::string("v") + kVersion,
                             std::string("; For Use With Synchronet Bulletin Board Systems v2.0"),
                             std::string("; FREQ List/File Directory Generator v") + kVersion, std::string("Sep 04 1994"),
                             std::string("NOPEN: ACCESS DENIED"), std::string("Reading FILE.CNF..."),
                             std::string(".B 255"), std::string(".B 1\n"), std::string(".B 0\n"),
                             std::string("flock -s"), std::string("flock -n"), std::string(".B 2\n"),
                             std::string(".B --check"), std::string(".B --host-paths"), std::string(".B --quiet"), std::string("--drive"),
                             std::string("Missing directories:")})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

}  // namespace
