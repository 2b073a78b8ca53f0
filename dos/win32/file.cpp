// Files on Windows handles, with the system's own sharing modes, which it
// enforces against every other open of the file, by any program: the
// host's calls of dos/host.h.
//
// Our integer handles index a table of Windows handles. Paths are native
// (drive letters and backslashes need no translation) and reach the system
// through its wide functions, in UTF-16, at any length it allows.
//
// A file written anew is written in place (dos/host.h): the system renames
// no file over one that is open, even by the one who renames, so a new file
// could take the list's name only once the hold on it is let go, or once
// the old one is renamed aside; in that moment another run takes the name,
// and a run that would have been whole fails.
#include <windows.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dos/host.h"
#include "dos/win32/console_found.h"
#include "dos/win32/files_held.h"
#include "dos/win32/wide.h"

namespace {

struct open_file {
    HANDLE h = INVALID_HANDLE_VALUE;
    bool append = false;
    bool disk = false;  // held as it is written (files_held.h); a device, which may wait for good, is not
};

std::vector<open_file> g_files;

// The hold of files_held.h, over the table and the disk files' writes,
// cuts and commits. A critical section, which its own thread may take
// again: the cut that a console event makes holds it already.
struct files_lock {
    CRITICAL_SECTION section;
    files_lock() { InitializeCriticalSection(&section); }
};
files_lock g_files_lock;
volatile LONG g_a_file_whole = 0;

// The hold for as long as it lives, taken when `take` says.
class files_held_here {
  public:
    explicit files_held_here(bool take = true) : held_(take) {
        if (held_) EnterCriticalSection(&g_files_lock.section);
    }
    ~files_held_here() {
        if (held_) LeaveCriticalSection(&g_files_lock.section);
    }
    files_held_here(const files_held_here&) = delete;
    files_held_here& operator=(const files_held_here&) = delete;

  private:
    bool held_;
};

// The file of `handle`, or nullptr with the error of a handle that is none.
open_file* file_of(int handle) {
    open_file* f = nullptr;
    if (handle >= 0 && static_cast<std::size_t>(handle) < g_files.size()) f = &g_files[static_cast<std::size_t>(handle)];
    if (f && f->h != INVALID_HANDLE_VALUE) return f;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// Whether the table can take one more file without allocating: asked
// before the open, so that add_to_table() cannot fail once the file is open.
bool room_for_one_more() {
    if (g_files.size() < g_files.capacity()) return true;
    for (const open_file& f : g_files)
        if (f.h == INVALID_HANDLE_VALUE) return true;
    try {
        g_files.reserve(2 * g_files.size() + 8);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int add_to_table(const open_file& f) {
    for (std::size_t i = 0; i < g_files.size(); ++i)
        if (g_files[i].h == INVALID_HANDLE_VALUE) {
            g_files[i] = f;
            return static_cast<int>(i);
        }
    g_files.push_back(f);
    return static_cast<int>(g_files.size() - 1);
}

}  // namespace

void hold_files_for_good() { EnterCriticalSection(&g_files_lock.section); }

void let_files_go() { LeaveCriticalSection(&g_files_lock.section); }

bool a_file_is_whole() { return g_a_file_whole != 0; }

// Refused access is the errors DOS gives for it: access denied, invalid
// access, sharing violation, lock violation, network access denied.
dos_err dos_host_error() {
    switch (GetLastError()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_ACCESS:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_NETWORK_ACCESS_DENIED:
            return dos_err::access_refused;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE:
        case ERROR_FILENAME_EXCED_RANGE:
            return dos_err::not_found;
        case ERROR_TOO_MANY_OPEN_FILES:
            return dos_err::no_handle;
        default:
            return dos_err::other;
    }
}

bool dos_host_error_is_permission() {
    return GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_NETWORK_ACCESS_DENIED;
}

const char* dos_host_name(const char* path, bool devices, std::string& room) {
    if (devices) return path;
    try {
        return file_name_form(path, room) ? room.c_str() : path;  // else the open tells what is wrong
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int dos_host_open(const char* name, const dos_host_access& access) {
    DWORD want = (access.read ? GENERIC_READ : 0) | (access.write ? GENERIC_WRITE : 0);
    DWORD others = access.share == DOS_DENYALL     ? 0
                   : access.share == DOS_DENYWRITE ? FILE_SHARE_READ
                                                   : FILE_SHARE_READ | FILE_SHARE_WRITE;
    {
        files_held_here held;
        if (!room_for_one_more()) {
            SetLastError(ERROR_TOO_MANY_OPEN_FILES);
            return -1;
        }
    }
    // Never CREATE_ALWAYS or TRUNCATE_EXISTING: the file is cut only once
    // the open, with its sharing check, has succeeded.
    std::wstring wide;
    if (!host_path(name, wide)) {
        SetLastError(ERROR_INVALID_NAME);  // no name Windows can hold, or no memory for it
        return -1;
    }
    DWORD how = access.create ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE h = CreateFileW(wide.c_str(), want, others, nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    const open_file f{h, access.append, GetFileType(h) == FILE_TYPE_DISK};
    files_held_here held;
    return add_to_table(f);
}

// Windows refuses to write a read-only file by itself; Wine running as root
// does not, so the attribute is told to the layer, which refuses it too.
int dos_host_stat(int handle, dos_host_file& file) {
    open_file* f = file_of(handle);
    if (!f) return -1;
    file.kind = GetFileType(f->h) == FILE_TYPE_DISK ? dos_host_kind::disk : dos_host_kind::device;
    BY_HANDLE_FILE_INFORMATION info;
    file.read_only = GetFileInformationByHandle(f->h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    return 0;
}

namespace {

// Wine describes a handle made from a file that a Linux shell redirected
// (`wine tolmiran.exe ... >> LOG`) by its file id alone, with volume serial
// 0, and fails GetFileInformationByHandle on it: then the id decides.
bool same_file_by_id(HANDLE std_handle, HANDLE mine) {
    FILE_ID_INFO a, b;
    return GetFileInformationByHandleEx(std_handle, FileIdInfo, &a, sizeof a) &&
           GetFileInformationByHandleEx(mine, FileIdInfo, &b, sizeof b) &&
           (a.VolumeSerialNumber == b.VolumeSerialNumber || a.VolumeSerialNumber == 0) &&
           memcmp(&a.FileId, &b.FileId, sizeof a.FileId) == 0;
}

}  // namespace

// The same file is the same volume and index, whatever the name.
bool dos_host_is_std_output(int handle) {
    open_file* f = file_of(handle);
    BY_HANDLE_FILE_INFORMATION mine;
    if (!f || !GetFileInformationByHandle(f->h, &mine)) return false;
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE std_handle = GetStdHandle(which);
        BY_HANDLE_FILE_INFORMATION info;
        if (!std_handle || std_handle == INVALID_HANDLE_VALUE || GetFileType(std_handle) != FILE_TYPE_DISK) continue;
        if (GetFileInformationByHandle(std_handle, &info)) {
            if (info.dwVolumeSerialNumber == mine.dwVolumeSerialNumber && info.nFileIndexHigh == mine.nFileIndexHigh &&
                info.nFileIndexLow == mine.nFileIndexLow)
                return true;
        } else if (same_file_by_id(std_handle, f->h)) {
            return true;
        }
    }
    return false;
}

int dos_host_stamp(int handle, dos_file_stamp& stamp) {
    open_file* f = file_of(handle);
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!f || !GetFileInformationByHandle(f->h, &info) ||
        !GetFileInformationByHandleEx(f->h, FileBasicInfo, &basic, sizeof basic))
        return -1;
    auto wide = [](DWORD high, DWORD low) { return static_cast<unsigned long long>(high) << 32 | low; };
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    stamp = {wide(info.nFileSizeHigh, info.nFileSizeLow),
             static_cast<long long>(wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
             basic.ChangeTime.QuadPart, info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow), false};
    long long latest = stamp.modified > stamp.changed ? stamp.modified : stamp.changed;
    stamp.recent = latest > static_cast<long long>(wide(now.dwHighDateTime, now.dwLowDateTime)) - 40000000;
    return 0;
}

// The open has already been given the sharing mode, which the system holds.
int dos_host_hold(int, int) { return 0; }

long dos_host_read(int handle, void* buf, std::size_t count) {
    open_file* f = file_of(handle);
    if (!f) return -1;
    DWORD got = 0;
    if (!ReadFile(f->h, buf, static_cast<DWORD>(count), &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;  // the writer has gone: the end
        return -1;
    }
    return static_cast<long>(got);
}

long dos_host_write(int handle, const char* buf, std::size_t count) {
    open_file* f = file_of(handle);
    if (!f) return -1;
    files_held_here held(f->disk);
    if (f->append) {
        LARGE_INTEGER zero{};
        SetFilePointerEx(f->h, zero, nullptr, FILE_END);
    }
    // CON: shown as standard output is, whatever the console lines' colours.
    if (write_as_console_device(f->h, buf, count)) return static_cast<long>(count);
    std::size_t done = 0;
    while (done < count) {
        DWORD chunk = count - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - done), wrote = 0;
        if (!WriteFile(f->h, buf + done, chunk, &wrote, nullptr)) return -1;
        if (wrote == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return -1;
        }
        done += wrote;
    }
    return static_cast<long>(done);
}

long long dos_host_seek(int handle, long long offset, int whence) {
    open_file* f = file_of(handle);
    if (!f) return -1;
    LARGE_INTEGER to, now;
    to.QuadPart = offset;
    if (!SetFilePointerEx(f->h, to, &now, whence == DOS_SEEK_CUR ? FILE_CURRENT : FILE_BEGIN)) return -1;
    return now.QuadPart;
}

// A file is committed only when it is whole (dos/stream.h): from then on a
// console event lets the run end as it would have.
int dos_host_commit(int handle) {
    open_file* f = file_of(handle);
    if (!f) return -1;
    files_held_here held(f->disk);
    if (!FlushFileBuffers(f->h)) return -1;
    g_a_file_whole = 1;
    return 0;
}

int dos_host_cut(int handle) {
    open_file* f = file_of(handle);
    if (!f) return -1;
    files_held_here held(f->disk);
    LARGE_INTEGER zero{};
    return SetFilePointerEx(f->h, zero, nullptr, FILE_BEGIN) && SetEndOfFile(f->h) ? 0 : -1;
}

int dos_host_cut_at(int handle, long long length) {
    open_file* f = file_of(handle);
    if (!f) return -1;
    files_held_here held(f->disk);
    LARGE_INTEGER at;
    at.QuadPart = length;
    return SetFilePointerEx(f->h, at, nullptr, FILE_BEGIN) && SetEndOfFile(f->h) ? 0 : -1;
}

int dos_host_close(int handle) {
    files_held_here held;
    open_file* f = file_of(handle);
    if (!f) return -1;
    BOOL ok = CloseHandle(f->h);
    *f = open_file{};
    return ok ? 0 : -1;
}

