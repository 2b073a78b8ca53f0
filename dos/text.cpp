/*
 * Makes whole strings: printf-style text, measured and then written, and text with a CR before
 * each LF.
 */
#include "dos/text.h"

#include <cstdio>

std::string dos_vformat(const char* format, va_list ap) {
    va_list copy;
    // Measuring uses up a va_list, so `ap` is kept for the second pass.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), format, ap);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

std::string dos_text_mode(const char* text, std::size_t len) {
    std::string cooked;
    cooked.reserve(len + len / 8);
    for (std::size_t i = 0; i < len; ++i) {
        if (text[i] == '\n') cooked += '\r';
        cooked += text[i];
    }
    return cooked;
}
