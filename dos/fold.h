// The letter fold of DOS: 'a' to 'z' taken as 'A' to 'Z', every other byte
// as it is. Option letters, file names and drive letters are matched under
// it, and the list is sorted by it.
#pragma once

constexpr char dos_fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr unsigned char dos_fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
