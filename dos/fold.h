// The letter fold of DOS: 'a' to 'z' taken as 'A' to 'Z', every other byte
// as it is. Option letters, file names and drive letters are matched under
// it, and the list is sorted by it.
#pragma once

#include <string_view>

constexpr char dos_fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr unsigned char dos_fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Whether two texts are the same under the fold: "Sysop" and "SYSOP".
constexpr bool dos_same_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (dos_fold(a[i]) != dos_fold(b[i])) return false;
    return true;
}
