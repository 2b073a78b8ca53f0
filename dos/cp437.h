// Code page 437, the DOS screen's character set.
#pragma once

#include <string>
#include <string_view>

// The Unicode glyph each byte shows as on a DOS screen. Bytes 7, 8, 10 and
// 13 are acted on by the console instead; byte 0 shows as a blank.
extern const char16_t cp437_glyph[256];

// The characters a screen shows for `text`, where names typed on the host
// (UTF-8) meet our own code page 437 texts: each well-formed UTF-8 sequence
// of two to four bytes is the character it encodes, every other byte its
// code page 437 glyph (byte 249 the dot), except the bytes that a console
// acts on, 7, 8, 10 and 13, which stay themselves.
std::u32string screen_chars(std::string_view text);
