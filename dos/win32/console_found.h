// The console as the process found it, for the start of the process.
#pragma once

#include <cstddef>

// Takes note of the console's colours and puts them back, with the cursor
// at the start of a line, when the process exits.
void keep_console_as_found();

// Puts the console back now, for a process that is ending otherwise (a
// Ctrl+C, the window closed), and holds it, so that no change of another
// thread comes after.
void put_console_back_for_good();

// Writes `text` to the console `handle` as DOS's own console device wrote
// it: a tab to the next tab stop, code page 437 glyphs, in the colours found
// at start, whatever our console lines set; for standard output, and for a
// file opened on the console (CON). False, writing nothing, when `handle`
// is no console.
bool write_as_console_device(void* handle, const char* text, std::size_t len);
