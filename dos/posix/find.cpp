// The directory walk of the search (dos/host.h) on POSIX file systems,
// which have no DOS attributes.
// An entry's attributes are made up from what the host has:
//   - a directory is FA_DIREC;
//   - a name that begins with "." is FA_HIDDEN;
//   - anything that is neither a regular file nor a directory (a device,
//     a FIFO, a socket) is FA_SYSTEM;
//   - a file with no write permission bit is FA_RDONLY;
//   - a regular file is FA_ARCH.
// A symbolic link counts as what it points to; a dangling one is skipped.
// With wildcards the first match is the first in the directory's own order
// (readdir order); names match without regard to case, and "*.*" (or any
// pattern ending in ".*") also matches names without an extension.
#include "dos/host.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "dos/find.h"
#include "dos/pattern.h"
#include "host_path.h"

namespace {

std::uint8_t attributes(std::string_view name, const struct stat& st) {
    std::uint8_t a = 0;
    if (S_ISDIR(st.st_mode)) {
        a |= FA_DIREC;
    } else if (S_ISREG(st.st_mode)) {
        a |= FA_ARCH;
    } else {
        a |= FA_SYSTEM;
    }
    if (!name.empty() && name[0] == '.') a |= FA_HIDDEN;
    if ((st.st_mode & 0222) == 0) a |= FA_RDONLY;
    return a;
}

void pack_time(time_t t, dos_host_entry& f) {
    struct tm tm;
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) {  // DOS dates begin in 1980
        f.date = (1 << 5) | 1;
        f.time = 0;
        return;
    }
    if (year > 2107) {  // and end in 2107
        f.date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        f.time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    f.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    f.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Hands `visit` the entry `name` in `dir`, when it can be looked at.
bool offer(const std::string& dir, const char* name, bool (*visit)(const dos_host_entry&, void*), void* context) {
    std::string full = dir + name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) return false;
    dos_host_entry entry{name, attributes(name, st), static_cast<unsigned long long>(st.st_size), 0, 0};
    pack_time(st.st_mtime, entry);
    return visit(entry, context);
}

bool search(const char* pathname, bool (*visit)(const dos_host_entry&, void*), void* context) {
    std::string_view filespec(pathname);
    std::size_t cut = filespec.find_last_of("\\/");
    std::string_view last = cut == std::string_view::npos ? filespec : filespec.substr(cut + 1);
    if (last.empty()) return false;

    if (last.find_first_of("*?") == std::string_view::npos) {
        std::string host = host_path(filespec);
        std::size_t slash = host.find_last_of('/');
        std::string dir = slash == std::string::npos ? "" : host.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
        return offer(dir, name.c_str(), visit, context);
    }

    std::string dir = cut == std::string_view::npos ? "" : host_path(filespec.substr(0, cut + 1));
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.empty() ? "." : dir.c_str()), closedir);
    if (!d) return false;
    while (dirent* e = readdir(d.get()))
        if (dos_fits_pattern(last, e->d_name) && offer(dir, e->d_name, visit, context)) return true;
    return false;
}

}  // namespace

bool dos_host_find(const char* pathname, bool (*visit)(const dos_host_entry&, void*), void* context) {
    try {
        return search(pathname, visit, context);
    } catch (const std::bad_alloc&) {
        return false;  // no memory to spell the host's path: nothing is found
    }
}
