// The support kit: small general routines for BBS utilities.
#pragma once

#include <cstdint>
#include <string>

// Opens `str` with the access value `access` (DOS_RDONLY, DOS_WRONLY or
// DOS_RDWR, with DOS_CREAT, DOS_TRUNC ...), untranslated. Read-only alone
// opens deny-write, anything else deny-all. An open refused for access is
// tried again at once, up to 50 times; when all 51 are refused it says so on
// standard output. Returns the handle, or -1.
int nopen(const char* str, int access);

// Ends a directory path with "\" unless it already ends in "\" or ":".
// An empty path is left empty. Room for the "\" is the caller's to give:
// with capacity for one more character nothing is allocated. Without room
// and without memory for it the path is left as it was.
void add_backslash(std::string& str);

// Ends a line at its first TAB, then drops its trailing blanks and control
// bytes (32 and below), in place. Leading blanks and bytes of 128 and up stay.
void truncsp(char* str);

// Whether an ordinary file (not a directory, hidden or system entry) matches
// `filespec`, whose last component may hold "*" and "?". The file is not opened.
bool fexist(const char* filespec);

// The size of the first ordinary file that matches `filespec`, or -1.
std::int32_t flength(const char* filespec);

// `l` in decimal with a comma before each group of three digits
// ("4,294,967,295"), into `string`, which must hold 14 bytes. Returns `string`.
char* ultoac(std::uint32_t l, char* string);

// Reads hexadecimal text up to its first NUL or blank. Every other byte counts
// as a digit: its low four bits, plus 9 when bit 6 is set (so 'A' and 'a' are
// 10); nothing is checked, and only the last eight digits remain.
std::uint32_t ahtoul(const char* str);

// Set by the code that uses the kit (a Ctrl-C handler, say) to make the
// prompts answer no at the next key. The prompts clear it on every no.
extern volatile std::int8_t aborted;
// Whether DESQview is there; kept for callers, no kit routine reads it.
extern std::uint16_t inDV;

// Asks "str (Y/n) ? " on standard output and waits for a key: Y, y or
// Enter answer yes (1), N or n no (0); other keys are waited past, unless
// `aborted` is set, when they answer no. The end of input counts as Enter.
bool yesno(const char* str);

// Asks "str (y/N) ? ": N, n, Enter, or any key while `aborted` is set,
// answer no (1); Y or y answer yes (0). The end of input counts as Enter.
bool noyes(const char* str);

// Reads one line of standard input and throws it away.
void clear_kb();

// Formats once, at most 1023 bytes, and shows the text on the console and
// writes it to `handle`, which applies its own mode (text, append).
void chprintf(int handle, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Gives up the rest of the time slice.
void dv_pause();
