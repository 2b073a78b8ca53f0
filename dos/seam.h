// A test seam in the layer: lets tests make its calls fail or fall short.
// Compiled in only when DOS_TEST_SEAM is defined; the program never sets it.
#pragma once

#include <cstddef>

// `read` is each read the program asks for; `host_read` each read that
// goes to the host, to refill a read-ahead block or straight.
enum class dos_call { open, read, write, close, alloc, commit, host_read };

inline constexpr long DOS_SEAM_PASS = -2;
inline constexpr long DOS_SEAM_REFUSE = -3;  // an open fails as refused access

struct dos_seam_hooks {
    // Asked before each call, with the host path for an open (else nullptr)
    // and the byte count asked for, or for an open its access value. DOS_SEAM_PASS lets the call run as asked;
    // -1 makes it fail; n >= 0 lets a read or write move at most n bytes.
    // A close that is made to fail still closes the handle; a commit that is
    // made to fail commits nothing.
    long (*fault)(dos_call call, const char* path, std::size_t count) = nullptr;
    // Called in place of the process end; when it returns, the process ends.
    void (*exit)(int status) = nullptr;
};

extern dos_seam_hooks dos_seam;

#ifdef DOS_TEST_SEAM
inline long dos_seam_ask(dos_call call, const char* path, std::size_t count) {
    return dos_seam.fault ? dos_seam.fault(call, path, count) : DOS_SEAM_PASS;
}
#else
inline long dos_seam_ask(dos_call, const char*, std::size_t) { return DOS_SEAM_PASS; }
#endif
