// Files made for one answer on Windows (dos/spool.h): CREATE_NEW, which
// fails where anything of that name is there.
#include <windows.h>

#include "dos/spool.h"
#include "dos/win32/wide.h"

dos_new_file dos_write_new_file(const std::string& path, std::string_view bytes) {
    std::wstring wide;
    if (!host_path(path.c_str(), wide)) return dos_new_file::failed;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS ? dos_new_file::exists
                                                                                           : dos_new_file::failed;
    bool whole = true;
    while (whole && !bytes.empty()) {
        DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size()), n = 0;
        whole = WriteFile(h, bytes.data(), chunk, &n, nullptr) && n > 0;
        if (whole) bytes.remove_prefix(n);
    }
    whole = CloseHandle(h) && whole;
    if (!whole) DeleteFileW(wide.c_str());
    return whole ? dos_new_file::made : dos_new_file::failed;
}

bool dos_remove_made_file(const std::string& path) {
    std::wstring wide;
    return host_path(path.c_str(), wide) && DeleteFileW(wide.c_str());
}
