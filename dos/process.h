// The end of the process.
#pragma once

// Ends the process with an 8-bit exit status.
[[noreturn]] void dos_exit(int status);
