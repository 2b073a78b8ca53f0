// DOS paths to host paths, for the POSIX implementation of the layer.
#pragma once

#include <string>
#include <string_view>

#include "dos/fold.h"

// "\" becomes "/" (a leading one is the root). A component is looked for
// under its exact name first, then under the names that match it without
// regard to case, in byte order; the first under which the rest of the path
// exists wins, so the result never depends on the order of a directory. A
// component that matches nothing is kept as typed, so a file created there
// takes the name as typed, under the first of the candidate directories.
std::string host_path(std::string_view dos_path);

// The host device that a DOS device name stands for, or "" when the path
// names none. As on DOS, NUL (the null device) and CON (the terminal) are
// known in every existing directory, in any case, with any extension and
// with or without a closing ":". The other DOS device names (AUX, PRN, COM1,
// LPT1, ...) are ordinary names here.
std::string host_device(std::string_view dos_path);
