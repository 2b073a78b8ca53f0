#include "app/command_line.h"

#include <string_view>

#include "dos/fold.h"

const char* const usage =
    "usage: tolmiran [/options] <path CTRL directory> <outfile>\n\n"
    "options:\n\t\tS = sort file directory listings\n\n"
    "example:\n\nTOLMIRAN /S C:\\SBBS\\CTRL\\ FREQ.LST\n\n";

const char* const dos_options =
    "options, in groups that begin with / or -, letters in either case:\n"
    "  S              sort the list by path\n"
    "  D              accepted, does nothing\n"
    "  ?              show the usage text; status 1\n\n";

const char* const long_options =
    "long options, each a whole argument:\n"
    "  --             ends the options: every later argument is a path\n"
    "  --check        name the listed directories missing here; status 2 if any\n"
    "  --host-paths   write each directory as its path on this machine\n"
    "  --quiet        no screen clearing, banner or progress lines; errors as ever\n"
    "  --drive X=DIR  the stored paths on drive X: are under DIR (or --drive=X=DIR)\n"
    "  --exclude PAT  leave out each directory whose path fits PAT or whose code\n"
    "                 is PAT (or --exclude=PAT); may be given more than once\n"
    "  --open-only    leave out each directory the BBS grants only to some users\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

const char* const exit_statuses =
    "\nexit status:\n"
    "  0    the list was written and closed\n"
    "  1    an error: the command line, FILE.CNF, the list or the memory\n"
    "  2    with --check: the list was written, and a listed directory is missing\n"
    "  255  the list could not be completely written or closed\n\n"
#ifdef TOLMIRAN_MANUAL_IN_DOCS
    "The manual: README.md and doc/msdos.md, with the sources.\n";
#else
    "The manual: man tolmiran; with the sources, README.md and doc/.\n";
#endif

namespace {

// Takes an option group (its first character is "/" or "-"). Returns false
// when a "?" or an unknown letter ends the reading.
bool take_options(const char* group, command_line& cl) {
    for (const char* p = group + 1; *p; ++p) {
        switch (dos_fold(*p)) {
            case 'S': cl.mode |= kSortFlag; break;
            case 'D': break;
            case '?': cl.action = cl_action::usage; return false;
            default:
                cl.action = cl_action::unknown_option;
                cl.fault = group;
                return false;
        }
    }
    return true;
}

enum class word_taken { no, yes, ended };

// Takes a long option at argv[i] (moving i past the value of --drive).
// Returns `no` for an argument that is none, which stays a DOS option group.
word_taken take_long_option(int argc, char** argv, int& i, command_line& cl) {
    std::string_view word = argv[i];
    if (word == "--help" || word == "--version") {
        cl.action = word == "--help" ? cl_action::help : cl_action::version;
        return word_taken::ended;
    }
    if (word == "--check") {
        cl.check = true;
        return word_taken::yes;
    }
    if (word == "--host-paths") {
        cl.host_paths = true;
        return word_taken::yes;
    }
    if (word == "--quiet") {
        cl.quiet = true;
        return word_taken::yes;
    }
    if (word == "--open-only") {
        cl.areas.open_only = true;
        return word_taken::yes;
    }
    if (word == "--exclude" || word.starts_with("--exclude=")) {
        char* pattern = word.size() > 9 ? argv[i] + 10 : (i + 1 < argc ? argv[++i] : nullptr);
        if (!pattern || !*pattern) {  // an empty one would leave out every area without a code
            cl.action = cl_action::bad_exclude;
            return word_taken::ended;
        }
        // Each pattern took an argument of its own, at or before argv[i]:
        // the slot it goes to has been read.
        argv[1 + cl.areas.exclude_count++] = pattern;
        cl.areas.excludes = argv + 1;
        return word_taken::yes;
    }
    if (word == "--drive" || word.starts_with("--drive=")) {
        const char* mapping = word.size() > 7 ? argv[i] + 8 : (i + 1 < argc ? argv[++i] : "");
        if (dos_map_drive(cl.drives, mapping)) return word_taken::yes;
        cl.action = cl_action::bad_drive;
        cl.fault = mapping;
        return word_taken::ended;
    }
    return word_taken::no;
}

}  // namespace

command_line read_command_line(int argc, char** argv) {
    command_line cl;
    bool options = true;  // until "--"
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && arg[0] == '-' && arg[1] == '-') {
            if (arg[2] == '\0') {
                options = false;
                continue;
            }
            word_taken taken = take_long_option(argc, argv, i, cl);
            if (taken == word_taken::ended) return cl;
            if (taken == word_taken::yes) continue;
        }
        if (options && (arg[0] == '/' || arg[0] == '-')) {
            if (!take_options(arg, cl)) return cl;
        } else if (cl.infile[0] == '\0') {
            cl.infile = arg;  // an empty one leaves the place to the next path
        } else {
            cl.outfile = arg;
        }
    }
    if (cl.infile[0] == '\0' || cl.outfile[0] == '\0') cl.action = cl_action::missing_path;
    return cl;
}

bool looks_like_host_path(const char* group) {
    std::string_view rest = group;
    if (rest.empty()) return false;
    rest.remove_prefix(1);
    if (rest.find('/') == std::string_view::npos) return false;
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        if (end - start >= 2) return true;
        start = end + 1;
    }
    return false;
}
