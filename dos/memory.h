// Zero-filled blocks of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// One zero-filled block of count × size bytes, or nullptr.
void* dos_calloc(std::size_t count, std::size_t size);
void dos_free(void* block);

// Asks the processor to bring `bytes` from `block` on into its cache, ahead
// of their use, where the compiler offers a way to ask; a hint only. Reads
// that go through a large table in an order of their own (record by record,
// or as a permutation leads) would otherwise wait for memory at each record.
inline void dos_prefetch(const void* block, std::size_t bytes) {
    // A processor of x86's 32-bit line without SSE (the MS-DOS build's 386)
    // has no way to ask: no loop is run for it there.
#if defined(__GNUC__) && !(defined(__i386__) && !defined(__SSE__))
    const char* p = static_cast<const char*>(block);
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
    __builtin_prefetch(p + bytes - 1);
    // GCC takes a prefetch for a call without effect: a function that
    // does no more than ask for memory, not inlined (below -O3), would be
    // dropped from its callers, and its records waited for after all.
    __asm__ volatile("");
#else
    (void)block;
    (void)bytes;
#endif
}

// A zero-filled block for a large table. On MS-DOS under a V86 monitor
// (EMM386, QEMM, a Windows DOS box) the processor keeps our pointers inside
// our own 64 KiB segment, and a block larger than what is left of it lies
// in conventional memory beyond: `at` is then nullptr, and only the calls
// below reach the block, copying through a segment register. Everywhere
// else `at` is the block, and the calls are plain pointer work on it.
struct dos_huge {
    char* at = nullptr;
    std::uint32_t linear = 0;  // where `at` is nullptr: the block's linear address
};

// count × size zero-filled bytes; a dos_huge that holds none when there is
// not the memory.
dos_huge dos_huge_alloc(std::size_t count, std::size_t size);
void dos_huge_free(dos_huge& block);
inline bool dos_huge_holds(const dos_huge& block) { return block.at || block.linear; }

#if defined(DOS_FAR_BLOCKS)
// dos/msdos/memory.cpp: copies between our segment and conventional memory
// beyond it, by linear address; a move's two ranges do not overlap.
void dos_far_get(std::uint32_t linear, void* to, std::size_t bytes);
void dos_far_put(std::uint32_t linear, const void* from, std::size_t bytes);
void dos_far_move(std::uint32_t to, std::uint32_t from, std::size_t bytes);
#endif

// `bytes` of the block from `offset` on, where the program can read them:
// in the block itself, or copied to `copy`, which holds as many.
inline const char* dos_huge_view(const dos_huge& block, std::uint32_t offset, std::size_t bytes, char* copy) {
#if defined(DOS_FAR_BLOCKS)
    if (!block.at) {
        dos_far_get(block.linear + offset, copy, bytes);
        return copy;
    }
#endif
    (void)bytes;
    (void)copy;
    return block.at + offset;
}

inline void dos_huge_get(const dos_huge& block, std::uint32_t offset, void* to, std::size_t bytes) {
#if defined(DOS_FAR_BLOCKS)
    if (!block.at) return dos_far_get(block.linear + offset, to, bytes);
#endif
    std::memcpy(to, block.at + offset, bytes);
}

// Puts `bytes` from `from`, which lies outside the block, in it at `offset`.
inline void dos_huge_put(dos_huge& block, std::uint32_t offset, const void* from, std::size_t bytes) {
#if defined(DOS_FAR_BLOCKS)
    if (!block.at) return dos_far_put(block.linear + offset, from, bytes);
#endif
    std::memcpy(block.at + offset, from, bytes);
}

// Copies `bytes` inside the block from `from` to `to`; the two do not overlap.
inline void dos_huge_move(dos_huge& block, std::uint32_t to, std::uint32_t from, std::size_t bytes) {
#if defined(DOS_FAR_BLOCKS)
    if (!block.at) return dos_far_move(block.linear + to, block.linear + from, bytes);
#endif
    std::memcpy(block.at + to, block.at + from, bytes);
}

// dos_prefetch on the block; where it is far, there is no cache to ask.
inline void dos_huge_prefetch(const dos_huge& block, std::uint32_t offset, std::size_t bytes) {
    if (block.at) dos_prefetch(block.at + offset, bytes);
}
