// The program's own texts, byte for byte, as the tests expect them.
#pragma once

#include <string>

#include "app/banner.h"

namespace expected {

inline const std::string usage =
    "usage: tolmiran [/options] <path CTRL directory> <outfile>\n\noptions:\n\t\tS = sort file directory "
    "listings\n\nexample:\n\nTOLMIRAN /S C:\\SBBS\\CTRL\\ FREQ.LST\n\n";

// What --help shows: the usage text, then each option and status.
inline const std::string dos_options =
    "options, in groups that begin with / or -, letters in either case:\n"
    "  S              sort the list by path\n"
    "  D              accepted, does nothing\n"
    "  ?              show the usage text; status 1\n\n";

inline const std::string long_options =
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

inline const std::string exit_statuses =
    "\nexit status:\n"
    "  0    the list was written and closed\n"
    "  1    an error: the command line, FILE.CNF, the list or the memory\n"
    "  2    with --check: the list was written, and a listed directory is missing\n"
    "  255  the list could not be completely written or closed\n\n"
    "The manual: man tolmiran; with the sources, README.md and doc/.\n";

inline const std::string help = usage + dos_options + long_options + exit_statuses;

// The banner as the console gets it when it is not a terminal.
inline const std::string banner = std::string("FREQ List/File Directory Generator v") + kVersion +
                                  " \xF9 Sep 04 1994 \xF9 " + kCredit + "\r\n" + kNotice + "\r\n" +
                                  "For Use With Synchronet Bulletin Board Systems v2.0\r\n\n";

inline const std::string list_header = std::string("; FREQ List/File Directory Generator v") + kVersion +
                                       " \xF9 Sep 04 1994 \xF9 " + kCredit + "\n; " + kNotice +
                                       "\n; For Use With Synchronet Bulletin Board Systems v2.0\n\n";

// The header of a list written with --host-paths: one more comment line,
// that marks its lines as this machine's own paths.
inline const std::string host_list_header = list_header.substr(0, list_header.size() - 1) +
                                            "; Host paths: each line is a folder of this machine, as it stands\n\n";

inline const std::string reading = "\r\nReading FILE.CNF...\rRead FILE.CNF      \r\n\n";
inline const std::string sorting = "Sorting file list...\rDone.               \r\n";
inline const std::string nopen_denied = "\a\r\nNOPEN: ACCESS DENIED\r\n\a\n";

// The error exits for a FILE.CNF that cannot be opened and a list that
// cannot be created; a list refused on every attempt gets the kit's line first.
inline std::string cannot_open(const std::string& cnf) { return "Error opening " + cnf + "\a\a\n"; }
inline std::string cannot_create(const std::string& list) { return "Error opening/creating " + list + "\a\a\n"; }
inline std::string list_refused(const std::string& list) { return nopen_denied + cannot_create(list); }
// The last line of a run whose list could not be completely written or
// closed (status 255).
inline std::string cannot_write(const std::string& list) { return "Error writing/closing " + list + "\a\a\n"; }
// What standard output gets, in text mode, when FILE.CNF is cut inside its
// directory section or cannot be read.
inline std::string cannot_read(const std::string& cnf) {
    return "\r\r\nReading FILE.CNF...\r\nError reading " + cnf + "\a\a\r\n";
}

}  // namespace expected
