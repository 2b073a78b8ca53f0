#include "dos/memory.h"

#include <cstdlib>

#include "dos/seam.h"

void* dos_calloc(std::size_t count, std::size_t size) {
    if (dos_seam_ask(dos_call::alloc, nullptr, count * size) == -1) return nullptr;
    return std::calloc(count, size);
}

void dos_free(void* block) { std::free(block); }
