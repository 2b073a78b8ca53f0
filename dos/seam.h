// A test seam in the layer: lets tests make its calls fail or fall short.
// Compiled in only when DOS_TEST_SEAM is defined, as the seamed build of
// the tests does; the program never sets it, and holds no seam at all.
#pragma once

#include <cstddef>

// `read` is each read the program asks for; `host_read` each read that
// goes to the host, to refill a read-ahead block or straight.
enum class dos_call { open, read, write, close, alloc, commit, host_read, seek, stamp };

inline constexpr long DOS_SEAM_PASS = -2;
inline constexpr long DOS_SEAM_REFUSE = -3;  // an open fails as refused access

#ifdef DOS_TEST_SEAM
struct dos_seam_hooks {
    // Asked before each call, with the host path for an open (else nullptr)
    // and what the call asks for: the byte count of a read or write, the
    // access value of an open, the bytes of an allocation, else 0.
    // DOS_SEAM_PASS lets the call run as asked; -1 makes it fail; n >= 0
    // lets a read or write move at most n bytes; a seek only passes or
    // fails; a stamp given 0 tells of a file not changed within a tick of
    // its clock, as a test's own fresh files never are, and one given 1
    // gives the times of the stamp before it, as a clock of 2 s ticks (FAT's)
    // gives them 4 s on, whatever was written meanwhile. A close that is made to
    // fail still closes the handle; a commit that is made to fail commits
    // nothing.
    long (*fault)(dos_call call, const char* path, std::size_t asked) = nullptr;
    // Called in place of the process end; when it returns, the process ends.
    void (*exit)(int status) = nullptr;
};

extern dos_seam_hooks dos_seam;

inline long dos_seam_ask(dos_call call, const char* path, std::size_t asked) {
    return dos_seam.fault ? dos_seam.fault(call, path, asked) : DOS_SEAM_PASS;
}
#else
inline long dos_seam_ask(dos_call, const char*, std::size_t) { return DOS_SEAM_PASS; }
#endif

// The seam's say on a read or write of `count` bytes: false when the call
// is to fail, else true with `count` cut to what the call may move.
inline bool dos_seam_allows(dos_call call, std::size_t& count) {
    long limit = dos_seam_ask(call, nullptr, count);
    if (limit == -1) return false;
    if (limit >= 0 && static_cast<std::size_t>(limit) < count) count = static_cast<std::size_t>(limit);
    return true;
}
