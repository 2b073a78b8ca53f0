// Where a DOS path stored in a file (a BBS's configuration, say) is on this
// machine.
//
// A stored path that begins with a drive letter ("C:") is under the
// directory that the drive map gives that letter; without a mapping it is
// not on this machine, unless this machine has drives of its own (Windows),
// where it is on that drive. On a drive the path is resolved as DOS does:
// from the drive's root, with "." and ".." taken away and ".." at the root
// staying there, so that it never leaves the drive. A network path
// ("\\SERVER\SHARE\...") is not on this machine, unless it is Windows,
// which reaches it itself. On MS-DOS, the BBS's own machine, an unmapped
// stored path is left to DOS as it stands: DOS resolves it as it does for
// the BBS (a drive's current directory included), and it is written as
// stored. A path without a drive is taken as our path
// arguments are: a leading "\" is the root, a relative path is from the
// current directory. "\" separates components, each one is found as our
// path arguments find theirs, and a trailing separator stays. A byte above
// 127 is a character of the BBS's code page, spelt as the host spells names
// (dos_host_stored_spelling in dos/host.h).
#pragma once

#include <string>
#include <string_view>

// Host directories by drive letter, A to Z; an empty one is not mapped.
// The map holds views: the texts must outlive it (command-line arguments do).
struct dos_drive_map {
    std::string_view dir[26];
};

// Takes a mapping "X=DIR" or "X:=DIR" (X a drive letter in either case, DIR
// not empty) into the map; a later mapping of a letter replaces an earlier
// one. Returns false, leaving the map as it was, for any other text.
bool dos_map_drive(dos_drive_map& map, std::string_view mapping);

enum class dos_where {
    directory,      // an existing directory
    not_directory,  // something else is there, or a part before it is no directory
    no_access,      // a folder on the way may not be searched
    link_loop,      // a symbolic link on the way leads round in a loop
    missing,        // nothing is there
    unmapped,       // its drive is not on this machine
    network,        // a share of another machine (\\SERVER\SHARE), which this one has no way to
                    // reach
    no_memory,      // the lookup could not be made
};

struct dos_place {
    dos_where where;
    // The path on this machine, with the host's separators and each existing
    // component spelt as found on disk; empty when unmapped, network or
    // no_memory.
    std::string host;
};

// Whether `stored` names a place on this machine, for a list that programs
// here read: a path on a drive that is mapped, or on this machine's own
// drives, or a network path that this machine reaches itself (Windows).
// Not a path without a drive letter: it is from the BBS's current
// directory, which is not this run's; nor on Windows one of its own forms
// "\\?\" and "\\.\", which pass by the drive map. On MS-DOS every stored path
// is, as DOS resolves it for the BBS.
bool dos_stored_here(std::string_view stored, const dos_drive_map& drives);

// Where `stored` is on this machine. Never throws.
dos_place dos_find_stored(std::string_view stored, const dos_drive_map& drives);

// Whether `stored` fits the DOS wildcard `pattern` typed on this host: as
// its bytes stand, or spelt as the host spells names (on Windows a byte
// above 127 is its code page's character, and only that can be typed
// there). Where the memory for the spelling runs out, it fits: whoever
// leaves out what fits leaves out too much, never too little.
bool dos_stored_fits_pattern(std::string_view pattern, std::string_view stored);

// Whether this machine's lookups of stored paths hold each folder they read
// for the rest of the run (while it fits their budget), so that a caller of
// many paths saves reads by taking them in path order: not on MS-DOS, where
// DOS looks each path up itself.
#if defined(DOS_LOOKS_UP_ITSELF)
inline constexpr bool dos_stored_folders_held = false;
#else
inline constexpr bool dos_stored_folders_held = true;
#endif

// The line end of this machine's own text files: LF, or CR LF on Windows.
extern const char dos_host_line_end[];

// The header line that marks a list of this machine's own paths (tolmiran
// --host-paths), so that a reader takes its lines as they stand and never
// maps them again as DOS paths: a comment line, which mailers skip. Not on
// MS-DOS, where this machine's paths are the stored paths as they stand
// and such a list is the DOS list, byte for byte.
inline constexpr const char dos_host_list_mark[] = "; Host paths: each line is a folder of this machine, as it stands";
#if defined(DOS_LOOKS_UP_ITSELF)
inline constexpr bool dos_host_list_marked = false;
#else
inline constexpr bool dos_host_list_marked = true;
#endif
