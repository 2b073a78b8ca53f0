// DOS paths to host paths, for the POSIX implementation of the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/fold.h"

// The names of host folders, each folder read once, for a run that looks up
// many paths through the same folders (the stored paths of a FILE.CNF):
// thousands of directories in one folder would otherwise each read the whole
// folder again. What it holds is bounded; a folder too big for it, or that
// cannot be read, is looked in as host_path does without it. What it holds
// is what the folders held when read: for paths of folders the run does not
// change, never for a file the run creates.
struct folder_names {
    struct listing {
        std::string names;                 // one after another, each after the byte of its type (d_type)
        std::string folded;                // the same, each letter folded as DOS does
        std::vector<std::uint32_t> order;  // where each is, by folded name, then byte order
        bool too_big = false;              // its names are not held
        bool searchable = false;           // the run may look up its entries
    };
    std::unordered_map<std::string, listing> folders;  // by the folder's host path
    std::size_t bytes = 0;                             // held by `folders`, roughly
};

// "\" becomes "/" (a leading one is the root). A component is looked for
// under its exact name first, then under the names that match it without
// regard to case, in byte order; the first under which the rest of the path
// exists wins, so the result never depends on the order of a directory. A
// component that matches nothing is kept as typed, so a file created there
// takes the name as typed, under the first of the candidate directories.
std::string host_path(std::string_view dos_path);

// What a path's last component is, as the listing of its folder tells it:
// a directory, something else that is no symbolic link, or not told.
enum class held_kind { unknown, directory, other };

struct held_path {
    std::string path;
    held_kind kind;
};

// host_path, each folder read once into `cache` and looked in there. May
// throw std::bad_alloc, which leaves `cache` whole.
held_path host_path_held(std::string_view dos_path, folder_names& cache);

// The host device that a DOS device name stands for, or "" when the path
// names none. As on DOS, NUL (the null device) and CON (the terminal) are
// known in every existing directory, in any case, with any extension and
// with or without a closing ":". The other DOS device names (AUX, PRN, COM1,
// LPT1, ...) are ordinary names here.
std::string host_device(std::string_view dos_path);
