/*
 * Both exits go through std::exit, so that the atexit handlers cut unfinished streams and put the
 * terminal back.
 */
#include "dos/process.h"

#include <cstdarg>
#include <cstdlib>

#include "dos/console.h"
#include "dos/seam.h"

void dos_error_exit(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    dos_vprintf(format, ap);
    va_end(ap);
    dos_exit(1);
}

void dos_exit(int status) {
#ifdef DOS_TEST_SEAM
    if (dos_seam.exit) dos_seam.exit(status);
#endif
    std::exit(status);
}
