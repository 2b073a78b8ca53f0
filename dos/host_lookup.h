// The host's part of finding a stored path (dos/stored_path.h), one for
// each platform; not for the program.
#pragma once

#include <string>
#include <string_view>

#include "dos/stored_path.h"

// Whether this machine has drive letters of its own.
extern const bool dos_host_has_drives;

// Looks up `path`, written as our path arguments are, and sets `found` to
// the path on this machine: the host's separators, each existing component
// spelt as on disk, a trailing separator kept. May throw std::bad_alloc.
dos_where dos_host_look_up(std::string_view path, std::string& found);
