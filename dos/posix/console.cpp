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
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Code page 437 glyphs for the bytes that show as a glyph on a DOS screen.
// Bytes 7, 8, 10 and 13 are acted on instead; byte 0 shows as a blank.
const char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
            put_utf8(out, kCp437[b]);
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

std::string vformat(const char* format, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), format, ap);
    s.resize(static_cast<std::size_t>(n));
    return s;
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

void dos_cprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string s = vformat(format, ap);
    va_end(ap);
    dos_cputs(s.data(), s.size());
}

void dos_stdout_write(const char* text, std::size_t len) {
    std::string cooked;
    cooked.reserve(len + 8);
    for (std::size_t i = 0; i < len; ++i) {
        if (text[i] == '\n') cooked += '\r';
        cooked += text[i];
    }
    write_fd(1, cooked.data(), cooked.size());
}

void dos_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string s = vformat(format, ap);
    va_end(ap);
    dos_stdout_write(s.data(), s.size());
}

void dos_puts(const char* text) {
    std::string s(text);
    s += '\n';
    dos_stdout_write(s.data(), s.size());
}
