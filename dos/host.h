// What a platform gives the layer: the host's own calls, implemented once
// for POSIX (dos/posix/), once for Windows (dos/win32/) and once for
// MS-DOS itself (dos/msdos/, over INT 21h and the BIOS). What DOS
// decides is made over them by the portable part of the layer (dos/*.cpp),
// so a port to another host is a matter of filling in this header; not for
// the program.
//
// Beside these, each platform defines the functions of the public headers
// that act on its console, keyboard and process directly:
//   dos/console.h   dos_clrscr, dos_textcolor
//   dos/keyboard.h  dos_getch, dos_yield
//   dos/process.h   dos_main
//   dos/folder.h    the files of a host folder, for tolmiran-srif (not on MS-DOS)
// and MS-DOS, whose memory is not one heap, also
//   dos/memory.h    dos_calloc, dos_free   (elsewhere dos/memory.cpp)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/file.h"
#include "dos/stored_path.h"

// ---- Files, over which dos/file.cpp decides ----
// Handles are integers, 0 or more. A call that fails returns -1 and leaves
// the host's own reason, which dos_host_error() tells.

// Why the host call that has just failed failed, as DOS tells it.
dos_err dos_host_error();
// Whether the last failed call was refused by the host's permissions (not
// by another open's hold), which no wait mends. Never on MS-DOS, which
// cannot tell.
bool dos_host_error_is_permission();

// The name the host opens for the DOS path `path`: `path` itself, or its
// host spelling made in `room`. Without `devices`, the path names a file
// of the host, and a DOS device name in it (NUL, CON, AUX, ...) is a plain
// name. nullptr when there is no memory to spell it.
const char* dos_host_name(const char* path, bool devices, std::string& room);

struct dos_host_access {
    bool read;
    bool write;
    bool append;  // every write goes to the end
    bool create;  // make the file when it is missing
    int share;    // DOS_DENYALL, DOS_DENYWRITE or DOS_DENYNONE
    bool no_wait = false;  // a file of the host (DOS_NODEVICE): the open waits for no writer (a FIFO)
};

// Opens the file `name` (from dos_host_name). Never cuts it: only the
// layer does, once the sharing hold is taken (dos_host_hold). A file that
// this open makes is never read-only.
int dos_host_open(const char* name, const dos_host_access& access);

enum class dos_host_kind {
    disk,       // a file on a disk: shared, cut and committed
    directory,  // never opened as a file
    device,     // a device, a pipe or a socket: none of that
};

struct dos_host_file {
    dos_host_kind kind;
    bool read_only;  // may not be written, by anyone
};

// What the open `handle` is. Safe to call from a signal handler.
int dos_host_stat(int handle, dos_host_file& file);

// Whether the open disk file `handle` is the file that standard output
// (handle 1) or standard error (handle 2) writes to, by any name.
bool dos_host_is_std_output(int handle);

// The stamp of the open disk file `handle` (dos/file.h).
int dos_host_stamp(int handle, dos_file_stamp& stamp);

// Takes the hold that the open's sharing mode stands for on a disk file;
// fails as refused access while another open's hold conflicts with it.
// A host whose open enforces the sharing mode itself has nothing to take.
int dos_host_hold(int handle, int share);

// The count of bytes read (0 at the end).
long dos_host_read(int handle, void* buf, std::size_t count);
// Writes all `count` bytes, or fails; returns `count`.
long dos_host_write(int handle, const char* buf, std::size_t count);
// The new position. `whence` is DOS_SEEK_SET or DOS_SEEK_CUR.
long long dos_host_seek(int handle, long long offset, int whence);
// Writes out to the disk what the host still holds of a disk file.
int dos_host_commit(int handle);
// Cuts a disk file to zero length. Safe to call from a signal handler.
int dos_host_cut(int handle);
// Cuts a disk file to its first `length` bytes, which it has, and puts the
// handle's place there.
int dos_host_cut_at(int handle, long long length);
int dos_host_close(int handle);

// ---- A file written anew, put in place whole ----
// A disk file opened to be written and cut is written, where the host can,
// to a new file beside it, its replacement, which takes the old file's name
// in one step once it is whole, the old file left as it was: however the
// run ends, the name holds the old file, the whole new one, or an empty
// one that a failed run puts in place the same way, never a part.

// MS-DOS has no such step, and Windows none that keeps the hold (see
// dos/win32/file.cpp): their builds have none of the code for it.
#if defined(DOS_WRITES_IN_PLACE)
inline constexpr bool dos_host_replaces = false;
#else
inline constexpr bool dos_host_replaces = true;
#endif

// Whether a disk file written in place keeps, under its name, the size of
// its last commit until the next, however the run ends: MS-DOS, whose
// directory entry is written at the commit (and where a run ends through
// its handlers, or with the machine). Elsewhere a file written in place
// shows each byte as it is written, and a kill or a crash leaves it cut.
#if defined(DOS_SHOWS_COMMITTED_SIZE)
inline constexpr bool dos_host_shows_committed_size = true;
#else
inline constexpr bool dos_host_shows_committed_size = false;
#endif

// Opens a replacement for the held disk file `handle`, named `name` (from
// dos_host_name): held deny-all, with what the old file has of its own
// (permissions, owner, extended attributes). -1 where there is none to be
// had, or none that could take the name (a folder that takes no new file,
// or would refuse the rename): the file is then cut and written in place.
int dos_host_open_replacement(int handle, const char* name);
// Makes the replacement durable and puts it in the place of the file it
// replaces, `held`, for good; its handle stays open, held.
int dos_host_put_in_place(int replacement, int held);
// Empties the replacement and puts it in place as dos_host_put_in_place
// does; 0 with nothing changed where it is in place already, whole. Safe
// to call from a signal handler.
int dos_host_put_empty_in_place(int replacement, int held);
// Takes away what a replacement not put in place leaves on the disk; its
// close does too. Safe to call from a signal handler.
void dos_host_drop_replacement(int replacement);

// ---- Memory, over which dos/memory.cpp decides (not on MS-DOS, above) ----

// A zero-filled block of `bytes`, aligned for any object, or
// nullptr when the host has none to give.
void* dos_host_alloc_zeroed(std::size_t bytes);
// Gives back a block from dos_host_alloc_zeroed.
void dos_host_free(void* block);

// ---- The directory search, over which dos/find.cpp decides ----

// One entry of a directory, as the host has it.
struct dos_host_entry {
    const char* name;            // as the directory holds it
    std::uint8_t attrib;         // FA_RDONLY ... FA_ARCH (dos/find.h)
    unsigned long long size;     // bytes
    std::uint16_t date, time;    // DOS packed local date and time
};

// Hands `visit` each entry that `pathname` (a DOS path whose last component
// may hold "*" and "?") names, in the directory's own order, until `visit`
// returns true. Returns whether it did; false when nothing matches.
bool dos_host_find(const char* pathname, bool (*visit)(const dos_host_entry& entry, void* context), void* context);

// ---- Standard input and output ----

// The next byte of standard input, untranslated, or DOS_EOF.
int dos_stdin_byte();

// Writes the bytes to standard output as they are; dos/console.cpp has
// already given them the text mode. False when not all of them could be
// written.
bool dos_host_stdout_write(const char* text, std::size_t len);

// Writes the text to the console: on a screen as DOS shows it, anywhere
// else the bytes as they are.
void dos_host_cputs(const char* text, std::size_t len);

// Whether standard output, and the console, go to a file or a pipe rather
// than to a screen: there a log of the host's own plain lines is kept.
// MS-DOS keeps DOS's text in its logs: its build has none of that code.
#if defined(DOS_LOGS_HOLD_DOS_TEXT)
inline constexpr bool dos_host_plain_logs = false;
#else
inline constexpr bool dos_host_plain_logs = true;
#endif
bool dos_host_stdout_is_log();
bool dos_host_console_is_log();

// Whether what the program shows is read as UTF-8, whose C1 controls a
// terminal may obey (dos_shown_char_at): the hosts'. MS-DOS shows code page
// 437, in which those bytes are letters: its build has none of that code.
#if defined(DOS_SHOWS_CP437)
inline constexpr bool dos_host_shows_utf8 = false;
#else
inline constexpr bool dos_host_shows_utf8 = true;
#endif

// ---- Stored paths, for dos/stored_path.cpp ----

// What a stored path's drive letter is on this machine.
enum class dos_host_drives {
    none,  // no drive letters (Linux): only a mapped drive is here
    own,   // its own drives (Windows), whose current folders are the process's, not the BBS's
    dos,   // MS-DOS: the BBS's own machine, where DOS resolves a stored path as the BBS does
};
extern const dos_host_drives dos_host_drive_kind;

// The names of `stored`, a path that a DOS program stored in its own code
// page, as this host spells names: `stored` itself, or its spelling made in
// `room`. May run out of memory, which dos/guard.h meets.
std::string_view dos_host_stored_spelling(std::string_view stored, std::string& room);

// Looks up `path`, written as our path arguments are, and sets `found` to
// the path on this machine: the host's separators, each existing component
// spelt as on disk, a trailing separator kept. May run out of memory, which
// dos/guard.h meets.
dos_where dos_host_look_up(std::string_view path, std::string& found);
