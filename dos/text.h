// Text helpers shared by the layer's implementations; not for the program.
// They allocate nothing that can fail with an exception.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// Passes the text that a printf-style format makes to `put(text, len)`.
// Short texts are made in place; a longer one gets a block of its own, and
// when none can be had it is cut to what fits in place.
template <class Put>
void dos_vformat(const char* format, va_list ap, Put put) {
    char local[512];
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(local, sizeof local, format, ap);
    std::size_t len = n < 0 ? 0 : static_cast<std::size_t>(n);
    if (len < sizeof local) {
        put(local, len);
    } else if (char* block = static_cast<char*>(std::malloc(len + 1))) {
        std::vsnprintf(block, len + 1, format, again);
        put(block, len);
        std::free(block);
    } else {
        put(local, sizeof local - 1);
    }
    va_end(again);
}

// Passes `text` to `put(piece, len)` as text mode writes it, every LF as
// CR LF, a piece at a time. A piece ends where a character starts, so that
// a name in UTF-8 reaches a console whole. Returns false as soon as `put`
// does.
template <class Put>
bool dos_text_mode(const char* text, std::size_t len, Put put) {
    char piece[512];
    std::size_t n = 0;
    for (std::size_t i = 0; i < len; ++i) {
        bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;  // no UTF-8 continuation
        if (n + 2 > sizeof piece || (starts && n + 5 > sizeof piece)) {
            if (!put(piece, n)) return false;
            n = 0;
        }
        if (text[i] == '\n') piece[n++] = '\r';
        piece[n++] = text[i];
    }
    return n == 0 || put(piece, n);
}
