// The support kit: small general routines for BBS utilities.
#pragma once

#include <string>

// Opens `str` with the access value `access` (DOS_RDONLY, DOS_WRONLY or
// DOS_RDWR, with DOS_CREAT, DOS_TRUNC ...), untranslated. Read-only alone
// opens deny-write, anything else deny-all. An open refused for access is
// tried again at once, up to 50 times; when all 51 are refused it says so on
// standard output. Returns the handle, or -1.
int nopen(const char* str, int access);

// Ends a directory path with "\" unless it already ends in "\" or ":".
// An empty path is left empty.
void add_backslash(std::string& str);
