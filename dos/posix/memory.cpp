#include "dos/memory.h"

#include <cstdlib>

void* dos_calloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }

void dos_free(void* block) { std::free(block); }
