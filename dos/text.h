// Text helpers shared by the layer's implementations; not for the program.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// The text that a printf-style format makes.
std::string dos_vformat(const char* format, va_list ap);

// The bytes that text mode writes for `text`: every LF as CR LF.
std::string dos_text_mode(const char* text, std::size_t len);

// The next byte of standard input, untranslated, or DOS_EOF.
int dos_stdin_byte();
