// The one place where the portable code meets running out of memory inside
// a library call (a std::string or std::vector growing). On the hosts that
// is std::bad_alloc, caught here; on MS-DOS, which has no exceptions, the
// runtime's operator new ends the guarded body instead and comes back here.
// Either way nothing that the body had not finished is used afterwards.
#pragma once

#include <new>

#if defined(__cpp_exceptions)
// Where a host's runtime cannot even throw std::bad_alloc (the memory for the
// exception itself is gone, as when every allocation fails from the start),
// it calls std::terminate, whose default aborts with status 134. Set by
// dos_main, this ends the run as running out of memory does instead: the
// message, the end of the process with status 1. So does a std::bad_alloc
// that no guard meets.
void dos_guard_terminate();
#else
// dos/msdos/start.cpp: runs body(context); false when memory ran out in it.
bool dos_run_guarded(void (*body)(void*), void* context);
// operator new's way out when it has nothing to give.
[[noreturn]] void dos_out_of_memory();
#endif

// Runs `body()`; returns false when memory for it ran out, which ends the
// body where it ran out: what it had finished stays, what it was making is
// not used (on DOS its locals are not destroyed, and their blocks are lost
// to the rest of the run).
template <class Body>
bool dos_guard_memory(Body body) {
#if defined(__cpp_exceptions)
    try {
        body();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
#else
    return dos_run_guarded([](void* b) { (*static_cast<Body*>(b))(); }, &body);
#endif
}
