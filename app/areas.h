// Which of FILE.CNF's directories go into the list: every one, unless the
// sysop leaves some out by --exclude or --open-only.
#pragma once

#include <cstddef>

struct dir_t;

struct area_filter {
    // The patterns of --exclude: a directory is left out whose stored path
    // fits one as a DOS wildcard, or whose code is one, both under the DOS
    // letter fold.
    char* const* excludes = nullptr;
    std::size_t exclude_count = 0;
    // --open-only: a directory is left out that the BBS grants only to
    // users who meet an access or download requirement, since a caller of
    // the mailer is no user of the BBS and meets none.
    bool open_only = false;
};

inline bool leaves_out_any(const area_filter& filter) { return filter.exclude_count || filter.open_only; }

// What becomes of a directory. An excluded one that is restricted too
// counts as excluded: the sysop named it. One whose path holds a line
// break is left out of any list (breaks_line); where the reader builds the
// list's lines it finds them, and their fate is kept with the others.
enum class area_fate : unsigned char { listed, excluded, restricted, breaks_line };

area_fate fate_of(const dir_t& dir, const area_filter& filter);

// Why a directory of that fate is left out, as the list's lines of
// directories left out say it: " (excluded)"; a path that breaks its line
// is shown up to its first break, and "... (its path holds a line break)".
const char* left_out_because(area_fate fate);
