// The version is written once, in project() of CMakeLists.txt, and reaches
// the program from there; the files that state it again must agree.
#include <gtest/gtest.h>

#include "app/banner.h"
#include "run_helpers.h"

namespace {

TEST(Version, EveryFileThatStatesItAgreesWithTheBuild) {
    const std::string v = kVersion;
    struct place {
        const char* file;
        std::string begins;  // how its first line begins
        std::string holds;   // the version as that line states it
    } places[] = {
        {DEBIAN_CHANGELOG, "tolmiran (", "tolmiran (" + v + "-"},  // with the package's revision
        {MAN_PAGE, ".TH TOLMIRAN 1 ", "\"tolmiran " + v + "\""},
        {SRIF_MAN_PAGE, ".TH TOLMIRAN-SRIF 1 ", "\"tolmiran " + v + "\""},
    };
    for (const place& p : places) {
        std::string text = read_file(p.file);
        std::string line = text.substr(0, text.find('\n'));
        SCOPED_TRACE(p.file);
        EXPECT_EQ(line.rfind(p.begins, 0), 0u) << line;
        EXPECT_NE(line.find(p.holds), std::string::npos) << line;
    }
}

}  // namespace
