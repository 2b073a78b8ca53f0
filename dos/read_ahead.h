// Reads and seeks, with a read-ahead for files opened read-only.
//
// DOS never went to the disk for each small read: it served them from its
// sector buffers. We do the same for a disk file opened read-only: a read
// is served from a block of the file held in memory, which one large host
// read refills when the read needs more than it holds. A read or a seek
// gives exactly the bytes and the position that it would give without the
// block. A handle that may write, a device or a pipe reads straight from
// the host.
//
// dos_read and dos_seek (dos/file.h) are defined here, over the host's read
// and seek (dos/host.h). dos/file.cpp tells this file of every read-only
// disk file it opens and of every close.
#pragma once

#include <cstddef>

// The size of a handle's block, and of each host read that refills it.
inline constexpr std::size_t DOS_READ_AHEAD = 64 * 1024;

// A handle just opened read-only on a disk file, at position 0. When no
// block can be had for it, its reads go straight to the host.
void dos_read_ahead_open(int handle);
// The handle is being closed: its block, if any, is let go.
void dos_read_ahead_close(int handle);

// From dos/file.cpp: notes why the host call that has just failed failed,
// for dos_last_error(), and returns -1.
int dos_fail_host();
