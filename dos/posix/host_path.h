// DOS paths to host paths, for the POSIX implementation of the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/fold.h"
#include "dos/held_listings.h"

// A host folder's names as read once (dos/held_listings.h), for a run that
// looks up many paths through the same folders. What it holds is what the
// folder held when read: for paths of folders the run does not change,
// never for a file the run creates. A folder that cannot be read is looked
// in as host_path does without it.
struct folder_listing {
    std::string names;                 // one after another, each after the byte of its type (d_type)
    std::string folded;                // the same, each letter folded as DOS does
    std::vector<std::uint64_t> order;  // where each is, by folded name, then byte order
    bool searchable = false;           // the run may look up its entries
};

using folder_names = held_listings<folder_listing>;

// "\" becomes "/" (a leading one is the root), and a "." that another part
// follows is left out. Each part is looked up once, in turn: of the names
// that match it without regard to case (the exact name first, then the
// others in byte order), it takes the first that holds the next part of
// the path (a directory, for a "\" at the end), or the first of them when
// none does; the choice is not gone back on, so a path costs a few lookups
// for each of its parts, whatever the folders hold. A part that matches
// nothing is kept as typed, and so is the rest after it, so a file created
// there takes the name as typed.
std::string host_path(std::string_view dos_path);

// What a path's last component is, as the listing of its folder tells it:
// a directory, something else that is no symbolic link, or not told.
enum class held_kind { unknown, directory, other };

struct held_path {
    std::string path;
    held_kind kind;
};

// What a part's lookup found of its spellings: a name in its folder, and
// what the listing tells of it.
struct spelling {
    std::string name;
    held_kind kind;
};

// The lookups of a run through held folders: the folders, and the last
// path looked up, part by part, with the spellings found of each. A path
// that begins with the same parts takes what was found of them, so that
// the parts that paths share (a drive's own folder first) are found once,
// not once a path, and each folder is looked in only while the paths go
// through it.
struct held_lookups {
    explicit held_lookups(std::size_t budget) : folders(budget) {}
    struct step {
        std::size_t begin, end;       // where the part is in the path
        std::size_t path_before;      // the length of the host path before it
        bool lost_before;             // a part before it had no spelling
        std::vector<spelling> found;  // its spellings
    };
    folder_names folders;
    std::string dos_path;     // the last path looked up
    std::string path;         // its host path
    std::vector<step> steps;  // one for each of its parts; none after a failed lookup
};

// host_path, each folder read once into `held` and looked in there. May
// throw std::bad_alloc, which leaves `held` whole.
held_path host_path_held(std::string_view dos_path, held_lookups& held);

// The host device that a DOS device name stands for, or "" when the path
// names none. As on DOS, NUL (the null device) and CON (the terminal) are
// known in every existing directory, in any case, with any extension and
// with or without a closing ":". The other DOS device names (AUX, PRN, COM1,
// LPT1, ...) are ordinary names here.
std::string host_device(std::string_view dos_path);
