// The answer to a request: which files of the listed directories go to
// the requester, and a log line for each line of the request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/folder.h"
#include "dos/stored_path.h"
#include "srif/parse.h"

// The host paths of the list's directories, in its order: a line that is an
// absolute path of this machine on a drive that --drive maps (as
// tolmiran --host-paths writes them), or a DOS path with a drive letter that
// --drive (or, on Windows, the system) puts on this machine, and that is a
// directory there. Every other line is none. The same directory may be
// here twice: the answer takes it once.
std::vector<std::string> listed_dirs(const std::vector<std::string_view>& lines, const dos_drive_map& drives);

// A path the mailer's list cannot carry: its lines are split at blanks.
bool holds_blank(std::string_view path);

// The file `name` of the folder `dir`.
std::string joined(const std::string& dir, const std::string& name);

struct identity_hash {
    std::size_t operator()(const dos_folder_identity& id) const { return std::hash<std::uint64_t>()(id.index ^ (id.volume << 32)); }
};

struct answer_limits {
    std::uint64_t max_files;
    std::uint64_t max_bytes;
};

// What became of one request line, as the report to the caller tells it.
struct line_outcome {
    std::string shown;               // the line, as log_start shows it
    const char* refused = nullptr;   // why the line is refused, or nullptr
    bool found = false;              // some file fitted it
    std::vector<std::pair<std::string, std::uint64_t>> sent;  // each file's name as sent, and size
    std::size_t outside = 0;         // not newer, or not older, than asked
    std::size_t again = 0;           // sent already for an earlier line
    std::size_t cut = 0;             // held back by a limit
    bool more = false;               // and more matches, beyond what could go
    std::size_t blank = 0;           // of a path that cannot be sent
};

struct answer {
    std::vector<std::string> files;  // full paths, in the order sent
    std::uint64_t bytes = 0;         // their sizes, summed
    std::vector<line_outcome> lines; // a line of the request each, in order
    std::size_t unanswered = 0;      // lines beyond --max-files, not looked at
    const char* cut_by = nullptr;    // the limit that cut the answer: "--max-files" or "--max-bytes"
    std::string log;                 // a line for each request line, each ending in "\n"
};

// The list of files made for this answer (the FILES magic name), which
// answers an exact request for FILES where no listed directory holds a
// file of that name; with an empty `path`, one does, and it is sent in its
// place. Its path is what the log shows, made or not (--try).
struct made_list {
    std::string path;
    std::uint64_t size = 0;
};

// Answers the request from the directories (as listed_dirs gives them).
// Only what may be served goes in, within the limits.
answer answer_request(const std::vector<freq_line>& request, const std::vector<std::string>& dirs,
                      const answer_limits& limits, const made_list* files_list = nullptr);

// The start of a request line's log line: the line in quotes, and a colon;
// a line longer than kShownLine bytes is shown cut, with its length, since
// the requester chose it and the log must not grow by all that was sent.
inline constexpr std::size_t kShownLine = 255;
std::string log_start(std::string_view text);

// The response list: a "+" line for each file, so that the mailer keeps it
// after sending, but a "-" line for each file made for this answer, so
// that the mailer deletes it after the session.
std::string response_text(const std::vector<std::string>& files, const std::vector<std::string>& made);
