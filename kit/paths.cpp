#include "kit/kit.h"

void add_backslash(std::string& str) {
    if (!str.empty() && str.back() != '\\' && str.back() != ':') str += '\\';
}
