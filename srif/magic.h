// The magic name FILES: a request for it gets a text of every file that
// the list lets be requested, made for the answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "srif/parse.h"

// Whether a line of the request asks for FILES, in any case.
bool asks_for_files(const std::vector<freq_line>& request);

struct files_text {
    std::string text;         // CR LF lines
    bool real_file = false;   // a listed folder holds a file named FILES, which goes in its place
};

// For each listed directory (as listed_dirs gives them), in list order and
// each once, the files that may be served and sent, in byte order, with
// size and date; `now` heads it.
files_text list_of_files(const std::vector<std::string>& dirs, std::int64_t now);

// "FILES" and three hex digits, ".TXT": the names the list is made under.
std::string files_name(unsigned n);
inline constexpr unsigned kFilesNames = 0x1000;
