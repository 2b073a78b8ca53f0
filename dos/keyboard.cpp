#include "dos/keyboard.h"

#include "dos/host.h"

long dos_gets(char* buf, std::size_t size) {
    std::size_t kept = 0;
    bool any = false;
    for (;;) {
        int c = dos_stdin_byte();
        if (c == DOS_EOF) break;
        any = true;
        if (c == '\n') break;
        if (kept + 1 < size) buf[kept++] = static_cast<char>(c);
    }
    if (size) buf[kept] = '\0';
    return any ? static_cast<long>(kept) : -1;
}
