// Formatted output to the console and to standard output, over the raw
// writes that each platform provides.
#include <cstdarg>
#include <string>

#include "dos/console.h"
#include "dos/text.h"

void dos_cprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string s = dos_vformat(format, ap);
    va_end(ap);
    dos_cputs(s.data(), s.size());
}

void dos_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string s = dos_vformat(format, ap);
    va_end(ap);
    dos_stdout_write(s.data(), s.size());
}

void dos_puts(const char* text) {
    std::string s(text);
    s += '\n';
    dos_stdout_write(s.data(), s.size());
}
