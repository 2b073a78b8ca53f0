// The man page says what the program does: its texts and statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/banner.h"
#include "run_helpers.h"

namespace {

// The page with its roff escapes for "\" and "-" read back as text.
std::string page_text(const char* page = MAN_PAGE) {
    std::string raw = read_file(page), out;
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
                             std::string(".BI --exclude \" PATTERN\""), std::string(".B --open-only"),
                             std::string("(restricted on the BBS)"), std::string("(excluded)"),
                             std::string("Missing directories:")})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

TEST(ManPage, SrifPageHoldsItsStatusesAndTexts) {
    std::string page = page_text(SRIF_MAN_PAGE);
    for (std::string text : {".B 0\n", ".B 1\n", ".B --log", ".B --try", "Error opening the log", "Nothing sent:"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

// Both pages keep their sections in the order a reader of Debian's pages
// looks for them in, so that an option or a note added later has one place.
TEST(ManPage, SectionsStandInDebiansOrder) {
    const std::vector<std::string> order = {"NAME",        "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                            "EXIT STATUS", "ENVIRONMENT", "FILES",   "NOTES",
                                            "BUGS",        "EXAMPLES", "SEE ALSO"};
    for (const char* file : {MAN_PAGE, SRIF_MAN_PAGE}) {
        SCOPED_TRACE(file);
        std::string page = read_file(file);
        std::vector<std::string> sections;
        for (std::size_t at = 0; (at = page.find("\n.SH ", at)) != std::string::npos; ++at) {
            std::size_t from = at + 5, end = page.find('\n', from);
            std::string name = page.substr(from, end - from);
            if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
            sections.push_back(name);
        }
        std::size_t next = 0;
        for (const std::string& name : sections) {
            auto it = std::find(order.begin() + static_cast<std::ptrdiff_t>(next), order.end(), name);
            ASSERT_NE(it, order.end()) << name << " is out of order or not one of Debian's sections";
            next = static_cast<std::size_t>(it - order.begin()) + 1;
        }
        for (const char* needed : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "SEE ALSO"})
            EXPECT_NE(std::find(sections.begin(), sections.end(), needed), sections.end()) << needed;
    }
}

}  // namespace
