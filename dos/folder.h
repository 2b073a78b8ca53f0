// The files lying directly in a host folder, for a program that serves
// them to others (tolmiran-srif): what may be handed out, and nothing that
// only seems to lie there. Hosts only: MS-DOS has none of it.
//
// Each platform defines these itself (dos/posix/folder.cpp,
// dos/win32/folder.cpp). Paths are the host's own (a line of a list written
// with --host-paths, or dos_find_stored's `host`), in UTF-8. Memory that
// runs out throws std::bad_alloc, which dos_guard_memory meets: a folder
// is never passed over for want of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Whether `path` is an absolute path of this machine: "/..." on POSIX;
// "X:\..." or a network path "\\SERVER\SHARE\..." on Windows (not its own
// forms "\\?\..." and "\\.\...").
bool dos_is_host_absolute(std::string_view path);

// The longest name a folder entry can have, in bytes of UTF-8: 255 bytes
// on POSIX, 255 UTF-16 units (each at most 3 bytes) on Windows.
#ifdef _WIN32
inline constexpr std::size_t dos_longest_name = 765;
#else
inline constexpr std::size_t dos_longest_name = 255;
#endif

struct dos_folder;  // an open folder, read an entry at a time

// What tells one folder from another, however its path is written.
struct dos_folder_identity {
    std::uint64_t volume;
    std::uint64_t index;
    bool operator==(const dos_folder_identity&) const = default;
};

// Opens the folder `host_dir`; nullptr when it is no folder or cannot be
// read.
dos_folder* dos_folder_open(const std::string& host_dir);
dos_folder_identity dos_folder_id(const dos_folder* folder);

// The name of the folder's next entry that may be a file (not ".", "..",
// nor an entry the folder itself marks as a folder), as the folder holds
// it; nullptr at the end. Valid until the next call.
const char* dos_folder_next(dos_folder* folder);

struct dos_served {
    std::uint64_t size;  // bytes
    std::int64_t mtime;  // last written, in seconds since 1970 (UTC)
};

enum class dos_serving {
    no,          // not a file that lies in the folder
    yes,         // `facts` hold its size and time
    unreadable,  // such a file, that this run may not open for reading
};

// Whether the entry `name` of the folder may be served, and if so its size
// and time: a regular file lying in the folder itself, or on POSIX a
// symbolic link whose target is a regular file lying in that same folder,
// that this run can open for reading (the mailer, which runs as this run
// does, opens it to send it). Everything else (a folder, a device, a link
// out of the folder or to a link, on Windows any reparse point and any file
// whose path, once opened, is not the folder's own path and `name`) is not.
dos_serving dos_folder_serves(const dos_folder* folder, const char* name, dos_served& facts);

void dos_folder_close(dos_folder* folder);

// The host's separator of folder and name: "/", or "\" on Windows.
extern const char dos_host_separator;

// Waits about `milliseconds`, for a retry that must not spin.
void dos_pause(unsigned milliseconds);
