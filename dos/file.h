// Files on integer handles, with DOS access flags and sharing modes.
//
// Paths are DOS paths: "\" separates components and a leading "\" is the
// root. Each host implementation maps them to its own file system.
#pragma once

#include <cstddef>

// Access value: one access mode plus any of the flags.
inline constexpr int DOS_RDONLY = 0x0001;
inline constexpr int DOS_WRONLY = 0x0002;
inline constexpr int DOS_RDWR = 0x0004;
inline constexpr int DOS_ACCMODE = DOS_RDONLY | DOS_WRONLY | DOS_RDWR;
inline constexpr int DOS_CREAT = 0x0100;   // make the file when it is missing
inline constexpr int DOS_TRUNC = 0x0200;   // cut it to zero length when present
inline constexpr int DOS_APPEND = 0x0800;  // every write goes to the end
// The path names a file of the host, never a DOS device: NUL.REQ, con.req
// and aux.req are files of those names.
inline constexpr int DOS_NODEVICE = 0x1000;
inline constexpr int DOS_TEXT = 0x4000;    // writes turn each LF into CR LF
inline constexpr int DOS_BINARY = 0x8000;  // bytes pass untranslated

// Sharing modes: what this open denies to every other open of the file.
inline constexpr int DOS_DENYALL = 0x10;
inline constexpr int DOS_DENYWRITE = 0x20;
inline constexpr int DOS_DENYNONE = 0x40;

inline constexpr int DOS_SEEK_SET = 0;
inline constexpr int DOS_SEEK_CUR = 1;

// Why the last failed call failed.
enum class dos_err {
    none,
    access_refused,  // denied, read-only, sharing conflict: worth a retry
    not_found,       // no such file or directory
    no_handle,       // out of handles
    other,
};

dos_err dos_last_error();
// Whether the last failure was refused by the host's permissions, not by
// another open's hold: no wait helps.
bool dos_last_error_denied();

// Returns a handle (0 or more), or -1 with dos_last_error() set.
// The file is never changed before the sharing check has passed: a refused
// open leaves it as it was.
int dos_open(const char* path, int access, int share);

// A disk file opened read-only is read through a block of it held in
// memory, of this size, which one host read refills: small reads and seeks
// cost no host call each, as DOS served them from its sector buffers. A
// read larger than the block goes straight to the host. (Where no block can
// be had, as on MS-DOS, every read goes to the host.)
inline constexpr std::size_t DOS_READ_AHEAD = 64 * 1024;

// Returns the count of bytes obtained (0 at the end), or -1. Gives exactly
// the bytes a read straight from the host would give.
long dos_read(int handle, void* buf, std::size_t count);

// Returns the count of bytes taken, or -1. Honours the handle's text mode.
long dos_write(int handle, const void* buf, std::size_t count);

// Returns the new position, or -1.
long long dos_seek(int handle, long long offset, int whence);

// Makes the host write out what it still holds of the file, so that a
// write error it would report only later is reported now, while the handle
// is open. Returns 0, or -1. Devices and pipes have nothing to commit.
int dos_commit(int handle);

// Cuts the file back to zero length. Only a disk file is cut: devices and
// pipes are left alone. Returns 0, or -1. Safe to call from a signal handler.
int dos_cut_to_zero(int handle);

// Cuts a disk file, written through the handle, back to its first `length`
// bytes, where the next write goes. Returns 0, or -1.
int dos_cut_back(int handle, long long length);

// Whether no one sees under its name what is written through the handle
// until the commit, however the run ends: a disk file that a replacement
// puts in place whole (dos/host.h), or any disk file on MS-DOS. Bytes that
// could be seen half way, as by a reader after a kill, are better written
// at the end of a run than all along it.
bool dos_writes_unseen_until_commit(int handle);

// Whether the handle is a device or a pipe rather than a disk file, as
// DOS's IOCTL 4400h tells: such a handle cannot seek.
bool dos_is_device(int handle);

// What tells one version of an open disk file from another: its size, the
// times it last changed, and which file it is. Two looks at a file that
// give the same stamp saw the same version, unless it changed again within
// one tick of its file system's clock (2 s on FAT) of the first look, which
// `recent` warns of.
struct dos_file_stamp {
    unsigned long long size = 0;
    long long modified = 0;  // ns (POSIX), 100 ns (Windows), DOS's packed date << 16 | time (MS-DOS)
    long long changed = 0;   // its status (POSIX), anything of it (Windows); 0 on MS-DOS
    unsigned long long volume = 0, file = 0;  // which file; 0 on MS-DOS, which cannot tell
    bool recent = false;     // it changed less than 4 s before this look
};

inline bool same_version(const dos_file_stamp& a, const dos_file_stamp& b) {
    return a.size == b.size && a.modified == b.modified && a.changed == b.changed && a.volume == b.volume &&
           a.file == b.file;
}

// The stamp of the file open on `handle`. Returns 0, or -1.
int dos_stamp(int handle, dos_file_stamp& stamp);

// Seeks to `offset` from the start and lets go of what a read-ahead holds
// of the file, so that the reads after it give the file as it is now.
// Returns the new position, or -1.
long long dos_seek_afresh(int handle, long long offset);

// Returns 0, or -1.
int dos_close(int handle);
