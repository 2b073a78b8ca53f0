// The files that tolmiran-srif makes for one answer, beside the mailer's
// response list, for the mailer to send and then delete: the list of files
// (FILES) and the report to the caller.
#pragma once

#include <cstdint>
#include <functional>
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

// Writes a new file in the folder of `response_list`: `bytes_of(n)` under
// the name `name_of(n)`, for the first n of `tries` from `start` whose
// name no file there has yet. Its path; empty when none could be made.
std::string write_beside(const std::string& response_list, const std::function<std::string(unsigned)>& name_of,
                         unsigned start, unsigned tries, const std::function<std::string(unsigned)>& bytes_of);

// Removes the files that this run made and the mailer is not to send.
void remove_made(const std::vector<std::string>& paths);
