#include "dos/console.h"
#include "dos/file.h"
#include "kit/kit.h"

namespace {
constexpr int kRetries = 50;
}

int nopen(const char* str, int access) {
    int share = (access == DOS_RDONLY) ? DOS_DENYWRITE : DOS_DENYALL;
    int file = dos_open(str, access | DOS_BINARY, share);
    for (int i = 0; file == -1 && dos_last_error() == dos_err::access_refused && i < kRetries; ++i)
        file = dos_open(str, access | DOS_BINARY, share);
    if (file == -1 && dos_last_error() == dos_err::access_refused) dos_puts("\a\r\nNOPEN: ACCESS DENIED\r\n\a");
    return file;
}
