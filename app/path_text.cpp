#include "app/path_text.h"

// Asked of every path, of which few break their line: on a host of 64-bit
// words, eight bytes are looked at a time (the last eight of the path
// last, which may look at some twice), each word asked at once whether a
// byte of it is CR or LF (line_break_bytes). find_first_of would ask
// memchr for each byte.
bool breaks_line(std::string_view path) {
    if constexpr (sizeof(std::uint64_t) <= sizeof(void*)) {
        if (path.size() >= 8) {
            auto holds = [&](std::size_t at) {
                std::uint64_t word;
                std::memcpy(&word, path.data() + at, 8);
                return line_break_bytes(word) != 0;
            };
            for (std::size_t i = 0; i + 8 < path.size(); i += 8)
                if (holds(i)) return true;
            return holds(path.size() - 8);
        }
    }
    for (char c : path)
        if (c == '\r' || c == '\n') return true;
    return false;
}
