// Buffered output streams over a file handle.
//
// A stream's file is whole only once its close has succeeded. A file whose
// stream fails, or that is still open when the process ends (an error exit,
// a signal), is cut back to zero length while its handle, and so its lock,
// is still held: no reader ever finds a list that ends in a cut line.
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

// For a writer that makes its text where the stream holds it: room for
// `len` bytes behind the pending ones, what is pending written first where
// they do not fit, as dos_fwrite would for `len` bytes; the room may be
// written kStreamSpill bytes further, bytes that are not kept. nullptr when
// the stream has no buffer that takes `len` bytes: dos_fwrite them then.
// dos_stream_took then says how many of the room's bytes were made.
constexpr std::size_t kStreamSpill = 64;
char* dos_stream_room(dos_stream* s, std::size_t len);
void dos_stream_took(dos_stream* s, std::size_t len);

// How many bytes the stream has been given, and a way back to such a
// count: what came after it is dropped, from the buffer and from the disk
// file. The stream has failed when the file could not be cut back.
long long dos_ftell(const dos_stream* s);
void dos_fback(dos_stream* s, long long at);
void dos_fprintf(dos_stream* s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes what is pending, has the host commit it, closes the handle and
// frees the stream. Returns 0, or -1 when any write of the stream, the
// commit or the close failed. After a failed write or commit the file is cut
// to zero length before the close; a close that fails after all that leaves
// the file whole, since its handle is gone.
int dos_fclose(dos_stream* s);

// Cuts the file of every stream not yet closed to zero length. The end of
// the process does it by itself; the layer's signal handlers call it too.
// Safe to call from a signal handler.
void dos_cut_unfinished_streams();
