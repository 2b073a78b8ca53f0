// The text console and standard output.
//
// The console is standard error (on MS-DOS the screen itself, written
// directly). On a terminal it is a DOS text screen:
// colours, "\n" one line down in the same column, "\r" to the first column,
// code page 437 glyphs. Anywhere else it takes the bytes exactly as written.
//
// Standard output is in text mode: every "\n" leaves as CR LF. It is written
// at once, so its lines and the console's appear in program order, and on
// the console's screen it shows in the screen's own colours, as does
// whatever follows the process.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <initializer_list>
#include <string_view>

// Colours as DOS numbers them: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8-15 their bright forms; +128 blinks.
inline constexpr int DOS_BLINK = 128;

void dos_clrscr();
void dos_textcolor(int color);
void dos_cputs(const char* text, std::size_t len);
void dos_cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// From now on, where standard output or the console goes to a file or a
// pipe on a host (a log), it takes plain lines: no CR, no BEL, each "\n" the
// host's own line end. A screen, and every output on MS-DOS, stay as DOS
// has them.
void dos_plain_lines();

void dos_stdout_write(const char* text, std::size_t len);
void dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dos_vprintf(const char* format, va_list ap) __attribute__((format(printf, 1, 0)));
// The text, then a line end.
void dos_puts(const char* text);
// Standard output's line `format`, each "%s" of which takes the next of
// `texts` (there are as many), with every control byte of those (below 32,
// and 127) shown as "\x1B" is: a path read from a file must not move the
// cursor, clear or recolour the screen of whoever reads the output.
void dos_print_shown(const char* format, std::initializer_list<std::string_view> texts);

// Passes `text` to `put(piece, len)` with its control bytes shown as
// dos_print_shown shows them, each run of bytes that need no escape in one
// piece.
template <class Put>
void dos_put_shown(std::string_view text, Put put) {
    static const char digits[] = "0123456789ABCDEF";
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c != 127) continue;
        const char escaped[] = {'\\', 'x', digits[c >> 4], digits[c & 15]};
        put(text.data() + from, i - from);
        put(escaped, sizeof escaped);
        from = i + 1;
    }
    put(text.data() + from, text.size() - from);
}

// Standard output as this machine's own text, for what the host's scripts
// read (`--help`, `--version`): each "\n" leaves as the host's line end, LF
// on Linux and CR LF on Windows. Returns 0, or -1 when not all of it could
// be written (standard output closed, full, or a pipe whose reader quit).
int dos_host_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
