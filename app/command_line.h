// The command line: DOS option groups and paths, and beside them the
// host's long options, which only whole arguments that DOS would refuse
// can name, so that every DOS command line keeps its meaning.
#pragma once

#include <cstdint>

#include "app/areas.h"
#include "dos/stored_path.h"

inline constexpr std::uint8_t kSortFlag = 0x01;

// What the command line asks for.
enum class cl_action {
    run,             // both paths are given
    help,            // --help
    version,         // --version
    usage,           // "?" in an option group
    unknown_option,  // any other letter than S and D in an option group
    bad_drive,       // --drive without X=DIR after it
    bad_exclude,     // --exclude without a pattern after it
    missing_path,    // no control directory or no list
};

struct command_line {
    cl_action action = cl_action::run;
    std::uint8_t mode = 0;     // kSortFlag
    bool check = false;        // --check
    bool host_paths = false;   // --host-paths
    bool quiet = false;        // --quiet
    const char* infile = "";   // the control directory
    const char* outfile = "";  // the list
    // The argument that ended the reading: the option group for
    // unknown_option, the mapping for bad_drive.
    const char* fault = "";
    dos_drive_map drives;  // --drive
    area_filter areas;     // --exclude, --open-only
};

// Reads the arguments after the program's name, in order, up to the first
// that ends the reading (help, version, usage, an error). Allocates
// nothing: the record points into `argv`. The patterns of --exclude are
// gathered at its front, from argv[1] on, over arguments already read (as
// getopt moves arguments within argv); nothing else of it is changed.
command_line read_command_line(int argc, char** argv);

// Whether an option group looks like a host path rather than options: a
// "/" after its first character, and between the slashes a part of two
// characters or more (/srv/sbbs/ctrl, but not /S/D).
bool looks_like_host_path(const char* group);

// The usage text, as DOS shows it.
extern const char* const usage;
// What --help shows after the usage text, in this order, a line for each
// option and status: the DOS options, the long options, the exit statuses
// and where the manual is.
extern const char* const dos_options;
extern const char* const long_options;
extern const char* const exit_statuses;
