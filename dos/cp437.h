// Code page 437, the DOS screen's character set.
#pragma once

// The Unicode glyph each byte shows as on a DOS screen. Bytes 7, 8, 10 and
// 13 are acted on by the console instead; byte 0 shows as a blank.
extern const char16_t cp437_glyph[256];
