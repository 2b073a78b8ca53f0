// The files of a host folder on Windows (dos/folder.h): the system's own
// search for the names, and its attributes for what may be served. A
// reparse point (a symbolic link, a junction) is never served: where it
// leads is the system's to decide at each open.
#include <windows.h>

#include <new>
#include <string>

#include "dos/folder.h"
#include "dos/stored_path.h"
#include "dos/win32/wide.h"

struct dos_folder {
    HANDLE search;
    bool first;  // `found` holds the first entry, not yet handed out
    WIN32_FIND_DATAW found;
    std::string name;
    std::string dir;  // the folder's path, ending in "\"
    dos_folder_identity id;
};

const char dos_host_separator = '\\';

// A path on a drive or a network path, as a stored path on this machine is
// (without its own forms "\\?\" and "\\.\"): Windows paths are DOS paths.
bool dos_is_host_absolute(std::string_view path) { return dos_stored_here(path, dos_drive_map{}); }

namespace {

bool identity_of(const std::wstring& dir, dos_folder_identity& id) {
    HANDLE h = CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    if (ok)  // else `info` holds nothing to copy
        id = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return ok;
}

bool is_dot_entry(const wchar_t* n) { return n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0)); }

}  // namespace

dos_folder* dos_folder_open(const std::string& host_dir) {
    dos_folder* folder = new (std::nothrow) dos_folder{};
    if (!folder) return nullptr;
    try {
        folder->dir = host_dir;
        if (folder->dir.empty() || (folder->dir.back() != '\\' && folder->dir.back() != '/')) folder->dir += '\\';
        std::wstring dir, pattern;
        if (host_path(host_dir.c_str(), dir) && identity_of(dir, folder->id) &&
            host_path((folder->dir + "*").c_str(), pattern)) {
            folder->search = FindFirstFileW(pattern.c_str(), &folder->found);
            folder->first = folder->search != INVALID_HANDLE_VALUE;
            // A drive's root may hold no entry at all, not even ".".
            if (folder->first || GetLastError() == ERROR_FILE_NOT_FOUND) return folder;
        }
    } catch (const std::bad_alloc&) {
    }
    delete folder;
    return nullptr;
}

dos_folder_identity dos_folder_id(const dos_folder* folder) { return folder->id; }

const char* dos_folder_next(dos_folder* folder) {
    for (;;) {
        if (folder->search == INVALID_HANDLE_VALUE) return nullptr;
        if (!folder->first && !FindNextFileW(folder->search, &folder->found)) return nullptr;
        folder->first = false;
        const WIN32_FIND_DATAW& e = folder->found;
        if (is_dot_entry(e.cFileName) || (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        try {
            folder->name = to_utf8(e.cFileName);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return folder->name.c_str();
    }
}

bool dos_folder_serves(const dos_folder* folder, const char* name, dos_served& facts) {
    std::wstring path;
    WIN32_FILE_ATTRIBUTE_DATA a;
    try {
        if (!host_path((folder->dir + name).c_str(), path)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return false;
    if (a.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return false;
    // FILETIME counts 100 ns from 1601, 11644473600 s before 1970.
    std::uint64_t t = (static_cast<std::uint64_t>(a.ftLastWriteTime.dwHighDateTime) << 32) | a.ftLastWriteTime.dwLowDateTime;
    facts = {(static_cast<std::uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow,
             static_cast<std::int64_t>(t / 10000000) - 11644473600LL};
    return true;
}

void dos_folder_close(dos_folder* folder) {
    if (folder->search != INVALID_HANDLE_VALUE) FindClose(folder->search);
    delete folder;
}

void dos_pause(unsigned milliseconds) { Sleep(milliseconds); }
