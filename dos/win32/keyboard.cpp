// The keyboard on Windows: the console's own unechoed key read when
// standard input is a console, else the bytes of standard input.
#include <conio.h>
#include <windows.h>

#include "dos/keyboard.h"
#include "dos/host.h"

namespace {

bool input_is_console() {
    static const bool console = [] {
        DWORD mode;
        return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    }();
    return console;
}

}  // namespace

int dos_stdin_byte() {
    unsigned char c;
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) || got != 1) return DOS_EOF;
    return c;
}

int dos_getch() {
    if (!input_is_console()) return dos_stdin_byte();
    // The console gives 0 or 224 before the scan code of an extended key;
    // DOS gives 0 for all of them.
    int c = _getch();
    return c == 224 ? 0 : c;
}

void dos_yield() { SwitchToThread(); }
