// The directory walk of the search (dos/host.h) on Windows: the system's
// own, with its attributes and its wildcard rules, in the order the system
// gives the entries.
#include <windows.h>

#include <string>

#include "dos/find.h"
#include "dos/host.h"
#include "dos/win32/wide.h"

namespace {

std::uint8_t attributes(DWORD a) {
    std::uint8_t dos = 0;
    if (a & FILE_ATTRIBUTE_READONLY) dos |= FA_RDONLY;
    if (a & FILE_ATTRIBUTE_HIDDEN) dos |= FA_HIDDEN;
    if (a & FILE_ATTRIBUTE_SYSTEM) dos |= FA_SYSTEM;
    if (a & FILE_ATTRIBUTE_DIRECTORY) dos |= FA_DIREC;
    if (a & FILE_ATTRIBUTE_ARCHIVE) dos |= FA_ARCH;
    return dos;
}

}  // namespace

bool dos_host_find(const char* pathname, bool (*visit)(const dos_host_entry&, void*), void* context) {
    std::wstring pattern;
    if (!host_path(pathname, pattern)) return false;
    WIN32_FIND_DATAW e;
    HANDLE h = FindFirstFileW(pattern.c_str(), &e);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool taken = false;
    do {
        char name[sizeof ffblk::ff_name];  // whole: see ff_name
        to_utf8(e.cFileName, name, sizeof name);
        dos_host_entry entry{name, attributes(e.dwFileAttributes),
                             (static_cast<unsigned long long>(e.nFileSizeHigh) << 32) | e.nFileSizeLow, 0, 0};
        FILETIME local;
        FileTimeToLocalFileTime(&e.ftLastWriteTime, &local);
        FileTimeToDosDateTime(&local, &entry.date, &entry.time);
        taken = visit(entry, context);
    } while (!taken && FindNextFileW(h, &e));
    FindClose(h);
    return taken;
}
