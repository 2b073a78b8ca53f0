// The console and the key read on a real Windows console. Under Wine a
// console exists only when the test runs on a terminal: ctest runs these
// once more inside a pseudo-terminal (script(1)), and here, on pipes, they
// are skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/keyboard.h"
#include "kit/kit.h"
#include "run_helpers.h"

namespace {

bool is_console(DWORD which) {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

const char* const kNoConsole = "no Windows console here (under Wine, one exists only on a terminal: ctest runs this "
                               "test again inside a pseudo-terminal)";

SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};

// A screen buffer of its own as standard error, so that what the test
// runner prints elsewhere moves nothing here; a child may take it too.
struct own_screen {
    HANDLE before = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE buf = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           &inheritable, CONSOLE_TEXTMODE_BUFFER, nullptr);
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
    CONSOLE_SCREEN_BUFFER_INFO info() {
        CONSOLE_SCREEN_BUFFER_INFO i{};
        GetConsoleScreenBufferInfo(buf, &i);
        return i;
    }
    COORD cursor() { return info().dwCursorPosition; }
    // The first row that begins with `text`, or -1.
    SHORT row_of(const std::wstring& text) {
        COORD size = info().dwSize;
        for (SHORT y = 0; y < size.Y; ++y) {
            std::wstring row(text.size(), L'\0');
            DWORD got = 0;
            ReadConsoleOutputCharacterW(buf, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &got);
            if (row == text) return y;
        }
        return -1;
    }
};

// Runs tolmiran in `dir` on this console, with standard output (unless
// `out` is given) and standard error on the screen buffer of `s`;
// `meanwhile` is called once it runs. Returns its exit code.
DWORD run_on(own_screen& s, const std::vector<std::string>& args, const std::string& dir, DWORD flags = 0,
             const std::function<void(const PROCESS_INFORMATION&)>& meanwhile = {}, HANDLE out = nullptr) {
    std::wstring cmd = L"tolmiran";
    for (const std::string& a : args) cmd += L" " + wide(a);  // none holds a blank
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null;
    si.hStdOutput = out ? out : s.buf;
    si.hStdError = s.buf;
    PROCESS_INFORMATION pi{};
    std::wstring program = wide(TOLMIRAN_BIN), cwd = wide(dir);
    if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE, flags, nullptr, cwd.c_str(), &si, &pi)) {
        ADD_FAILURE() << "cannot start " << TOLMIRAN_BIN;
        return 0;
    }
    CloseHandle(null);
    if (meanwhile) meanwhile(pi);
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "tolmiran did not end";
        TerminateProcess(pi.hProcess, 99);
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// Black on bright white: the top bit is the bright background here, which
// DOS would have taken for blink.
constexpr WORD kFound = 0xF0;

// What a screen shows when a run has ended: the screen cleared to the
// colours found, and those colours put back, the cursor at the start of a
// line.
void expect_put_back(own_screen& s) {
    CONSOLE_SCREEN_BUFFER_INFO i = s.info();
    EXPECT_EQ(s.colours(static_cast<SHORT>(i.dwSize.X - 1), static_cast<SHORT>(i.dwSize.Y - 1)), kFound);
    EXPECT_EQ(i.wAttributes, kFound);
    EXPECT_EQ(i.dwCursorPosition.X, 0);
}

TEST(WinConsole, RunsKeepTheBackgroundFoundAndPutTheColoursBack) {
    if (!is_console(STD_OUTPUT_HANDLE)) GTEST_SKIP() << kNoConsole;
    bbs b({"D:\\FILES\\"});
    struct line {
        std::wstring text;
        WORD colours;  // of its first character
    };
    struct row {
        std::vector<std::string> args;
        DWORD status;
        std::vector<line> lines;  // the last is the one the cursor ends below
    };
    for (const row& c : std::vector<row>{
             {{"ctrl", "\xD1\x81\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA.lst"},  // список.lst
              0,
              {{L"FREQ List/File Directory Generator v1.05 \x2219 Sep 04 1994 \x2219 ", 0xF9},
               {L"Read FILE.CNF", kFound},  // standard output: the console's own colours
               {L"Writing to output file (\x0441\x043F\x0438\x0441\x043E\x043A.LST)...", 0xFF},
               {L"Done.", 0xF9}}},
             // "\n" keeps the column: the prompt after it would be indented.
             {{"ctrl"}, 1, {{L"usage: tolmiran", kFound}, {L"Filename not specified", 0xFC}}},
             {{"\xE6\x97\xA5\xE6\x9C\xAC", "x.lst"}, 1, {{L"Error opening \x65E5\x672C\\FILE.CNF", kFound}}},
             // The list on the console device, which it reaches at its close: in the
             // console's own colours, as standard output.
             {{"ctrl", "CON"},
              0,
              {{L"Writing to output file (CON)...", 0xFF},
               {L"Done.", 0xF9},
               {L"; FREQ List/File Directory Generator v1.05 \x2219 Sep 04 1994 \x2219 ", kFound},
               {L"D:\\FILES\\", kFound}}},
         }) {
        SCOPED_TRACE(c.args.back());
        own_screen s(kFound);
        // CON is the console's active screen: this one, for the run.
        HANDLE active = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        SetConsoleActiveScreenBuffer(s.buf);
        EXPECT_EQ(run_on(s, c.args, b.dir.path), c.status);
        SetConsoleActiveScreenBuffer(active);
        CloseHandle(active);
        for (const line& l : c.lines) {
            SHORT y = s.row_of(l.text);
            EXPECT_GE(y, 0) << "not on the screen: " << testing::PrintToString(l.text);
            if (y >= 0) {
                EXPECT_EQ(s.colours(0, y), l.colours) << testing::PrintToString(l.text);
            }
        }
        expect_put_back(s);
        EXPECT_EQ(s.cursor().Y, s.row_of(c.lines.back().text) + 1);
    }
}

// Set each time a Ctrl+C reaches this process too.
HANDLE g_ctrl_c_here = CreateEventW(nullptr, FALSE, FALSE, nullptr);

BOOL WINAPI let_it_pass(DWORD) {
    SetEvent(g_ctrl_c_here);
    return TRUE;
}

// Ctrl+C while the run waits for FILE.CNF, which is a pipe here that gives
// nothing, with the list open. (Wine sends Ctrl+C only to every process of
// the console, and no Ctrl+Break: from here on this process lets its own
// pass.) The run ends as on DOS, with status 1 and the list empty.
TEST(WinConsole, ACtrlCPutsTheColoursBackAndEndsTheRunWithTheListEmpty) {
    if (!is_console(STD_OUTPUT_HANDLE)) GTEST_SKIP() << kNoConsole;
    temp_dir d;
    d.put("list.txt", "the previous list");
    HANDLE pipe = CreateNamedPipeW(L"\\\\.\\pipe\\FILE.CNF", PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED, 0, 1, 0, 0,
                                   0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    OVERLAPPED connected{};
    connected.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_FALSE(ConnectNamedPipe(pipe, &connected));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    SetConsoleCtrlHandler(let_it_pass, TRUE);
    own_screen s(kFound);
    DWORD status = run_on(s, {"\\\\.\\pipe\\", "list.txt"}, d.path, 0, [&](const PROCESS_INFORMATION& pi) {
        HANDLE either[] = {connected.hEvent, pi.hProcess};
        ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, 60000), WAIT_OBJECT_0) << "tolmiran never opened FILE.CNF";
        // Then it opens the list and says so, and waits in the read.
        while (s.row_of(L"Reading FILE.CNF...") < 0 && WaitForSingleObject(pi.hProcess, 10) == WAIT_TIMEOUT) {
        }
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    });
    CloseHandle(connected.hEvent);
    CloseHandle(pipe);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(d.get("list.txt"), "");
    SHORT reading = s.row_of(L"Reading FILE.CNF...");
    EXPECT_GE(reading, 0);
    EXPECT_LT(s.row_of(L"Done."), 0);
    expect_put_back(s);
    EXPECT_EQ(s.cursor().Y, reading + 1);
}

// Ctrl+C at moments spread over whole runs, from the banner on: each run
// ends (the console's handler once ended the process while the program's
// thread, stopped by it, held a lock that the end waits for: a run now and
// then hung for good), with status 1 and the list empty while the list is
// open, and with status 0 and the list whole once it is closed, as on DOS.
// TOLMIRAN_CTRL_C_MOMENTS sets how many moments (40 unless told).
TEST(WinConsole, ACtrlCAtAnyMomentEndsTheRunWithTheListWholeOrEmpty) {
    if (!is_console(STD_OUTPUT_HANDLE)) GTEST_SKIP() << kNoConsole;
    const char* told = std::getenv("TOLMIRAN_CTRL_C_MOMENTS");
    const int moments = told ? std::atoi(told) : 40;
    bbs b(numbered(20000));
    const std::string whole = list_of(b.paths);
    SetConsoleCtrlHandler(let_it_pass, TRUE);
    // How long a run lasts from its banner on, for the moments to span.
    auto until_banner = [](own_screen& s, const PROCESS_INFORMATION& pi) {
        // The screen is cleared first: the banner is on its top row.
        while (s.glyph(0, 0) != L'F' && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
        }
    };
    DWORD span = 0;
    {
        own_screen s(kFound);
        ASSERT_EQ(run_on(s, {"ctrl", "list.txt"}, b.dir.path, 0, [&](const PROCESS_INFORMATION& pi) {
                      until_banner(s, pi);
                      DWORD from = GetTickCount();
                      WaitForSingleObject(pi.hProcess, INFINITE);
                      span = GetTickCount() - from;
                  }),
                  0u);
        ASSERT_EQ(b.list(), whole);
    }
    int ended_whole = 0, ended_empty = 0;
    for (int i = 0; i < moments; ++i) {
        const DWORD after = static_cast<DWORD>((span + span / 4) * static_cast<unsigned long long>(i) / moments);
        SCOPED_TRACE("Ctrl+C " + std::to_string(after) + " ms after the banner");
        DeleteFileW(wide(b.dir / "list.txt").c_str());
        own_screen s(kFound);
        DWORD status = run_on(s, {"ctrl", "list.txt"}, b.dir.path, 0, [&](const PROCESS_INFORMATION& pi) {
            until_banner(s, pi);
            if (WaitForSingleObject(pi.hProcess, after) == WAIT_TIMEOUT) GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        });
        const bool listed = file_exists(b.dir / "list.txt");
        const std::string list = listed ? b.list() : "";
        if (status == 0) {
            EXPECT_EQ(list, whole) << "a run that ended 0 left a list of " << list.size() << " bytes";
            ++ended_whole;
        } else {
            EXPECT_EQ(status, 1u);
            EXPECT_EQ(list, "") << "a run that ended " << status << " left a list of " << list.size() << " bytes";
            ++ended_empty;
        }
        expect_put_back(s);
    }
    std::printf("%d moments over %lu ms: %d whole (status 0), %d empty or none (status 1)\n", moments,
                static_cast<unsigned long>(span), ended_whole, ended_empty);
}

// Ctrl+C once the list is closed, while --check names the missing
// directories on standard output, a pipe that is full: the run goes on and
// ends as it would have, with status 2 and the list whole, as on DOS.
TEST(WinConsole, ACtrlCOnceTheListIsClosedLetsTheRunEndAsItWould) {
    if (!is_console(STD_OUTPUT_HANDLE)) GTEST_SKIP() << kNoConsole;
    bbs b(numbered(2000));  // on a drive E: that Wine does not have
    SetConsoleCtrlHandler(let_it_pass, TRUE);
    HANDLE from = nullptr, to = nullptr;
    ASSERT_TRUE(CreatePipe(&from, &to, &inheritable, 4096));
    SetHandleInformation(from, HANDLE_FLAG_INHERIT, 0);
    own_screen s(kFound);
    std::string out;
    DWORD status = run_on(
        s, {"--check", "ctrl", "list.txt"}, b.dir.path, 0,
        [&](const PROCESS_INFORMATION& pi) {
            CloseHandle(to);
            // The names of the missing come after the close.
            DWORD ready = 0;
            while (PeekNamedPipe(from, nullptr, 0, nullptr, &ready, nullptr) && ready < 2048 &&
                   WaitForSingleObject(pi.hProcess, 1) == WAIT_TIMEOUT) {
            }
            ASSERT_GE(ready, 2048u) << "the run did not fill its standard output";
            GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            WaitForSingleObject(g_ctrl_c_here, INFINITE);
            // A run ended by it would end within this time; this one waits for
            // its reader.
            EXPECT_EQ(WaitForSingleObject(pi.hProcess, 2000), static_cast<DWORD>(WAIT_TIMEOUT));
            char buf[4096];
            DWORD got;
            while (ReadFile(from, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
        },
        to);
    CloseHandle(from);
    EXPECT_EQ(status, 2u);
    EXPECT_EQ(b.list(), list_of(b.paths));
    EXPECT_NE(out.find("Missing directories: 2000 of 2000"), std::string::npos) << out.substr(0, 200);
    expect_put_back(s);
}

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
