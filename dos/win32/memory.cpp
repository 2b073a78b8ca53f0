// Memory on Windows: the C runtime's zero-filled blocks.
#include <cstdlib>

#include "dos/host.h"

void* dos_host_alloc_zeroed(std::size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }

void dos_host_free(void* block) { std::free(block); }
