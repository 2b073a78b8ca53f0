// The keyboard: standard input, read a key or a line at a time.
#pragma once

#include <cstddef>

inline constexpr int DOS_EOF = -1;

// The next key, unechoed, as a byte 0-255; DOS_EOF at the end of input.
// On a terminal: no echo, no line editing, Ctrl-C arrives as 3; an extended
// key arrives as DOS gives it, 0 and then its scan code, in two calls; the
// terminal is put back as it was after every key. Off a terminal: the next
// byte as it is.
int dos_getch();

// Reads one line of standard input, up to its LF (dropped) or the end of
// input, and keeps at most size - 1 bytes of it in `buf` with a closing NUL;
// the rest of the line is read and dropped. Returns the count of bytes
// kept, or -1 when the input had ended before the line.
long dos_gets(char* buf, std::size_t size);

// Gives the rest of this time slice to other processes.
void dos_yield();
