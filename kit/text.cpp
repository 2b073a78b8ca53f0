#include <cstdio>
#include <cstring>

#include "kit/kit.h"

void truncsp(char* str) {
    if (char* tab = std::strchr(str, '\t')) *tab = '\0';
    std::size_t len = std::strlen(str);
    while (len && static_cast<unsigned char>(str[len - 1]) <= ' ') --len;
    str[len] = '\0';
}

char* ultoac(std::uint32_t l, char* string) {
    char digits[81];
    std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(l));
    int i = static_cast<int>(std::strlen(digits)) - 1;
    int j = i + i / 3 + 1;
    string[j--] = '\0';
    for (int k = 1; i >= 0; ++k) {
        string[j--] = digits[i--];
        if (j > 0 && k % 3 == 0) string[j--] = ',';
    }
    return string;
}

std::uint32_t ahtoul(const char* str) {
    std::uint32_t value = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(str); *p & ~0x20; ++p)
        value = value * 16 + (*p & 15) + ((*p & 64) ? 9 : 0);
    return value;
}
