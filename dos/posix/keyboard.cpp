// The keyboard on POSIX: standard input, read unbuffered so that key reads
// and line reads take exactly the bytes they use.
//
// A key on a terminal is read with echo, line editing and signal keys off,
// and the terminal is put back as it was before the read returns. Should a
// signal end the process while a key is awaited, the layer's handler puts
// it back first (keyboard_put_back). Terminal escape sequences of the usual keys are turned into DOS
// scan codes; a lone Escape, or a sequence we do not know, is the byte 27.
#include "dos/keyboard.h"

#include <poll.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "dos/fold.h"
#include "dos/host.h"
#include "terminal.h"

namespace {

int g_pending = -1;  // the scan code that follows a 0 byte

// The terminal as it was before the key read, and as the read has it, for
// the signal handlers.
termios g_saved, g_raw_modes;
volatile std::sig_atomic_t g_raw = 0;

}  // namespace

void keyboard_put_back() {
    if (g_raw) tcsetattr(0, TCSANOW, &g_saved);
}

void keyboard_take_up_again() {
    if (g_raw) tcsetattr(0, TCSANOW, &g_raw_modes);
}

int dos_stdin_byte() {
    unsigned char c;
    for (;;) {
        ssize_t n = ::read(0, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return DOS_EOF;
    }
}

namespace {

// The next byte of an escape sequence, if it follows at once.
int follow_byte() {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 30) != 1) return DOS_EOF;
    return dos_stdin_byte();
}

// DOS scan codes of F1-F12, plain and with Shift, Ctrl, Alt.
const int kFn[4][12] = {
    {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134},
    {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136},
    {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138},
    {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140},
};

// xterm modifier parameter: 2 Shift, 3 Alt, 5 Ctrl.
int modifier_row(int m) {
    switch (m) {
        case 1: return 0;
        case 2: return 1;
        case 5: return 2;
        case 3: return 3;
        default: return -1;
    }
}

int function_key(int n, int mod) {
    int row = modifier_row(mod);
    return (row < 0 || n < 1 || n > 12) ? 0 : kFn[row][n - 1];
}

// The scan code of a key given by a final letter (arrows, Home, End, F1-F4).
int letter_key(int final, int mod) {
    if (mod != 1) {
        if (final >= 'P' && final <= 'S') return function_key(final - 'P' + 1, mod);
        return 0;
    }
    switch (final) {
        case 'A': return 72;  // up
        case 'B': return 80;  // down
        case 'C': return 77;  // right
        case 'D': return 75;  // left
        case 'H': return 71;  // Home
        case 'F': return 79;  // End
        case 'P': return 59;
        case 'Q': return 60;
        case 'R': return 61;
        case 'S': return 62;
        default: return 0;
    }
}

// The scan code of ESC [ n ~ and ESC [ n ; m ~.
int tilde_key(int n, int mod) {
    if (mod == 1) {
        switch (n) {
            case 1: case 7: return 71;  // Home
            case 2: return 82;          // Ins
            case 3: return 83;          // Del
            case 4: case 8: return 79;  // End
            case 5: return 73;          // PgUp
            case 6: return 81;          // PgDn
            default: break;
        }
    }
    static const int kFnNumber[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int i = 0; i < 12; ++i)
        if (kFnNumber[i] == n) return function_key(i + 1, mod);
    return 0;
}

// Alt and a letter, which terminals send as ESC and the letter.
int alt_letter(int c) {
    static const char* const kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const int kFirst[] = {16, 30, 44};
    if (c >= 0) c = dos_fold(static_cast<unsigned char>(c));
    for (int r = 0; r < 3; ++r)
        for (int i = 0; kRows[r][i]; ++i)
            if (kRows[r][i] == c) return kFirst[r] + i;
    return 0;
}

// After ESC and "[" or "O": the scan code of the sequence, or 0 for none.
int escape_sequence(int intro) {
    if (intro == 'O') return letter_key(follow_byte(), 1);
    int params[2] = {0, 1};
    int count = 0, value = -1;
    for (;;) {
        int c = follow_byte();
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > 1000) value = 1000;
        } else if (c == ';') {
            if (count < 2) params[count] = value < 0 ? 1 : value;
            ++count;
            value = -1;
        } else {
            if (value >= 0 && count < 2) params[count] = value;
            if (c == '~') return tilde_key(params[0], params[1]);
            if (c >= 0x40 && c <= 0x7E) return letter_key(c, params[1]);
            return 0;
        }
    }
}

int terminal_key() {
    if (tcgetattr(0, &g_saved) != 0) return dos_stdin_byte();
    g_raw_modes = g_saved;
    g_raw_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    g_raw_modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
    g_raw_modes.c_cc[VMIN] = 1;
    g_raw_modes.c_cc[VTIME] = 0;

    g_raw = 1;
    tcsetattr(0, TCSANOW, &g_raw_modes);

    int c = dos_stdin_byte();
    if (c == 27) {
        int intro = follow_byte();
        int scan = (intro == '[' || intro == 'O') ? escape_sequence(intro) : alt_letter(intro);
        if (scan) {
            g_pending = scan;
            c = 0;
        } else if (intro != DOS_EOF && intro != '[' && intro != 'O') {
            g_pending = intro;  // Escape, then a key of its own
        }
    }

    tcsetattr(0, TCSANOW, &g_saved);
    g_raw = 0;
    return c;
}

}  // namespace

int dos_getch() {
    if (g_pending >= 0) {
        int c = g_pending;
        g_pending = -1;
        return c;
    }
    return isatty(0) ? terminal_key() : dos_stdin_byte();
}

void dos_yield() { sched_yield(); }
