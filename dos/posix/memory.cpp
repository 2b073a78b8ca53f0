// Memory on POSIX. A large block, such as the directory table of a large
// BBS, is mapped by itself: the kernel gives it zero-filled, and where it
// offers huge pages the block's whole huge pages are asked for, so that
// filling it takes a fault per 2 MiB instead of one per 4 KiB page. The
// part beyond the last whole huge page stays in small pages, so that no
// more is resident than the block uses.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dos/host.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller blocks come from calloc: a mapping of their own would cost more
// than it saves.
constexpr std::size_t kMappedFrom = kHugePage;

// In front of each block: the length mapped for it, 0 when it came from
// calloc, and its place among the blocks held. Its size keeps the block
// aligned for any object.
struct alignas(std::max_align_t) block_head {
    std::size_t mapped;
    block_head* prev;
    block_head* next;
};

// Every block not yet given back. A run that ends early (an error exit, a
// signal) leaves its blocks to the end of the process, which is sound; held
// from here, they are not taken for lost by a leak checker, as blocks that
// only a pointer past their head reaches would be.
block_head* g_held = nullptr;

void* hold(block_head* head) {
    head->prev = nullptr;
    head->next = g_held;
    if (g_held) g_held->prev = head;
    g_held = head;
    return head + 1;
}

void let_go(block_head* head) {
    (head->prev ? head->prev->next : g_held) = head->next;
    if (head->next) head->next->prev = head->prev;
}

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Maps `length` bytes (a multiple of the page size) that begin on a huge
// page: a huge page more is mapped, and the part before that boundary and
// after the block's end is given back.
char* map_on_huge_page(std::size_t length) {
    std::size_t span = length + kHugePage;
    void* got = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (got == MAP_FAILED) return nullptr;
    char* raw = static_cast<char*>(got);
    char* start = reinterpret_cast<char*>(round_up(reinterpret_cast<std::uintptr_t>(raw), kHugePage));
    if (start > raw) munmap(raw, static_cast<std::size_t>(start - raw));
    std::size_t after = span - static_cast<std::size_t>(start - raw) - length;
    if (after) munmap(start + length, after);
    return start;
}

}  // namespace

void* dos_host_alloc_zeroed(std::size_t bytes) {
    if (bytes > SIZE_MAX - sizeof(block_head) - 2 * kHugePage) return nullptr;
    std::size_t need = sizeof(block_head) + bytes;
    block_head* head;
    if (need < kMappedFrom) {
        head = static_cast<block_head*>(std::calloc(1, need));
        if (!head) return nullptr;
        head->mapped = 0;
    } else {
        long page = sysconf(_SC_PAGESIZE);
        std::size_t length = round_up(need, page > 0 ? static_cast<std::size_t>(page) : 4096);
        char* start = map_on_huge_page(length);
        if (!start) return nullptr;
#ifdef MADV_HUGEPAGE
        madvise(start, length / kHugePage * kHugePage, MADV_HUGEPAGE);  // a hint: without it, small pages
#endif
        head = reinterpret_cast<block_head*>(start);
        head->mapped = length;
    }
    return hold(head);
}

void dos_host_free(void* block) {
    block_head* head = static_cast<block_head*>(block) - 1;
    let_go(head);
    if (head->mapped)
        munmap(head, head->mapped);
    else
        std::free(head);
}
