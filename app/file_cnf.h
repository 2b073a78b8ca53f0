// FILE.CNF, the BBS's binary file-area configuration, as far as we read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/areas.h"
#include "dos/memory.h"

struct dos_stream;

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

// The directory table as read: in its first `listed` slots the paths of
// the list's directories, in FILE.CNF order; from its last slot
// (total_dirs - 1) back, those of the `left_out` directories, in FILE.CNF
// order; and after its last slot, where any may be left out, a byte for
// each of these, its area_fate. Where `lines` tells that the list's lines
// were written as the file was read, the `listed` directories are in the
// list already and not in the table, which holds only those left out
// (those that break their line among them), or no block when there are
// none.
struct dir_table {
    dos_huge paths;
    std::uint16_t listed = 0;
    std::uint16_t left_out = 0;
    bool lines = false;
};

// Walks the open FILE.CNF, sets the counts and returns the directory table
// (it holds no block when there are no directories); the handle stays open.
// Given a stream `lines` on a disk file, it writes there each listed
// path's line (its text, CR LF) as it reads, where a version that changed
// would show in the file's stamp; a file changed within a tick of its
// clock is read into the table after all. A pass read again takes the
// stream back to where it was given.
// The text sections after the directories may be cut or missing. A disk
// file is read whole from one version: where it changes under the read, it
// is read again. When the host cannot read or seek the file, or the file
// ends before the last byte of its directory section (an empty file too),
// or its reads meet its end before the size the system gave, or it changed
// under each of three reads, or the table cannot be allocated, it says so
// on standard output, naming the file by `name` where it is at fault, and
// ends the process with status 1.
dir_table read_file_cnf(int file, const char* name, const area_filter& filter = {}, dos_stream* lines = nullptr);
