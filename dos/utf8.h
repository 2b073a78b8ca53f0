// UTF-8, in which the host hands us names and takes them back.
#pragma once

#include <cstddef>
#include <string_view>

// The length of the UTF-8 sequence of two to four bytes at the start of `s`,
// with the code it encodes in `c`, or 0 when none starts there. Overlong
// forms and codes above U+10FFFF never count; the codes of surrogates
// (U+D800 to U+DFFF) count only when `surrogates` is set.
std::size_t utf8_sequence(std::string_view s, char32_t& c, bool surrogates = false);

// Puts `c` in UTF-8 at `out`, which has room for 4 bytes; returns how many.
std::size_t put_utf8(char* out, char32_t c);
