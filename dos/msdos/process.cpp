// The start of the process on MS-DOS: Ctrl+C and critical errors end the
// run as a signal does on the other hosts, and the command line is the one
// the start-up split (dos/msdos/start.cpp).
//
// Ctrl+C (INT 23h): the run ends with status 1, through the exit, which
// cuts every unfinished stream's file and gives back every block; once a
// file has been committed whole, Ctrl+C is let pass (DOS goes on with the
// call it met it in), so that the run ends as it would have and a whole
// list is never reported as a failure. DOS calls the handler with the
// registers of the call it met Ctrl+C in, whose DS may be another
// segment (a read into a buffer beyond ours): the exit runs with ours. A
// critical error (INT 24h: a drive not ready, a write-protected disk) is
// answered "fail": the call that met it fails with DOS's error code, and
// the program reports that failure as any other, instead of DOS asking
// Abort, Retry, Fail on the screen in the middle of a BBS's night.
#include "dos/process.h"

#include <cstdint>

#include "int86.h"

extern "C" [[noreturn]] void dos_on_break() { dos_exit(1); }

extern "C" {
volatile std::uint8_t dos_break_let_pass = 0;
}

void dos_let_break_pass() { dos_break_let_pass = 1; }

asm(R"(
    .text
    .code16
on_critical_error:
    movb $3, %al
    iretw
on_break:
    cmpb $0, %cs:dos_break_let_pass
    je 1f
    iretw
    .code16gcc
1:  sti
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    calll dos_on_break
)");

extern "C" char on_critical_error[], on_break[];

namespace {

void set_vector(unsigned number, const char* handler) {
    dos_regs r;
    r.ax = 0x2500 | number;
    r.dx = reinterpret_cast<std::uintptr_t>(handler);
    dos_int21(r);
}

}  // namespace

int dos_main(int argc, char** argv, int (*program)(int argc, char** argv)) {
    set_vector(0x23, on_break);
    set_vector(0x24, on_critical_error);
    return program(argc, argv);
}
