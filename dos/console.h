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
// `texts` (there are as many), shown as dos_put_shown shows them: a path
// read from a file must not move the cursor, clear or recolour the screen
// of whoever reads the output.
void dos_print_shown(const char* format, std::initializer_list<std::string_view> texts);

// The first character of `text` (not empty), as a terminal would take it:
// `size` bytes long, and whether it is a control that must be shown
// escaped. Controls are C0 (below 32) and DEL; on the hosts, whose
// terminals read UTF-8 and may take C1 (U+0080 to U+009F) as controls
// (U+009B begins an escape sequence), those too, and a byte 0x80 to 0x9F
// that is not part of valid UTF-8. On MS-DOS those bytes are letters of
// code page 437.
struct dos_shown_char {
    std::size_t size;
    bool control;
};
dos_shown_char dos_shown_char_at(std::string_view text);

// Passes `text` to `put(piece, len)` with each control byte shown as
// "\x1B" is (a C1 control in UTF-8 as its two bytes, "\xC2\x9B"), each
// run of bytes that need no escape in one piece. The text itself (a list,
// a file) keeps its bytes: only what a terminal shows is escaped.
template <class Put>
void dos_put_shown(std::string_view text, Put put) {
    static const char digits[] = "0123456789ABCDEF";
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size();) {
        const dos_shown_char c = dos_shown_char_at(text.substr(i));
        if (!c.control) {
            i += c.size;
            continue;
        }
        put(text.data() + from, i - from);
        for (std::size_t end = i + c.size; i < end; ++i) {
            const unsigned char b = static_cast<unsigned char>(text[i]);
            const char escaped[] = {'\\', 'x', digits[b >> 4], digits[b & 15]};
            put(escaped, sizeof escaped);
        }
        from = i;
    }
    put(text.data() + from, text.size() - from);
}

// Standard output as this machine's own text, for what the host's scripts
// read (`--help`, `--version`): each "\n" leaves as the host's line end, LF
// on Linux and CR LF on Windows. Returns 0, or -1 when not all of it could
// be written (standard output closed, full, or a pipe whose reader quit).
int dos_host_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
