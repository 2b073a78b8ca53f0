// Stored paths on Windows: the system's own drives and paths, which it
// finds without regard to case; each existing part is spelt as the folder
// that holds it spells it, one lookup of the system's for each part.
#include <windows.h>

#include <algorithm>

#include "dos/host.h"
#include "dos/win32/wide.h"

const dos_host_drives dos_host_drive_kind = dos_host_drives::own;
const char dos_host_line_end[] = "\r\n";

namespace {

std::size_t part_end(const std::string& path, std::size_t at) {
    std::size_t end = path.find('\\', at);
    return end == std::string::npos ? path.size() : end;
}

// The length of the root that starts `path`, which is no part to look up:
// "C:\" or "C:", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\",
// a leading "\", or nothing for a relative path.
std::size_t root_length(const std::string& path) {
    auto past_parts = [&path](std::size_t at, int parts) {
        for (int i = 0; i < parts && at < path.size(); ++i) at = std::min(part_end(path, at) + 1, path.size());
        return at;
    };
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return past_parts(8, 2);
    if (path.rfind("\\\\?\\", 0) == 0) return past_parts(4, 1);
    if (path.rfind("\\\\", 0) == 0) return past_parts(2, 2);
    if (path.size() >= 2 && path[1] == ':') return path.size() > 2 && path[2] == '\\' ? 3 : 2;
    return !path.empty() && path[0] == '\\' ? 1 : 0;
}

dos_where why_not_found(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED: return dos_where::no_access;
        case ERROR_CANT_RESOLVE_FILENAME: return dos_where::link_loop;
        case ERROR_DIRECTORY: return dos_where::not_directory;
        default: return dos_where::missing;
    }
}

struct entry {
    bool found;
    DWORD error;  // when not found
    bool directory;
    std::string name;  // as its folder spells it
};

// The last part of `path` as its folder holds it.
entry find_entry(const std::string& path) {
    std::wstring name;
    if (!host_path(path.c_str(), name)) return {false, ERROR_INVALID_NAME, false, {}};
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(name.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return {false, GetLastError(), false, {}};
    FindClose(h);
    return {true, 0, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, to_utf8(data.cFileName)};
}

// What `path` is, for a path whose parts were not looked up one by one.
dos_where what_is(const std::string& path) {
    std::wstring name;
    if (!host_path(path.c_str(), name)) return dos_where::missing;
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return why_not_found(GetLastError());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? dos_where::directory : dos_where::not_directory;
}

}  // namespace

// Each part after the root is looked up in turn; from the first that is
// not there, the rest stays as given. A part under a file makes the path
// no directory.
dos_where dos_host_look_up(std::string_view path, std::string& found) {
    std::string native(path);
    for (char& c : native)
        if (c == '/') c = '\\';
    std::size_t at = root_length(native);
    found = native.substr(0, at);
    bool looked = false, directory = true, lost = false;
    dos_where where = dos_where::directory;
    while (at < native.size()) {
        if (native[at] == '\\') {
            found += native[at++];
            continue;
        }
        std::size_t end = part_end(native, at);
        std::string_view part(native.data() + at, end - at);
        at = end;
        if (lost || part == "." || part == "..") {
            found += part;
            continue;
        }
        // FindFirstFileW takes < > and " for wildcards as well as * and ?:
        // a stored "C:\\P>IVATE\\" would be spelt as the PRIVATE it matches.
        entry e = !directory ? entry{false, ERROR_DIRECTORY, false, {}}
                  : part.find_first_of("*?<>\"") != std::string_view::npos
                      ? entry{false, ERROR_INVALID_NAME, false, {}}
                      : find_entry(found + std::string(part));
        looked = true;
        if (!e.found) {
            where = why_not_found(e.error);
            lost = true;
            found += part;
            continue;
        }
        found += e.name;
        directory = e.directory;
    }
    if (lost) return where;
    bool trailing_dot = native.size() >= 1 && native.back() == '.';  // "." or ".." last
    if (!looked || trailing_dot) return what_is(native);
    return directory ? dos_where::directory : dos_where::not_directory;
}
