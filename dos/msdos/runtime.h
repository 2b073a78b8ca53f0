// The runtime's own calls between its files (dos/msdos/); not for the program.
#pragma once

#include <cstddef>

// Ends the process with `status`, as exit() does, after the exit handlers:
// every block of memory beyond our segment given back first.
[[noreturn]] void dos_terminate(int status);

// Gives back every block that dos_calloc took from DOS or the XMS driver.
void dos_release_far_memory();

// The near heap: what is left of our segment between the data and the stack.
void dos_heap_init(char* start, char* end);

// Raises our segments' limits to 4 GiB again, where the processor allows
// it: a memory manager's own switch to protected mode may have put them
// back to 64 KiB.
void dos_refresh_flat();

// From now on Ctrl+C no longer ends the run: called once a file has been
// committed whole (dos/msdos/process.cpp).
void dos_let_break_pass();
