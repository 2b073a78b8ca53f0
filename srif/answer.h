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

// The host paths of the list's directories, in its order. A list that
// tolmiran --host-paths marks (dos_host_list_mark) holds this machine's
// folders: each line that is an absolute path of this machine without a
// "." or ".." part, as it stands, whatever `drives` says. In any other list
// a line is a DOS path with a drive letter that --drive (or, on Windows,
// the system) puts on this machine, and that is a directory there, or an
// absolute path of this machine on a drive that --drive maps (a list of an
// earlier tolmiran --host-paths, unmarked). A line holding a NUL is none,
// nor is any other. The same directory may be here twice: the answer takes
// it once.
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

// A request as far as it is answered: its first lines that ask for a file,
// as many as files may go (and at most kMostLines), and its first refused
// lines; the rest are counted, not kept, so that what a caller sends costs
// no more than the answer.
struct freq_request {
    std::vector<freq_line> lines;
    std::uint64_t total = 0;        // every line that asks for something
    std::uint64_t beyond = 0;       // lines not answered: over the limits
    std::uint64_t refused = 0;      // refused lines, noted or not
    std::uint64_t refused_more = 0;  // refused lines beyond those noted
};

// The most request lines answered, whatever --max-files allows, and the
// most refused lines that the log names one by one.
inline constexpr std::uint64_t kMostLines = 1000;
inline constexpr std::uint64_t kNotedRefusals = 10;

// Takes the request's next line, within the limits.
void take_request_line(freq_request& request, freq_line&& line, const answer_limits& limits);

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
    std::size_t unsent = 0;          // of a path that cannot be sent, or a file that cannot be read
};

struct answer {
    std::vector<std::string> files;  // full paths, in the order sent
    std::uint64_t bytes = 0;         // their sizes, summed
    std::vector<line_outcome> lines; // a line of the request each, in order
    std::size_t unanswered = 0;      // lines beyond --max-files, not looked at (freq_request::beyond)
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
answer answer_request(const freq_request& request, const std::vector<std::string>& dirs, const answer_limits& limits,
                      const made_list* files_list = nullptr);

// The start of a request line's log line: the line in quotes, and a colon;
// a line longer than kShownLine bytes (`length`, of which `text` may hold
// only the start) is shown cut, with its length, since
// the requester chose it and the log must not grow by all that was sent.
inline constexpr std::size_t kShownLine = 255;
std::string log_start(std::string_view text, std::uint64_t length);

// `n` and its word, for one or for more: "1 file", "2 files".
std::string count_of(std::uint64_t n, const char* one, const char* many);

// Whether a request line's name asks for the list of files: FILES in any
// case, or FILES. (DOS's name without an extension), as an exact name is
// found.
bool asks_for_list_of_files(std::string_view name);

// The response list: a "+" line for each file, so that the mailer keeps it
// after sending, but a "-" line for each file made for this answer, so
// that the mailer deletes it after the session.
std::string response_text(const std::vector<std::string>& files, const std::vector<std::string>& made);
