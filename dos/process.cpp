#include "dos/process.h"

#include <cstdlib>

#include "dos/seam.h"

void dos_exit(int status) {
#ifdef DOS_TEST_SEAM
    if (dos_seam.exit) dos_seam.exit(status);
#endif
    std::exit(status);
}
