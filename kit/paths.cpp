#include "dos/guard.h"
#include "kit/kit.h"

void add_backslash(std::string& str) {
    if (str.empty() || str.back() == '\\' || str.back() == ':') return;
    // Without memory, when the caller gave no room, the path stays as it is.
    dos_guard_memory([&] { str += '\\'; });
}
