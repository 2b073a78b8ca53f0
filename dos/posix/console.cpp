// The console on standard error and text-mode standard output, for POSIX.
//
// On a terminal the console speaks ANSI: the screen is cleared to the
// terminal's own colours, colours set the foreground and blink only, "\n"
// is an index (one line down, same column, scrolling at the bottom), and
// code page 437 bytes become their glyphs in UTF-8 when the locale says the
// terminal is UTF-8 (otherwise they pass as they are). Off a terminal the
// console writes the bytes as given and no escape sequence at all.
#include "dos/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/cp437.h"
#include "dos/text.h"

namespace {

// DOS numbers colours blue-green-red from bit 0; ANSI red-green-blue.
const int kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void write_fd(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere left to tell of it
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

bool console_is_terminal() {
    static const bool tty = isatty(2) == 1;
    return tty;
}

bool locale_is_utf8() {
    static const bool utf8 = [] {
        const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        for (const char* n : names) {
            const char* v = std::getenv(n);
            if (v && *v) return strcasestr(v, "UTF-8") || strcasestr(v, "utf8");
        }
        return false;
    }();
    return utf8;
}

void put_utf8(std::string& out, char16_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string screen_form(const char* text, std::size_t len) {
    const bool utf8 = locale_is_utf8();
    std::string out;
    out.reserve(len + 16);
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            out += "\x1b" "D";  // index: down one line, same column
        } else if (b == '\r' || b == '\a' || b == '\b') {
            out += static_cast<char>(b);
        } else if (utf8) {
            put_utf8(out, cp437_glyph[b]);
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

}  // namespace

void dos_clrscr() {
    if (console_is_terminal()) write_fd(2, "\x1b[0m\x1b[H\x1b[2J", 11);
}

void dos_textcolor(int color) {
    if (!console_is_terminal()) return;
    int fg = color & 15;
    int code = (fg < 8 ? 30 : 90) + kDosToAnsi[fg & 7];
    char seq[16];
    int n = std::snprintf(seq, sizeof seq, "\x1b[%d;%dm", (color & DOS_BLINK) ? 5 : 25, code);
    write_fd(2, seq, static_cast<std::size_t>(n));
}

void dos_cputs(const char* text, std::size_t len) {
    if (!console_is_terminal()) {
        write_fd(2, text, len);
        return;
    }
    std::string s = screen_form(text, len);
    write_fd(2, s.data(), s.size());
}

void dos_stdout_write(const char* text, std::size_t len) {
    std::string cooked = dos_text_mode(text, len);
    write_fd(1, cooked.data(), cooked.size());
}
