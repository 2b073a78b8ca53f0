// DOS wildcards: "?" is any one character, "*" any run of them, letters
// fit under the DOS fold, "NAME.*" also fits "NAME" (so "*.*" fits every
// name, a dotless one too), and a dot at the end asks for a name without an
// extension ("*." fits every dotless name, "NAME." fits "NAME").
#pragma once

#include <string_view>

bool dos_fits_pattern(std::string_view pattern, std::string_view name);

// Whether `name` holds "*" or "?".
bool dos_is_pattern(std::string_view name);
