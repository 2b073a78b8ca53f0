// The keyboard on Windows: the console's own unechoed key read when
// standard input is a console, else the bytes of standard input.
#include <conio.h>
#include <windows.h>

#include "dos/keyboard.h"

namespace {

bool input_is_console() {
    static const bool console = [] {
        DWORD mode;
        return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    }();
    return console;
}

int read_byte() {
    unsigned char c;
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) || got != 1) return DOS_EOF;
    return c;
}

}  // namespace

int dos_getch() {
    if (!input_is_console()) return read_byte();
    // The console gives 0 or 224 before the scan code of an extended key;
    // DOS gives 0 for all of them.
    int c = _getch();
    return c == 224 ? 0 : c;
}

long dos_gets(char* buf, std::size_t size) {
    std::size_t kept = 0;
    bool any = false;
    for (;;) {
        int c = read_byte();
        if (c == DOS_EOF) break;
        any = true;
        if (c == '\n') break;
        if (kept + 1 < size) buf[kept++] = static_cast<char>(c);
    }
    if (size) buf[kept] = '\0';
    return any ? static_cast<long>(kept) : -1;
}

void dos_yield() { SwitchToThread(); }
