// The files of a host folder on Windows (dos/folder.h): the system's own
// search for the names, and for what may be served an open of the entry,
// its attributes and its final path. A reparse point (a symbolic link, a
// junction) is never served: where it leads is the system's to decide at
// each open.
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
    std::wstring final_dir;  // the folder's path as the system resolves it, ending in "\"
    dos_folder_identity id;
};

const char dos_host_separator = '\\';

// A path on a drive or a network path, as a stored path on this machine is
// (without its own forms "\\?\" and "\\.\"): Windows paths are DOS paths.
bool dos_is_host_absolute(std::string_view path) { return dos_stored_here(path, dos_drive_map{}); }

namespace {

// The path of the file open on `h`, as the system resolves it (links,
// junctions, short names and "." or ".." parts followed); false when it
// cannot be had.
bool final_path(HANDLE h, std::wstring& path) {
    DWORD need = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (need == 0) return false;
    path.assign(need, L'\0');
    DWORD got = GetFinalPathNameByHandleW(h, path.data(), need, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (got == 0 || got >= need) return false;
    path.resize(got);
    return true;
}

bool identity_of(const std::wstring& dir, dos_folder_identity& id, std::wstring& final_dir) {
    HANDLE h = CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
              final_path(h, final_dir);
    CloseHandle(h);
    if (ok && (final_dir.empty() || final_dir.back() != L'\\')) final_dir += L'\\';
    if (ok)  // else `info` holds nothing to copy
        id = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return ok;
}

bool is_dot_entry(const wchar_t* n) { return n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0)); }

}  // namespace

dos_folder* dos_folder_open(const std::string& host_dir) {
    dos_folder* folder = new dos_folder{};
    try {
        folder->dir = host_dir;
        if (folder->dir.empty() || (folder->dir.back() != '\\' && folder->dir.back() != '/')) folder->dir += '\\';
        std::wstring dir, pattern;
        if (host_path(host_dir.c_str(), dir) && identity_of(dir, folder->id, folder->final_dir) &&
            host_path((folder->dir + "*").c_str(), pattern)) {
            folder->search = FindFirstFileW(pattern.c_str(), &folder->found);
            folder->first = folder->search != INVALID_HANDLE_VALUE;
            // A drive's root may hold no entry at all, not even ".".
            if (folder->first || GetLastError() == ERROR_FILE_NOT_FOUND) return folder;
        }
    } catch (const std::bad_alloc&) {
        delete folder;
        throw;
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
        folder->name = to_utf8(e.cFileName);
        return folder->name.c_str();
    }
}

namespace {

// Whether the file open on `h` is the entry `name` of the folder whose
// resolved path is `final_dir`: no link, junction or odd name (one that
// the system reads as a path of its own) leads anywhere else.
bool is_entry_of(HANDLE h, const std::wstring& final_dir, const std::wstring& name) {
    std::wstring path;
    if (!final_path(h, path) || path.size() != final_dir.size() + name.size()) return false;
    return CompareStringOrdinal(path.c_str(), static_cast<int>(final_dir.size()), final_dir.c_str(),
                                static_cast<int>(final_dir.size()), TRUE) == CSTR_EQUAL &&
           CompareStringOrdinal(path.c_str() + final_dir.size(), static_cast<int>(name.size()), name.c_str(),
                                static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

dos_serving dos_folder_serves(const dos_folder* folder, const char* name, dos_served& facts) {
    std::wstring path, wide_name;
    if (!host_path((folder->dir + name).c_str(), path) || !to_utf16(name, wide_name)) return dos_serving::no;
    // Opened as the mailer will open it, the reparse point itself and not
    // what it leads to.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION
                   ? dos_serving::unreadable
                   : dos_serving::no;
    BY_HANDLE_FILE_INFORMATION a;
    bool file = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &a) &&
                !(a.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
    bool there = false;
    try {
        there = file && is_entry_of(h, folder->final_dir, wide_name);
    } catch (const std::bad_alloc&) {
        CloseHandle(h);
        throw;
    }
    CloseHandle(h);
    if (!there) return dos_serving::no;
    // FILETIME counts 100 ns from 1601, 11644473600 s before 1970.
    std::uint64_t t = (static_cast<std::uint64_t>(a.ftLastWriteTime.dwHighDateTime) << 32) | a.ftLastWriteTime.dwLowDateTime;
    facts = {(static_cast<std::uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow,
             static_cast<std::int64_t>(t / 10000000) - 11644473600LL};
    return dos_serving::yes;
}

void dos_folder_close(dos_folder* folder) {
    if (folder->search != INVALID_HANDLE_VALUE) FindClose(folder->search);
    delete folder;
}

void dos_pause(unsigned milliseconds) { Sleep(milliseconds); }
