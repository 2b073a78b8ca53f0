// The keyboard on MS-DOS. A key at the console is read through DOS without
// echo and without the Ctrl+C check (INT 21h AH=07h): Ctrl+C arrives as 3,
// and an extended key as 0 and then its scan code, as DOS gives them.
// Redirected standard input gives its bytes, and its end.
#include "dos/keyboard.h"

#include "dos/host.h"
#include "int86.h"

namespace {

bool stdin_is_console() {
    dos_regs r;
    r.ax = 0x4400;
    r.bx = 0;
    return !dos_int21(r) && (r.dx & 0x81) == 0x81;  // a device, and the console's input
}

}  // namespace

int dos_getch() {
    if (!stdin_is_console()) return dos_stdin_byte();
    dos_regs r;
    r.ax = 0x0700;
    dos_int21(r);
    return static_cast<int>(r.ax & 0xFF);
}

// DESQview's call that gives up the rest of the time slice.
void dos_yield() {
    dos_regs r;
    r.ax = 0x1000;
    dos_int<0x15>(r);
}
