// Files that a server makes for one answer (the list of files, a report),
// for the mailer to send and then delete. Hosts only: MS-DOS has none of it.
//
// Each platform defines these itself (dos/posix/spool.cpp,
// dos/win32/spool.cpp). Paths are the host's own, in UTF-8.
#pragma once

#include <string>
#include <string_view>

enum class dos_new_file { made, exists, failed };

// Makes the file `path`, which must not be there yet under any form (not
// even a dangling link), and writes `bytes` to it whole. `exists` when
// something of that name is there, which is left alone; `failed` when it
// cannot be made or written whole, and then nothing of it is left.
dos_new_file dos_write_new_file(const std::string& path, std::string_view bytes);

// Removes the file `path` that this run made; false when it cannot.
bool dos_remove_made_file(const std::string& path);
