// The seam's hooks, in the seamed build only (dos/seam.h).
#include "dos/seam.h"

dos_seam_hooks dos_seam;
