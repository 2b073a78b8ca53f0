#include <new>

#include "kit/kit.h"

void add_backslash(std::string& str) {
    if (str.empty() || str.back() == '\\' || str.back() == ':') return;
    try {
        str += '\\';
    } catch (const std::bad_alloc&) {
        // The caller gave no room, and there is no memory for it.
    }
}
