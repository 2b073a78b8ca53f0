#include "dos/memory.h"

#include <cxxabi.h>

#include <cstdint>
#include <exception>
#include <new>
#include <typeinfo>

#include "dos/guard.h"
#include "dos/host.h"
#include "dos/process.h"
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

void dos_guard_terminate() {
    std::set_terminate([] {
        // No exception at all: the one the runtime could not make.
        const std::type_info* thrown = abi::__cxa_current_exception_type();
        if (thrown && *thrown != typeid(std::bad_alloc)) std::abort();
        dos_error_exit("Error allocating memory\a\a\n");
    });
}
