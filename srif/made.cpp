#include "srif/made.h"

#include <cstdio>

#include "dos/folder.h"
#include "dos/spool.h"

utc_time utc_of(std::int64_t seconds) {
    std::int64_t days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970 to a civil date, by 400-year eras of 146097 days.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (month <= 2)), month, static_cast<int>(doy - (153 * mp + 2) / 5 + 1),
            static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

std::string iso_date(const utc_time& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year % 10000, t.month, t.day);
    return text;
}

std::string write_beside(const std::string& response_list, const std::function<std::string(unsigned)>& name_of,
                         unsigned start, unsigned tries, const std::function<std::string(unsigned)>& bytes_of) {
    std::size_t cut = response_list.find_last_of(dos_host_separator == '/' ? "/" : "/\\");
    const std::string folder = cut == std::string::npos ? std::string() : response_list.substr(0, cut + 1);
    for (unsigned i = 0; i < tries; ++i) {
        std::string path = folder + name_of(start + i);
        switch (dos_write_new_file(path, bytes_of(start + i))) {
            case dos_new_file::made: return path;
            case dos_new_file::exists: continue;
            case dos_new_file::failed: return {};
        }
    }
    return {};
}

void remove_made(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) dos_remove_made_file(path);
}
