// Texts between the program, which holds them in UTF-8, and Windows, which
// takes and gives UTF-16: every name and every console text is converted
// here, once, at the edge of the layer.
//
// A Windows name is any sequence of 16-bit units, a surrogate without its
// pair included. Such a surrogate is held as the three bytes that UTF-8
// would give its code (as WTF-8 does), so that every name the system gives
// comes back to it unit for unit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The UTF-16 form of `utf8` into `out`; false when `utf8` holds bytes that
// no UTF-16 text gives (a byte that starts no character, or a pair of
// surrogates written apart, which would name the same file as their
// character), or when there is no memory for it.
bool to_utf16(std::string_view utf8, std::wstring& out);

// Puts `c` in UTF-16 at `out`, which has room for 2 units: one unit, or
// two (a surrogate pair) above U+FFFF. Returns how many.
std::size_t put_utf16(wchar_t* out, char32_t c);

// The UTF-8 form of `utf16` into `out`, whole characters only, as many as
// fit in `size` - 1 bytes, with a closing NUL (nothing when `size` is 0).
// Returns the length of the whole UTF-8 form.
std::size_t to_utf8(std::wstring_view utf16, char* out, std::size_t size);

// The same as a string. May throw std::bad_alloc.
std::string to_utf8(std::wstring_view utf16);

// The name of `path` for the wide file functions, into `out`: `path` as it
// is while it and its full form are shorter than MAX_PATH (260), so that it
// means what it always meant; else its full form, behind "\\?\" when that
// is long too, which takes a path up to the system's own limit of 32767
// units. False when `path` is not a text that to_utf16 takes, or when there
// is no memory for it.
bool host_path(const char* path, std::wstring& out);

// The system's "\\?\" form of `path`'s full path, in UTF-8, into `out`:
// in it no name is read as a device, so that con.req is a file of that
// name. Only the folder's part is resolved; the last name is kept as it
// is. False where there is none to make (a path in that form already, one
// ending in a separator, "." or "..", or not a text that to_utf16 takes).
// May throw std::bad_alloc.
bool file_name_form(const char* path, std::string& out);

// `host` without the "\\?\" (or "\\?\UNC\") that host_path puts before a
// long path: the same path as Windows writes it elsewhere. May throw
// std::bad_alloc.
std::wstring without_long_prefix(const std::wstring& host);
