// The console and standard output on Windows.
//
// When standard error is a console, text goes through the console's own
// services: colours are text attributes that keep the background found
// under the cursor at start, its bright half included (a Windows console
// cannot blink, so the blink bit shows nothing), the screen is cleared to
// the colours found at start, names typed in UTF-8 show as themselves and
// every other byte as its code page 437 glyph, and "\n" moves one line down
// in the same column. Anywhere else the console takes the bytes as given.
//
// Standard output on a console shows the same way, in the colours the
// console had at start, as DOS wrote it; redirected, it takes the bytes as
// given (UTF-8 names).
//
// The console is put back as it was found when the process ends, by its
// own exit or by Ctrl+C, Ctrl+Break, the window closing, logoff or
// shutdown (dos/win32/process.cpp): the colours found at start, and the
// cursor at the start of a line.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "dos/console.h"
#include "dos/cp437.h"
#include "dos/host.h"
#include "dos/win32/console_found.h"
#include "dos/win32/wide.h"

namespace {

// Every change to the console holds this, so that the process end, which
// may come on another thread (a Ctrl+C), puts the console back between two
// changes and none comes after it.
SRWLOCK g_console = SRWLOCK_INIT;
volatile LONG g_put_back = 0;

struct console_held {
    console_held() { AcquireSRWLockExclusive(&g_console); }
    ~console_held() { ReleaseSRWLockExclusive(&g_console); }
    console_held(const console_held&) = delete;
    console_held& operator=(const console_held&) = delete;
};

bool colours_of(HANDLE h, WORD& colours) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(h, &info)) return false;
    colours = info.wAttributes;
    return true;
}

// Standard error and standard output as the first use of the console found
// them, with the colours under the cursor; a handle that is no console is
// null.
struct found_console {
    HANDLE err = nullptr;
    WORD err_colours = 7;
    HANDLE out = nullptr;
    WORD out_colours = 7;
};

const found_console& found() {
    static const found_console f = [] {
        found_console c;
        HANDLE err = GetStdHandle(STD_ERROR_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (colours_of(err, c.err_colours)) c.err = err;
        if (colours_of(out, c.out_colours)) c.out = out;
        return c;
    }();
    return f;
}

// Standard error as it is now, when it is a console (tests and callers may
// redirect it); else null.
HANDLE the_screen() {
    found();
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

bool write_handle(HANDLE h, const char* p, std::size_t n) {
    while (n > 0) {
        DWORD wrote = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(n), &wrote, nullptr) || wrote == 0) return false;
        p += wrote;
        n -= wrote;
    }
    return true;
}

// Glyphs on their way to a console, a run at a time.
class glyph_run {
  public:
    explicit glyph_run(HANDLE h) : h_(h) {}
    ~glyph_run() { flush(); }
    glyph_run(const glyph_run&) = delete;
    glyph_run& operator=(const glyph_run&) = delete;
    void put(char32_t c) {
        if (n_ + 2 > std::size(buf_)) flush();
        n_ += static_cast<DWORD>(put_utf16(buf_ + n_, c));
    }
    void flush() {
        DWORD wrote;
        if (n_) WriteConsoleW(h_, buf_, n_, &wrote, nullptr);
        n_ = 0;
    }

  private:
    HANDLE h_;
    wchar_t buf_[256];
    DWORD n_ = 0;
};

// One line down, same column: the console's own LF returns to the left edge.
void line_down(HANDLE h) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(h, &info);
    SHORT column = info.dwCursorPosition.X;
    DWORD wrote;
    WriteConsoleW(h, L"\n", 1, &wrote, nullptr);
    GetConsoleScreenBufferInfo(h, &info);
    info.dwCursorPosition.X = column;
    SetConsoleCursorPosition(h, info.dwCursorPosition);
}

// Whether the row of `at` is blank to the left of it.
bool blank_before(HANDLE h, COORD at) {
    wchar_t cells[256];
    for (SHORT x = 0; x < at.X;) {
        DWORD want = std::min<DWORD>(static_cast<DWORD>(std::size(cells)), static_cast<DWORD>(at.X - x)), got = 0;
        if (!ReadConsoleOutputCharacterW(h, cells, want, COORD{x, at.Y}, &got) || got == 0) return false;
        if (std::find_if(cells, cells + got, [](wchar_t c) { return c != L' '; }) != cells + got) return false;
        x = static_cast<SHORT>(x + got);
    }
    return true;
}

// The cursor to the start of a line: of its own row when the row is blank
// to its left (after a "\n", which keeps the column), else of the next.
void to_line_start(HANDLE h) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(h, &info) || info.dwCursorPosition.X == 0) return;
    bool blank = blank_before(h, info.dwCursorPosition);
    DWORD wrote;
    WriteConsoleW(h, blank ? L"\r" : L"\r\n", blank ? 1 : 2, &wrote, nullptr);
}

// Puts the console back as it was found, once; the caller holds it.
void put_back() {
    if (InterlockedExchange(&g_put_back, 1)) return;
    const found_console& f = found();
    // The colours first: a new line at the bottom takes the current ones.
    if (f.out) SetConsoleTextAttribute(f.out, f.out_colours);
    if (f.err) SetConsoleTextAttribute(f.err, f.err_colours);
    if (HANDLE last = f.err ? f.err : f.out) to_line_start(last);
}

void put_back_at_exit() {
    if (g_put_back) return;  // already done, perhaps by the thread that still holds the console
    console_held held;
    put_back();
}

}  // namespace

void keep_console_as_found() {
    found();
    std::atexit(put_back_at_exit);
}

void put_console_back_for_good() {
    AcquireSRWLockExclusive(&g_console);
    put_back();
}

void dos_clrscr() {
    console_held held;
    HANDLE h = the_screen();
    if (!h) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(h, &info);
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y), done;
    COORD home{0, 0};
    // The colours whole: bit 7 is the bright background here, not blink.
    WORD colours = found().err_colours & 0xFF;
    FillConsoleOutputCharacterW(h, L' ', cells, home, &done);
    FillConsoleOutputAttribute(h, colours, cells, home, &done);
    SetConsoleTextAttribute(h, colours);
    SetConsoleCursorPosition(h, home);
}

void dos_textcolor(int color) {
    console_held held;
    HANDLE h = the_screen();
    if (!h) return;
    // DOS and the Windows console number their colours alike.
    WORD background = found().err_colours & 0xF0;
    SetConsoleTextAttribute(h, static_cast<WORD>(background | (color & 15)));
}

bool dos_host_stdout_is_log() { return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_CHAR; }

bool dos_host_console_is_log() {
    console_held held;
    return !the_screen();
}

void dos_host_cputs(const char* text, std::size_t len) {
    console_held held;
    HANDLE h = the_screen();
    if (!h) {
        write_handle(GetStdHandle(STD_ERROR_HANDLE), text, len);
        return;
    }
    glyph_run run(h);
    for (char32_t c : screen_chars({text, len})) {
        if (c == U'\n') {
            run.flush();
            line_down(h);
        } else {
            run.put(c);
        }
    }
}

// A handle opened for writing alone (the list on CON) cannot tell its
// colours, nor whether it is a console: setting them tells the latter, and
// standard error or output, on the same screen, tells the former.
bool write_as_console_device(void* handle, const char* text, std::size_t len) {
    HANDLE h = handle;
    if (GetFileType(h) != FILE_TYPE_CHAR) return false;
    console_held held;
    WORD now = 7;
    bool known = colours_of(h, now) || colours_of(GetStdHandle(STD_ERROR_HANDLE), now) ||
                 colours_of(GetStdHandle(STD_OUTPUT_HANDLE), now);
    const found_console& f = found();
    WORD own = f.out ? f.out_colours : f.err ? f.err_colours : now;
    if (!SetConsoleTextAttribute(h, own)) return false;
    {
        glyph_run run(h);
        std::string_view s(text, len);
        for (std::size_t at = 0; at < s.size();) {
            char32_t c;
            std::size_t n = screen_char(s, at, c);
            run.put(s[at] == '\t' ? U'\t' : c);
            at += n;
        }
    }
    SetConsoleTextAttribute(h, known ? now : own);
    return true;
}

// Text-mode bytes of standard output, on a console as DOS's own console
// device wrote them.
bool dos_host_stdout_write(const char* text, std::size_t len) {
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    return write_as_console_device(h, text, len) || write_handle(h, text, len);
}
