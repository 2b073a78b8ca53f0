// Zero-filled blocks of memory.
#pragma once

#include <cstddef>

// One zero-filled block of count × size bytes, or nullptr.
void* dos_calloc(std::size_t count, std::size_t size);
void dos_free(void* block);
