// DOS paths to host paths, for the POSIX implementation of the layer.
#pragma once

#include <string>
#include <string_view>

// "\" becomes "/" (a leading one is the root). Where a component is missing
// under its exact name, it is matched without regard to case; a component
// that matches nothing is kept as typed, so a file created there takes the
// name as typed.
std::string host_path(std::string_view dos_path);

// Names match as DOS matches them: 'a' to 'z' taken as 'A' to 'Z'.
inline char dos_fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
