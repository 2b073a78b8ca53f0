// The console and standard output on Windows.
//
// When standard error is a console, text goes through the console's own
// services: colours are text attributes that keep the background found
// under the cursor at start (a Windows console cannot blink, so the blink
// bit shows nothing), the screen is cleared to the colours found at start,
// bytes show as their code page 437 glyphs, and "\n" moves one line down
// in the same column. Anywhere else the console takes the bytes as given.
#include <windows.h>

#include <iterator>

#include "dos/console.h"
#include "dos/cp437.h"
#include "dos/host.h"

namespace {

struct screen {
    HANDLE h;
    bool console;
};

// Standard error as it is now: tests and callers may redirect it.
screen standard_error() {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    return {h, h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0};
}

// The colours under the cursor when the console was first used.
WORD start_attributes(HANDLE h) {
    static const WORD found = [h] {
        CONSOLE_SCREEN_BUFFER_INFO info;
        return GetConsoleScreenBufferInfo(h, &info) ? info.wAttributes : static_cast<WORD>(7);
    }();
    return found;
}

void write_handle(HANDLE h, const char* p, std::size_t n) {
    while (n > 0) {
        DWORD wrote = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(n), &wrote, nullptr) || wrote == 0) return;
        p += wrote;
        n -= wrote;
    }
}

void put_glyphs(HANDLE h, const wchar_t* text, DWORD n) {
    DWORD wrote;
    if (n) WriteConsoleW(h, text, n, &wrote, nullptr);
}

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

}  // namespace

void dos_clrscr() {
    screen s = standard_error();
    if (!s.console) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(s.h, &info);
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y), done;
    COORD home{0, 0};
    WORD colours = start_attributes(s.h) & 0x7F;  // blink (intensity of the background) off
    FillConsoleOutputCharacterW(s.h, L' ', cells, home, &done);
    FillConsoleOutputAttribute(s.h, colours, cells, home, &done);
    SetConsoleTextAttribute(s.h, colours);
    SetConsoleCursorPosition(s.h, home);
}

void dos_textcolor(int color) {
    screen s = standard_error();
    if (!s.console) return;
    // DOS and the Windows console number their colours alike.
    WORD background = start_attributes(s.h) & 0x70;
    SetConsoleTextAttribute(s.h, static_cast<WORD>(background | (color & 15)));
}

void dos_cputs(const char* text, std::size_t len) {
    screen s = standard_error();
    if (!s.console) {
        write_handle(s.h, text, len);
        return;
    }
    wchar_t run[256];  // glyphs go out a run at a time
    DWORD n = 0;
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\n' || n == std::size(run)) {
            put_glyphs(s.h, run, n);
            n = 0;
        }
        if (b == '\n') {
            line_down(s.h);
        } else if (b == '\r' || b == '\a' || b == '\b') {
            run[n++] = static_cast<wchar_t>(b);
        } else {
            run[n++] = static_cast<wchar_t>(cp437_glyph[b]);
        }
    }
    put_glyphs(s.h, run, n);
}

void dos_host_stdout_write(const char* text, std::size_t len) {
    write_handle(GetStdHandle(STD_OUTPUT_HANDLE), text, len);
}
