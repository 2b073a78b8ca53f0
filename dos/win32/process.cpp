// The start of the process on Windows.
//
// Nothing to ready: our files live in a table of our own, apart from the
// standard handles, so a missing standard handle is never taken by one of
// them; a write to a pipe whose reader has gone simply fails; and Windows
// has no file-size limit that ends a process.
#include "dos/process.h"

void dos_start() {}
