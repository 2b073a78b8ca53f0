// Zero-filled blocks of memory.
#pragma once

#include <cstddef>

// One zero-filled block of count × size bytes, or nullptr.
void* dos_calloc(std::size_t count, std::size_t size);
void dos_free(void* block);

// Asks the processor to bring `bytes` from `block` on into its cache, ahead
// of their use, where the compiler offers a way to ask; a hint only. Reads
// that go through a large table in an order of their own (record by record,
// or as a permutation leads) would otherwise wait for memory at each record.
inline void dos_prefetch(const void* block, std::size_t bytes) {
#if defined(__GNUC__)
    const char* p = static_cast<const char*>(block);
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
    __builtin_prefetch(p + bytes - 1);
#else
    (void)block;
    (void)bytes;
#endif
}
