// FILE.CNF, the BBS's binary file-area configuration, as far as we read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/areas.h"
#include "dos/memory.h"

// One file directory, exactly as the BBS stores it: 579 bytes, no padding.
// Integers are little-endian; text fields end at their first NUL.
#pragma pack(push, 1)
struct dir_t {
    std::uint16_t lib;
    char lname[41];
    char sname[26];
    char code[9];
    char data_dir[64];
    char ar[41];
    char ul_ar[41];
    char dl_ar[41];
    char op_ar[41];
    char path[64];  // storage path: the one field this program reads
    char upload_sem[64];
    std::uint16_t maxfiles;
    char exts[41];
    std::uint32_t misc;
    std::uint8_t seqdev;
    std::uint8_t sort;
    char ex_ar[41];
    std::uint16_t maxage;
    std::uint16_t up_pct;
    std::uint16_t dn_pct;
    std::uint8_t unused[49];
};
#pragma pack(pop)

static_assert(sizeof(dir_t) == 579);
static_assert(offsetof(dir_t, path) == 306);
static_assert(offsetof(dir_t, misc) == 477);
static_assert(offsetof(dir_t, seqdev) == 481);
static_assert(offsetof(dir_t, unused) == 530);

// A text field of `width` bytes: up to its first NUL, or all of it when it
// has none.
std::string_view field_text(const char* field, std::size_t width);

// The path's text: up to its first NUL, or all 64 bytes when it has none.
std::string_view dir_path(const dir_t& dir);

// The directory table: the path field of each of the total_dirs records,
// kPathBytes a slot, back to back in one zero-filled block, reached only
// through the block's own calls (on MS-DOS it may lie beyond our pointers).
// Nothing else of a record is used, so nothing else is kept: 64 bytes a
// directory in place of 579.
constexpr std::size_t kPathBytes = sizeof dir_t::path;
inline std::uint32_t path_offset(std::size_t index) { return static_cast<std::uint32_t>(index * kPathBytes); }

// Room for a path copied out of the table.
struct path_copy {
    char bytes[kPathBytes];
};
// Slot `index`'s path, read in the table or copied to `copy`.
std::string_view dir_path(const dos_huge& table, std::size_t index, path_copy& copy);
std::string_view dir_path(const path_copy& copy);

// Section counts, set once by read_file_cnf.
extern std::uint16_t total_fextrs, total_fcomps, total_fviews, total_ftests, total_dlevents, total_prots,
    altpaths, total_libs, total_dirs, total_txtsecs;

// The directory table as read, in one of two forms. As a table: in its
// first `listed` slots the paths of the list's directories, in FILE.CNF
// order. As lines, for a list that is written in FILE.CNF order as it
// stands: its first `line_bytes` bytes are the list's `listed` lines, each
// a path and CR LF, ready to be written; a directory's room is then
// kLineBytes. In both, from the end of the rooms of all total_dirs
// directories back, a slot for each of the `left_out` directories, in
// FILE.CNF order (left_out_slot); and after the rooms, where any may be
// left out, a byte for each of these, its area_fate (left_out_fate).
// Lines leave out by themselves the paths that break their line.
constexpr std::size_t kLineBytes = kPathBytes + 2;
struct dir_table {
    dos_huge paths;
    std::uint16_t listed = 0;
    std::uint16_t left_out = 0;
    bool lines = false;
    std::uint32_t line_bytes = 0;
};

inline std::uint32_t room_bytes(bool lines) { return static_cast<std::uint32_t>(lines ? kLineBytes : kPathBytes); }
inline std::uint32_t left_out_slot(std::uint16_t dirs, bool lines, std::size_t k) {
    return static_cast<std::uint32_t>(dirs * room_bytes(lines) - (k + 1) * kPathBytes);
}
inline std::uint32_t left_out_fate(std::uint16_t dirs, bool lines, std::size_t k) {
    return static_cast<std::uint32_t>(dirs * room_bytes(lines) + k);
}

// Walks the open FILE.CNF, sets the counts, closes the handle and returns the
// directory table (it holds no block when there are no directories): as
// lines when `as_lines` asks for them and the memory for them can be had,
// else as a table.
// The text sections after the directories may be cut or missing. A disk
// file is read whole from one version: where it changes under the read, it
// is read again. When the host cannot read or seek the file, or the file
// ends before the last byte of its directory section (an empty file too),
// or its reads meet its end before the size the system gave, or it changed
// under each of three reads, or the table cannot be allocated, it says so
// on standard output, naming the file by `name` where it is at fault, and
// ends the process with status 1.
dir_table read_file_cnf(int file, const char* name, const area_filter& filter = {}, bool as_lines = false);
