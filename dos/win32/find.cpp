// The directory search on Windows: the system's own, with its attributes
// and its wildcard rules. Entries are taken in the order the system gives
// them, up to the first whose hidden, system and directory attributes are
// all in the mask.
#include <windows.h>

#include <climits>
#include <cstring>

#include "dos/find.h"

int findfirst(const char* pathname, ffblk* found, int attrib) {
    WIN32_FIND_DATAA e;
    HANDLE h = FindFirstFileA(pathname, &e);
    if (h == INVALID_HANDLE_VALUE) return -1;
    int result = -1;
    do {
        DWORD a = e.dwFileAttributes;
        std::uint8_t dos = 0;
        if (a & FILE_ATTRIBUTE_READONLY) dos |= FA_RDONLY;
        if (a & FILE_ATTRIBUTE_HIDDEN) dos |= FA_HIDDEN;
        if (a & FILE_ATTRIBUTE_SYSTEM) dos |= FA_SYSTEM;
        if (a & FILE_ATTRIBUTE_DIRECTORY) dos |= FA_DIREC;
        if (a & FILE_ATTRIBUTE_ARCHIVE) dos |= FA_ARCH;
        if (dos & (FA_HIDDEN | FA_SYSTEM | FA_DIREC) & ~attrib) continue;
        found->ff_attrib = dos;
        unsigned long long size = (static_cast<unsigned long long>(e.nFileSizeHigh) << 32) | e.nFileSizeLow;
        found->ff_fsize = size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
        FILETIME local;
        WORD date = 0, time = 0;
        FileTimeToLocalFileTime(&e.ftLastWriteTime, &local);
        FileTimeToDosDateTime(&local, &date, &time);
        found->ff_fdate = date;
        found->ff_ftime = time;
        std::strncpy(found->ff_name, e.cFileName, sizeof found->ff_name - 1);
        found->ff_name[sizeof found->ff_name - 1] = '\0';
        result = 0;
        break;
    } while (FindNextFileA(h, &e));
    FindClose(h);
    return result;
}
