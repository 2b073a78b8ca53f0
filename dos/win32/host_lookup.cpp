// Stored paths on Windows: the system's own drives and paths, which it
// finds without regard to case; the spelling on disk is the system's long
// form of the path.
#include <windows.h>

#include "dos/host.h"
#include "dos/win32/wide.h"

const bool dos_host_has_drives = true;
const char dos_host_line_end[] = "\r\n";

namespace {

// The long form of an existing path, into `spelt`.
bool long_form(const std::string& path, std::string& spelt) {
    std::wstring name;
    if (!host_path(path.c_str(), name)) return false;
    std::wstring got(MAX_PATH, L'\0');
    DWORD n = GetLongPathNameW(name.c_str(), got.data(), static_cast<DWORD>(got.size()));
    if (n >= got.size()) {
        got.resize(n);
        n = GetLongPathNameW(name.c_str(), got.data(), static_cast<DWORD>(got.size()));
    }
    if (n == 0 || n >= got.size()) return false;
    got.resize(n);
    // As `path` was written: without the "\\?\" that a long one was given.
    spelt = to_utf8(path.rfind("\\\\?\\", 0) == 0 ? got : without_long_prefix(got));
    return true;
}

// The longest leading part of `path` that exists in its long form, the
// rest as given.
std::string spelt_on_disk(const std::string& path) {
    std::string spelt;
    for (std::size_t cut = path.size(); cut > 0;) {
        if (long_form(path.substr(0, cut), spelt)) return spelt + path.substr(cut);
        std::size_t sep = cut >= 2 ? path.find_last_of('\\', cut - 2) : std::string::npos;
        if (sep == std::string::npos) break;
        cut = sep + 1;
    }
    return path;
}

}  // namespace

dos_where dos_host_look_up(std::string_view path, std::string& found) {
    std::string native(path);
    for (char& c : native)
        if (c == '/') c = '\\';
    found = spelt_on_disk(native);
    std::wstring name;
    if (!host_path(native.c_str(), name)) return dos_where::missing;
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return dos_where::missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? dos_where::directory : dos_where::not_directory;
}
