#include <cstdarg>
#include <cstdio>

#include "dos/console.h"
#include "dos/file.h"
#include "dos/keyboard.h"
#include "kit/kit.h"

volatile std::int8_t aborted = 0;
std::uint16_t inDV = 0;

namespace {

// The key as the prompts judge it, a signed byte; the end of input is Enter.
std::int8_t key() {
    int c = dos_getch();
    return static_cast<std::int8_t>(c == DOS_EOF ? '\r' : c);
}

void say_no() {
    dos_puts("No\r\n");
    aborted = 0;
}

}  // namespace

bool yesno(const char* str) {
    dos_printf("%s (Y/n) ? ", str);
    for (;;) {
        std::int8_t ch = key();
        if (ch == 'Y' || ch == 'y' || ch == '\r') {
            dos_puts("Yes\r\n");
            return true;
        }
        if (ch == 'N' || ch == 'n' || aborted) {
            say_no();
            return false;
        }
    }
}

bool noyes(const char* str) {
    dos_printf("%s (y/N) ? ", str);
    for (;;) {
        std::int8_t ch = key();
        if (ch == 'N' || ch == 'n' || ch == '\r' || aborted) {
            say_no();
            return true;
        }
        if (ch == 'Y' || ch == 'y') {
            dos_puts("Yes\r\n");
            return false;
        }
    }
}

void clear_kb() {
    char str[80];
    dos_gets(str, sizeof str);
}

void chprintf(int handle, const char* format, ...) {
    char str[1024];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(str, sizeof str, format, ap);
    va_end(ap);
    if (n <= 0) return;
    std::size_t len = static_cast<std::size_t>(n) < sizeof str ? static_cast<std::size_t>(n) : sizeof str - 1;
    dos_cputs(str, len);
    dos_write(handle, str, len);
}

void dv_pause() { dos_yield(); }
