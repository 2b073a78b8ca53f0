// The files that tolmiran-srif makes for one answer, beside the mailer's
// response list, for the mailer to send and then delete: the list of files
// (FILES) and the report to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A moment in UTC, from seconds since 1970.
struct utc_time {
    int year, month, day, hour, minute, second;
};
utc_time utc_of(std::int64_t seconds);

// "2027-01-04".
std::string iso_date(const utc_time& t);

// Writes `bytes` to a new file in the folder of `response_list`, named
// `name_of(n)` for the first n from `start` (of `count` names) that no
// file has yet. Its path; empty when none could be made.
std::string write_beside(const std::string& response_list, std::string (*name_of)(unsigned), unsigned start,
                         unsigned count, std::string_view bytes);

// Removes the files that this run made and the mailer is not to send.
void remove_made(const std::vector<std::string>& paths);
