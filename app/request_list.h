// The request list: the directory table in path order, and the list file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/file_cnf.h"
#include "app/path_text.h"
#include "dos/stored_path.h"

struct dos_stream;

// Orders two records by path: bytes compared unsigned, with 'a'-'z' taken as
// 'A'-'Z'; a path that is the leading part of the other comes first.
// Negative when str1 comes first, 0 when equal, positive when str2 does.
int sortpath_cmp(const dir_t& str1, const dir_t& str2);
// The same order of two paths.
int path_order(std::string_view a, std::string_view b);

// The order the lists go through the table in: record at[i] goes i-th, or,
// where `at` is nullptr, the table's own order.
struct list_order {
    std::uint16_t* at = nullptr;
};
inline std::size_t listed_record(const list_order& order, std::size_t i) { return order.at ? order.at[i] : i; }
void free_order(list_order& order);

// The table's path order: sortpath_cmp's, and paths that it takes for equal
// (D:\A\ and d:\a\) in the order of their bytes. Where memory for an index
// can be had, the paths stay in their slots and the order returned is an
// index of them, with equal paths in table order, which the caller frees
// with free_order; else the paths themselves are put in that order where
// they lie, and the order is the table's own.
list_order sort_by_path(dos_huge& table, std::uint16_t count);
// The same order as an index alone: the table's own order (`at` nullptr)
// where memory for it cannot be had; the paths never move.
list_order path_index(const dos_huge& table, std::uint16_t count);
// The same between the sort lines on the console.
list_order sort_dirs(dos_huge& table, std::uint16_t count);

// Says on standard output that the directory stored as `path` is left out
// of the list, and why: "Left out of the list: " PATH WHY, WHY such as
// " (excluded)".
void tell_left_out(std::string_view path, std::string_view why);

// Says so of each directory that the table holds as left out, in
// FILE.CNF order, with its fate: those of the filter, then those of lines
// that break their line.
void show_left_out(const dir_table& table);

// The list's header, the first of its lines; a list of this machine's
// paths (`host_paths`) says so in one more comment line (but on MS-DOS),
// dos_host_list_mark, which mailers skip and tolmiran-srif reads.
void write_list_header(dos_stream* out, bool host_paths);

// After the header, each record's path and CR LF, in `order`. A path
// that breaks the line is left out, with a line on standard output that
// says so.
void write_request_list(dos_stream* out, const dos_huge& table, const list_order& order, std::uint16_t count);

// Where the paths of the table are on this machine (dos_find_stored), by
// record: those of the host list below when `for_host_list`, those that
// the check looks for when `for_check`. Where this machine's lookups hold
// the folders they read (dos_stored_folders_held), the paths are all
// looked up here, in path order, so that the paths of one folder come
// together and each folder is read once a run, however many and large the
// folders are; elsewhere (MS-DOS), or without memory to hold the places,
// none is held here and each path is looked up where it is used.
template <bool held>
struct places_held {
    std::vector<dos_place> by_record;  // empty: none held
};
template <>
struct places_held<false> {};  // MS-DOS: nothing held, none of it built
using found_places = places_held<dos_stored_folders_held>;
found_places find_places(const dos_huge& table, const list_order& order, std::uint16_t count,
                         const dos_drive_map& drives, bool for_host_list, bool for_check);
// Where the path `stored` of `record` is: as found above, or looked up now.
dos_place place_of(const found_places& found, std::size_t record, std::string_view stored,
                   const dos_drive_map& drives);

// For programs on this machine, after the header of a list of host
// paths: for each record its path on this machine and the host's line
// end, in `order`, leaving out a
// path that breaks the line as the list above does, and one that is not on
// this machine (dos_stored_here), with a line that says so. Returns false when memory ran out on the way, with
// the list cut short.
bool write_host_request_list(dos_stream* out, const dos_huge& table, const list_order& order, std::uint16_t count,
                             const dos_drive_map& drives, const found_places& found);
