// Buffered output streams over a file handle.
#pragma once

#include <cstddef>

struct dos_stream;

// A write stream over an open handle; mode "wb" writes bytes untranslated.
// Returns nullptr when the stream cannot be made.
dos_stream* dos_fdopen(int handle, const char* mode);

// Gives the stream a buffer of `size` bytes, full buffering: bytes reach the
// file when the next piece does not fit, and at the close. Returns 0, or -1
// when the buffer cannot be had; the stream then writes each piece at once.
int dos_setvbuf(dos_stream* s, std::size_t size);

void dos_fwrite(dos_stream* s, const void* data, std::size_t len);
void dos_fprintf(dos_stream* s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes what is pending, closes the handle and frees the stream.
// Returns 0, or -1 when any write of the stream or the close failed.
int dos_fclose(dos_stream* s);
