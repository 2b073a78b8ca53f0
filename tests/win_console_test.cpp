// The console and the key read on a real Windows console. Under Wine a
// console exists only when the test runs on a terminal: ctest runs these
// once more inside a pseudo-terminal (script(1)), and here, on pipes, they
// are skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "dos/console.h"
#include "dos/keyboard.h"
#include "kit/kit.h"

namespace {

bool is_console(DWORD which) {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

const char* const kNoConsole = "no Windows console here (under Wine, one exists only on a terminal: ctest runs this "
                               "test again inside a pseudo-terminal)";

// A screen buffer of its own as standard error, so that what the test
// runner prints elsewhere moves nothing here.
struct own_screen {
    HANDLE before = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE buf = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    explicit own_screen(WORD attributes) {
        SetConsoleTextAttribute(buf, attributes);
        SetStdHandle(STD_ERROR_HANDLE, buf);
    }
    ~own_screen() {
        SetStdHandle(STD_ERROR_HANDLE, before);
        CloseHandle(buf);
    }
    wchar_t glyph(SHORT x, SHORT y) {
        wchar_t c = 0;
        DWORD got;
        ReadConsoleOutputCharacterW(buf, &c, 1, COORD{x, y}, &got);
        return c;
    }
    WORD colours(SHORT x, SHORT y) {
        WORD a = 0;
        DWORD got;
        ReadConsoleOutputAttribute(buf, &a, 1, COORD{x, y}, &got);
        return a;
    }
    COORD cursor() {
        CONSOLE_SCREEN_BUFFER_INFO info;
        GetConsoleScreenBufferInfo(buf, &info);
        return info.dwCursorPosition;
    }
};

TEST(WinConsole, ClearsToTheColoursFoundAndWritesGlyphsInColour) {
    if (!is_console(STD_OUTPUT_HANDLE)) GTEST_SKIP() << kNoConsole;
    own_screen s(0x1E);  // yellow on blue under the cursor at start
    DWORD wrote;
    WriteConsoleW(s.buf, L"old text", 8, &wrote, nullptr);
    dos_clrscr();
    EXPECT_EQ(s.cursor().X, 0);
    EXPECT_EQ(s.cursor().Y, 0);
    EXPECT_EQ(s.glyph(0, 0), L' ');
    EXPECT_EQ(s.colours(40, 10), 0x1E);

    dos_textcolor(DOS_BLINK | 12);  // light red; the blink cannot show
    dos_cputs("AB\n\xF9", 4);
    EXPECT_EQ(s.glyph(0, 0), L'A');
    EXPECT_EQ(s.glyph(1, 0), L'B');
    EXPECT_EQ(s.colours(0, 0), 0x1C);  // the background stays
    EXPECT_EQ(s.glyph(2, 1), 0x2219);  // one line down in the same column, code page 437 glyph
    EXPECT_EQ(s.colours(2, 1), 0x1C);
    dos_cputs("\r\b", 2);
    EXPECT_EQ(s.cursor().X, 0);  // to the left edge, and not past it
    EXPECT_EQ(s.cursor().Y, 1);
    dos_textcolor(10);
    dos_cprintf("%d%%", 5);
    EXPECT_EQ(s.glyph(0, 1), L'5');
    EXPECT_EQ(s.glyph(1, 1), L'%');
    EXPECT_EQ(s.colours(0, 1), 0x1A);
}

// ctest types an up arrow, "y", Insert and "n" into the terminal for this
// one. (Wine's terminal console takes no function keys.)
TEST(WinConsole, KeysArriveAsDosGivesThem) {
    if (!is_console(STD_INPUT_HANDLE)) GTEST_SKIP() << kNoConsole;
    // wine_terminal.sh types the keys once it sees this on the terminal.
    std::printf("WAITING_FOR_KEYS\n");
    std::fflush(stdout);
    EXPECT_EQ(dos_getch(), 0);  // the console gives 224 here; DOS gives 0
    EXPECT_EQ(dos_getch(), 72);
    EXPECT_EQ(dos_getch(), 'y');
    // Insert is 0 and then 82 ("R"): two keys that are no answer, then the no.
    EXPECT_FALSE(yesno("Go on"));
}

}  // namespace
