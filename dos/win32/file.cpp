// Files on Windows handles, with the system's own sharing modes, which it
// enforces against every other open of the file, by any program.
//
// Our integer handles index a table of Windows handles. Paths are native:
// drive letters and backslashes need no translation.
#include <windows.h>

#include <new>
#include <vector>

#include "dos/file.h"
#include "dos/read_ahead.h"
#include "dos/seam.h"
#include "dos/text.h"

namespace {

struct open_file {
    HANDLE h = INVALID_HANDLE_VALUE;
    bool text = false;
    bool append = false;
};

std::vector<open_file> g_files;
dos_err g_last = dos_err::none;

int fail(dos_err e) {
    g_last = e;
    return -1;
}

// Refused access is the errors DOS gives for it: access denied, invalid
// access, sharing violation, lock violation, network access denied.
dos_err from_error(DWORD e) {
    switch (e) {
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

int fail_last_error() { return fail(from_error(GetLastError())); }

open_file* lookup(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= g_files.size()) return nullptr;
    open_file* f = &g_files[static_cast<std::size_t>(handle)];
    return f->h == INVALID_HANDLE_VALUE ? nullptr : f;
}

// Whether the table can keep one more file without allocating: asked
// before the open, so that keep() cannot fail once the file is open.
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

int keep(const open_file& f) {
    for (std::size_t i = 0; i < g_files.size(); ++i)
        if (g_files[i].h == INVALID_HANDLE_VALUE) {
            g_files[i] = f;
            return static_cast<int>(i);
        }
    g_files.push_back(f);
    return static_cast<int>(g_files.size() - 1);
}

long write_all(HANDLE h, const char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        DWORD chunk = n - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n - done), wrote = 0;
        if (!WriteFile(h, p + done, chunk, &wrote, nullptr) || wrote == 0) {
            fail_last_error();
            return -1;
        }
        done += wrote;
    }
    return static_cast<long>(done);
}

}  // namespace

dos_err dos_last_error() { return g_last; }

int dos_open(const char* path, int access, int share) {
    DWORD want = 0;
    switch (access & DOS_ACCMODE) {
        case DOS_RDONLY: want = GENERIC_READ; break;
        case DOS_WRONLY: want = GENERIC_WRITE; break;
        case DOS_RDWR: want = GENERIC_READ | GENERIC_WRITE; break;
        default: return fail(dos_err::access_refused);  // DOS: invalid access code
    }
    DWORD others = share == DOS_DENYALL     ? 0
                   : share == DOS_DENYWRITE ? FILE_SHARE_READ
                                            : FILE_SHARE_READ | FILE_SHARE_WRITE;
    long seam = dos_seam_ask(dos_call::open, path, static_cast<std::size_t>(access));
    if (seam == -1) return fail(dos_err::other);
    if (seam == DOS_SEAM_REFUSE) return fail(dos_err::access_refused);
    if (!room_for_one_more()) return fail(dos_err::no_handle);
    // Never CREATE_ALWAYS or TRUNCATE_EXISTING: the file is cut only once
    // the open, with its sharing check, has succeeded.
    DWORD how = (access & DOS_CREAT) ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE h = CreateFileA(path, want, others, nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail_last_error();
    // Windows refuses to write a read-only file by itself; Wine running as
    // root does not, so the attribute is checked here as well.
    BY_HANDLE_FILE_INFORMATION info;
    if ((want & GENERIC_WRITE) && GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        CloseHandle(h);
        return fail(dos_err::access_refused);
    }
    if ((access & DOS_TRUNC) && GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h)) {
        dos_err e = from_error(GetLastError());
        CloseHandle(h);
        return fail(e);
    }
    g_last = dos_err::none;
    int handle = keep({h, (access & DOS_TEXT) != 0, (access & DOS_APPEND) != 0});
    if (!(want & GENERIC_WRITE) && GetFileType(h) == FILE_TYPE_DISK) dos_read_ahead_open(handle);
    return handle;
}

long dos_host_read(int handle, void* buf, std::size_t count) {
    open_file* f = lookup(handle);
    if (!f) return fail(dos_err::other);
    DWORD got = 0;
    if (!ReadFile(f->h, buf, static_cast<DWORD>(count), &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;  // the writer has gone: the end
        return fail_last_error();
    }
    return static_cast<long>(got);
}

long dos_write(int handle, const void* buf, std::size_t count) {
    if (!dos_seam_allows(dos_call::write, count)) return fail(dos_err::other);
    open_file* f = lookup(handle);
    if (!f) return fail(dos_err::other);
    if (f->append) {
        LARGE_INTEGER zero{};
        SetFilePointerEx(f->h, zero, nullptr, FILE_END);
    }
    const char* p = static_cast<const char*>(buf);
    if (!f->text) return write_all(f->h, p, count);
    bool whole = dos_text_mode(p, count, [f](const char* piece, std::size_t n) {
        return write_all(f->h, piece, n) >= 0;
    });
    return whole ? static_cast<long>(count) : -1;
}

long long dos_host_seek(int handle, long long offset, int whence) {
    open_file* f = lookup(handle);
    if (!f) return fail(dos_err::other);
    LARGE_INTEGER to, now;
    to.QuadPart = offset;
    if (!SetFilePointerEx(f->h, to, &now, whence == DOS_SEEK_CUR ? FILE_CURRENT : FILE_BEGIN))
        return fail_last_error();
    return now.QuadPart;
}

int dos_commit(int handle) {
    if (dos_seam_ask(dos_call::commit, nullptr, 0) == -1) return fail(dos_err::other);
    open_file* f = lookup(handle);
    if (!f) return fail(dos_err::other);
    if (GetFileType(f->h) != FILE_TYPE_DISK) return 0;
    return FlushFileBuffers(f->h) ? 0 : fail_last_error();
}

int dos_cut_to_zero(int handle) {
    open_file* f = lookup(handle);
    if (!f) return -1;
    if (GetFileType(f->h) != FILE_TYPE_DISK) return 0;
    LARGE_INTEGER zero{};
    return SetFilePointerEx(f->h, zero, nullptr, FILE_BEGIN) && SetEndOfFile(f->h) ? 0 : -1;
}

int dos_close(int handle) {
    dos_read_ahead_close(handle);
    open_file* f = lookup(handle);
    if (!f) return fail(dos_err::other);
    bool refused = dos_seam_ask(dos_call::close, nullptr, 0) == -1;
    BOOL ok = CloseHandle(f->h);
    *f = open_file{};
    if (!ok) return fail_last_error();
    return refused ? fail(dos_err::other) : 0;
}
