// Stored paths on POSIX: no drives of its own, and the lookup of our path
// arguments (host_path), which finds each component without regard to case.
#include "dos/host.h"

#include <errno.h>
#include <sys/stat.h>

#include <utility>

#include "host_path.h"

const dos_host_drives dos_host_drive_kind = dos_host_drives::none;
const char dos_host_line_end[] = "\n";

namespace {

// The folders of the stored paths, each read once in a run: a BBS keeps
// thousands of directories in a folder, and the run changes none of them.
// Each directory is then as its folder's listing found it, in that run.
// 64 MiB holds some 1,000,000 names of 30 bytes, or six folders of 45,000
// names of 100 (each name is held twice: as on disk and folded); the
// callers take the paths in path order (dos_stored_folders_held), so that
// a folder let go is one that no path to come goes through.
held_lookups stored_lookups{std::size_t{64} << 20};

}  // namespace

// Names are the bytes that a program stored, whatever its code page.
std::string_view dos_host_stored_spelling(std::string_view stored, std::string&) { return stored; }

dos_where dos_host_look_up(std::string_view path, std::string& found) {
    held_path held = host_path_held(path, stored_lookups);
    found = std::move(held.path);
    // What the folder's listing tells needs no look of its own.
    if (held.kind == held_kind::directory) return dos_where::directory;
    if (held.kind == held_kind::other) return dos_where::not_directory;
    struct stat st;
    if (stat(found.c_str(), &st) != 0) {
        switch (errno) {
            case ENOTDIR: return dos_where::not_directory;  // a file, with a trailing "/" or a part after it
            case EACCES: return dos_where::no_access;
            case ELOOP: return dos_where::link_loop;
            default: return dos_where::missing;
        }
    }
    return S_ISDIR(st.st_mode) ? dos_where::directory : dos_where::not_directory;
}
