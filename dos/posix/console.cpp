// The console on standard error and text-mode standard output, for POSIX.
//
// On a terminal that declares what it can do (TERM set, and not "dumb") the
// console speaks ANSI: the screen is cleared to the terminal's own colours,
// colours set the foreground and blink only, "\n" is an index (one line
// down, same column, scrolling at the bottom), and when the locale says the
// terminal is UTF-8 the text shows as screen_chars has it (names typed in
// UTF-8 as they are, other bytes as code page 437 glyphs); otherwise bytes
// pass as they are. A colour is sent only with the next console text, and
// standard output on the same terminal always shows in the terminal's own
// colours, as text written through DOS did; so does everything after the
// process, which leaves the cursor at the start of a line. Anywhere else
// the console writes the bytes as given and no escape sequence at all.
#include "dos/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/cp437.h"
#include "dos/host.h"
#include "dos/utf8.h"
#include "terminal.h"

namespace {

// DOS numbers colours blue-green-red from bit 0; ANSI red-green-blue.
const int kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kOwnColours = -1;
const char kOwnColoursSequence[] = "\x1b[0m";

int g_wanted = kOwnColours;                          // the colour the program set last
volatile std::sig_atomic_t g_shown = kOwnColours;    // the colour the terminal shows now
volatile std::sig_atomic_t g_drawn = 0;              // the console has written to the terminal

bool write_fd(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool console_is_terminal() {
    static const bool tty = [] {
        const char* term = std::getenv("TERM");
        return isatty(2) == 1 && term && *term && std::strcmp(term, "dumb") != 0;
    }();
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

// Whether standard output is the terminal that the console is on.
bool stdout_on_console() {
    struct stat out, err;
    return fstat(1, &out) == 0 && fstat(2, &err) == 0 && S_ISCHR(out.st_mode) && S_ISCHR(err.st_mode) &&
           out.st_rdev == err.st_rdev;
}

const char kIndex[] = "\x1b" "D";  // down one line, same column

// Writes what the terminal is sent for `text`, a piece at a time.
void put_screen_form(const char* text, std::size_t len) {
    char piece[512];
    std::size_t n = 0;
    auto room_for = [&](std::size_t more) {
        if (n + more > sizeof piece) {
            write_fd(2, piece, n);
            n = 0;
        }
    };
    auto put_index = [&] {
        room_for(2);
        std::memcpy(piece + n, kIndex, 2);
        n += 2;
    };
    if (!locale_is_utf8()) {
        for (std::size_t i = 0; i < len; ++i) {
            if (text[i] == '\n') {
                put_index();
            } else {
                room_for(1);
                piece[n++] = text[i];
            }
        }
    } else {
        for (char32_t c : screen_chars({text, len})) {
            if (c == '\n') {
                put_index();
            } else {
                room_for(4);
                n += put_utf8(piece + n, c);
            }
        }
    }
    write_fd(2, piece, n);
}

void put_colour_sequence(int color) {
    if (color == kOwnColours) {
        write_fd(2, kOwnColoursSequence, sizeof kOwnColoursSequence - 1);
        return;
    }
    int fg = color & 15;
    int code = (fg < 8 ? 30 : 90) + kDosToAnsi[fg & 7];
    char seq[16];
    int n = std::snprintf(seq, sizeof seq, "\x1b[%d;%dm", (color & DOS_BLINK) ? 5 : 25, code);
    write_fd(2, seq, static_cast<std::size_t>(n));
}

}  // namespace

void dos_clrscr() {
    if (!console_is_terminal()) return;
    write_fd(2, kOwnColoursSequence, sizeof kOwnColoursSequence - 1);
    write_fd(2, "\x1b[H\x1b[2J", 7);
    g_shown = kOwnColours;
    g_drawn = 1;
}

void dos_textcolor(int color) { g_wanted = color; }

bool dos_host_stdout_is_log() { return isatty(1) != 1; }

bool dos_host_console_is_log() { return !console_is_terminal(); }

void dos_host_cputs(const char* text, std::size_t len) {
    if (!console_is_terminal()) {
        write_fd(2, text, len);
        return;
    }
    if (g_wanted != g_shown) put_colour_sequence(g_wanted);
    g_shown = g_wanted;
    g_drawn = 1;
    put_screen_form(text, len);
}

bool dos_host_stdout_write(const char* text, std::size_t len) {
    if (g_shown != kOwnColours && stdout_on_console()) {
        write_fd(1, kOwnColoursSequence, sizeof kOwnColoursSequence - 1);
        g_shown = kOwnColours;
    }
    return write_fd(1, text, len);
}

void console_put_back() {
    if (!g_drawn) return;
    if (g_shown != kOwnColours) write_fd(2, kOwnColoursSequence, sizeof kOwnColoursSequence - 1);
    write_fd(2, "\r", 1);
    g_shown = kOwnColours;
}
