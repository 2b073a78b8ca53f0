// The request list: the directory table in path order, and the list file.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/file_cnf.h"
#include "dos/stored_path.h"

struct dos_stream;

// Orders two records by path: bytes compared unsigned, with 'a'-'z' taken as
// 'A'-'Z'; a path that is the leading part of the other comes first.
// Negative when str1 comes first, 0 when equal, positive when str2 does.
int sortpath_cmp(const dir_t& str1, const dir_t& str2);

// Puts the table in path order, in place, each record moved whole.
void sort_by_path(dos_huge& table, std::uint16_t count);
// The same between the sort lines on the console.
void sort_dirs(dos_huge& table, std::uint16_t count);

// Whether the path holds a CR or an LF. No DOS name does; in the list such
// a path would end its line early and make of its rest a line of its own,
// which could grant a whole drive ("C:\FILES\" CR LF "C:\").
bool breaks_line(std::string_view path);

// The header, then each record's path and CR LF, in table order. A path
// that breaks the line is left out, with a line on standard output that
// says so.
void write_request_list(dos_stream* out, const dos_huge& table, std::uint16_t count);

// For programs on this machine: the same header, then for each record its
// path on this machine (as stored when its drive is not mapped) and the
// host's line end, in table order, leaving out a path that breaks the line
// as the list above does. Returns false when memory ran out on the way, with
// the list cut short.
bool write_host_request_list(dos_stream* out, const dos_huge& table, std::uint16_t count, const dos_drive_map& drives);
