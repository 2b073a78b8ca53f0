// chprintf: one text to the console and to a file handle, each its own way.
#include <gtest/gtest.h>

#include "dos/file.h"
#include "kit/kit.h"
#include "run_helpers.h"

namespace {

TEST(Chprintf, ConsoleGetsTheTextAndEachHandleItsOwnMode) {
    temp_dir d;
    d.put("append.log", "old\n");
    struct row {
        const char* file;
        int access;
        std::string before, after;
    };
    const row rows[] = {
        {"text.log", DOS_WRONLY | DOS_CREAT | DOS_TEXT, "", "Line\r\r\n50% done, 100%\r\n"},
        {"binary.log", DOS_WRONLY | DOS_CREAT | DOS_BINARY, "", "Line\r\n50% done, 100%\n"},
        {"append.log", DOS_WRONLY | DOS_APPEND | DOS_BINARY, "old\n", "old\nLine\r\n50% done, 100%\n"},
    };
    for (const row& r : rows) {
        int h = dos_open((d / r.file).c_str(), r.access, DOS_DENYALL);
        ASSERT_GE(h, 0);
        output_capture con(2);
        chprintf(h, "Line\r\n");
        chprintf(h, "%s done, 100%%\n", "50%");
        chprintf(h, "%s", "");  // an empty text shows and writes nothing
        EXPECT_EQ(con.take(), "Line\r\n50% done, 100%\n") << r.file;
        dos_close(h);
        EXPECT_EQ(d.get(r.file), r.after) << r.file;
    }
}

TEST(Chprintf, LongTextIsCutAt1023Bytes) {
    temp_dir d;
    int h = dos_open((d / "long").c_str(), DOS_WRONLY | DOS_CREAT | DOS_BINARY, DOS_DENYALL);
    output_capture con(2);
    chprintf(h, "%s|%s", std::string(1000, 'a').c_str(), std::string(5000, 'b').c_str());
    std::string shown = con.take();
    dos_close(h);
    std::string want = std::string(1000, 'a') + "|" + std::string(22, 'b');
    EXPECT_EQ(shown, want);
    EXPECT_EQ(d.get("long"), want);
}

TEST(Chprintf, FailedHandleWriteGoesUnnoticed) {
    output_capture con(2);
    chprintf(-1, "still shown %d\n", 7);
    EXPECT_EQ(con.take(), "still shown 7\n");
}

}  // namespace
