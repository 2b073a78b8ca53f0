// Formatted output to the console and to standard output, over the raw
// writes that each platform provides.
#include <cstdarg>

#include "dos/console.h"
#include "dos/text.h"

void dos_cprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    dos_vformat(format, ap, dos_cputs);
    va_end(ap);
}

void dos_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    dos_vformat(format, ap, dos_stdout_write);
    va_end(ap);
}

void dos_puts(const char* text) { dos_printf("%s\n", text); }
