// The directory search: find the first entry that matches a path pattern.
#pragma once

#include <cstdint>

// Entry attributes, as DOS gives them.
inline constexpr int FA_RDONLY = 0x01;
inline constexpr int FA_HIDDEN = 0x02;
inline constexpr int FA_SYSTEM = 0x04;
inline constexpr int FA_LABEL = 0x08;
inline constexpr int FA_DIREC = 0x10;
inline constexpr int FA_ARCH = 0x20;

// What the search found. Only a first match is ever asked for, so the
// record keeps no search state.
struct ffblk {
    std::uint8_t ff_attrib;
    std::uint16_t ff_ftime;  // DOS packed local time: hours, minutes, seconds / 2
    std::uint16_t ff_fdate;  // DOS packed local date: years since 1980, month, day
    std::int32_t ff_fsize;   // bytes; 2147483647 for a file of 2 GiB or more
    // The name as the directory holds it, in UTF-8, whole: a name of 255
    // bytes (POSIX) or of 255 UTF-16 units (Windows: up to 765 bytes).
    char ff_name[766];
};

// Finds the first entry of `pathname` (a DOS path whose last component may
// hold "*" and "?") whose hidden, system and directory attributes are all
// in `attrib`: 0 finds ordinary files only. Returns 0 and fills `found`,
// or -1 when nothing matches. The file is never opened.
int findfirst(const char* pathname, ffblk* found, int attrib);
