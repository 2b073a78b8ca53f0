#include "dos/memory.h"

#include <cstdint>

#include "dos/host.h"
#include "dos/seam.h"

void* dos_calloc(std::size_t count, std::size_t size) {
    if (size && count > SIZE_MAX / size) return nullptr;
    if (dos_seam_ask(dos_call::alloc, nullptr, count * size) == -1) return nullptr;
    return dos_host_alloc_zeroed(count * size);
}

void dos_free(void* block) {
    if (block) dos_host_free(block);
}

dos_huge dos_huge_alloc(std::size_t count, std::size_t size) { return {static_cast<char*>(dos_calloc(count, size))}; }

void dos_huge_free(dos_huge& block) {
    dos_free(block.at);
    block = {};
}
