/*
 * Decodes and encodes one UTF-8 sequence, its length settled first.
 */
#include "dos/utf8.h"

std::size_t utf8_sequence(std::string_view s, char32_t& c, bool surrogates) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty()) return 0;
    unsigned char b = byte(0);
    // ASCII and a stray continuation byte both give 0.
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (len == 0 || b > 0xF4 || s.size() < len) return 0;
    // For len 3 the mask is 0x0F, so E2 82 AC gives 0x20AC.
    c = b & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length: C0 80 gives 0, below 0x80, and is refused as overlong.
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[len] || c > 0x10FFFF) return 0;
    if (!surrogates && c >= 0xD800 && c <= 0xDFFF) return 0;
    return len;
}

std::size_t put_utf8(char* out, char32_t c) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    std::size_t len = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // For 0x20AC, 0xE0 | 2 gives E2; 82 and AC follow.
    out[0] = static_cast<char>(lead[len] | (c >> (6 * (len - 1))));
    for (std::size_t i = 1; i < len; ++i) out[i] = static_cast<char>(0x80 | ((c >> (6 * (len - 1 - i))) & 0x3F));
    return len;
}
