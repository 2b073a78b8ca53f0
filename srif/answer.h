// The answer to a request: which files of the listed directories go to
// the requester, and a log line for each line of the request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/stored_path.h"
#include "srif/parse.h"

// The host paths of the list's directories, in its order: a line that is an
// absolute path of this machine on a drive that --drive maps (as
// tolmiran --host-paths writes them), or a DOS path with a drive letter that
// --drive (or, on Windows, the system) puts on this machine, and that is a
// directory there. Every other line is none. The same directory may be
// here twice: the answer takes it once.
std::vector<std::string> listed_dirs(const std::vector<std::string_view>& lines, const dos_drive_map& drives);

struct answer_limits {
    std::uint64_t max_files;
    std::uint64_t max_bytes;
};

struct answer {
    std::vector<std::string> files;  // full paths, in the order sent
    std::uint64_t bytes = 0;         // their sizes, summed
    std::string log;                 // a line for each request line, each ending in "\n"
};

// Answers the request from the directories (as listed_dirs gives them).
// Only what may be served goes in, within the limits.
answer answer_request(const std::vector<freq_line>& request, const std::vector<std::string>& dirs,
                      const answer_limits& limits);

// The start of a request line's log line: the line in quotes, and a colon;
// a line longer than kShownLine bytes is shown cut, with its length, since
// the requester chose it and the log must not grow by all that was sent.
inline constexpr std::size_t kShownLine = 255;
std::string log_start(std::string_view text);

// The response list: a "+" line for each file, so that the mailer keeps it
// after sending.
std::string response_text(const std::vector<std::string>& files);
