// Stored paths on MS-DOS: this machine's own, drives and all. DOS tells
// whether one is a directory.
#include <string>

#include "dos/host.h"
#include "int86.h"

const dos_host_drives dos_host_drive_kind = dos_host_drives::dos;
const char dos_host_line_end[] = "\r\n";

namespace {

// "C:\", "C:" and "\": a drive's root, which has no attributes to ask for.
bool is_root(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    return path.empty() || path == "\\" || path == "/";
}

// Whether the drive of `path` (the current one without a letter) exists.
bool drive_exists(std::string_view path) {
    dos_regs r;
    r.ax = 0x3600;
    if (path.size() >= 2 && path[1] == ':') r.dx = static_cast<std::uint32_t>((path[0] | 0x20) - 'a' + 1);
    dos_int21(r);
    return (r.ax & 0xFFFF) != 0xFFFF;
}

}  // namespace

// DOS names files in the code page that the BBS stored them in.
std::string_view dos_host_stored_spelling(std::string_view stored, std::string&) { return stored; }

dos_where dos_host_look_up(std::string_view path, std::string& found) {
    found = path;
    if (is_root(path)) return drive_exists(path) ? dos_where::directory : dos_where::missing;
    std::string name(path);
    if (name.back() == '\\' || name.back() == '/') name.pop_back();
    dos_regs r;
    r.ax = 0x4300;
    r.dx = reinterpret_cast<std::uintptr_t>(name.c_str());
    if (dos_int21(r)) return dos_where::missing;
    return (r.cx & 0x10) ? dos_where::directory : dos_where::not_directory;
}
