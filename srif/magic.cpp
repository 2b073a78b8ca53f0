#include "srif/magic.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "dos/fold.h"
#include "dos/folder.h"
#include "srif/answer.h"
#include "srif/made.h"

namespace {

bool is_files(std::string_view name) { return dos_same_folded(name, "FILES"); }

struct listed_file {
    std::string name;
    dos_served facts;
};

}  // namespace

bool asks_for_files(const std::vector<freq_line>& request) {
    return std::any_of(request.begin(), request.end(),
                       [](const freq_line& line) { return !line.refused && asks_for_list_of_files(line.name); });
}

files_text list_of_files(const std::vector<std::string>& dirs, std::int64_t now) {
    files_text out;
    const utc_time t = utc_of(now);
    char line[96];
    std::snprintf(line, sizeof line, "%s %02d:%02d UTC", iso_date(t).c_str(), t.hour, t.minute);
    out.text = std::string("Files that may be requested here, as of ") + line + "\r\n"
               "(name, size in bytes, date last written in UTC)\r\n";
    std::uint64_t files = 0, bytes = 0;
    std::unordered_set<dos_folder_identity, identity_hash> seen;
    std::vector<listed_file> found;
    for (const std::string& dir : dirs) {
        dos_folder* folder = dos_folder_open(dir);
        if (!folder) continue;
        found.clear();
        if (seen.insert(dos_folder_id(folder)).second) {
            while (const char* entry = dos_folder_next(folder)) {
                dos_served facts;
                if (!is_bare_name(entry) || dos_folder_serves(folder, entry, facts) != dos_serving::yes) continue;
                out.real_file = out.real_file || is_files(entry);
                if (!holds_blank(joined(dir, entry))) found.push_back({entry, facts});
            }
        }
        dos_folder_close(folder);
        if (found.empty()) continue;
        std::sort(found.begin(), found.end(), [](const listed_file& x, const listed_file& y) { return x.name < y.name; });
        out.text += "\r\n" + dir + "\r\n";
        for (const listed_file& f : found) {
            std::snprintf(line, sizeof line, " %12llu  %s\r\n", static_cast<unsigned long long>(f.facts.size),
                          iso_date(utc_of(f.facts.mtime)).c_str());
            out.text += "  " + f.name + std::string(f.name.size() < 12 ? 12 - f.name.size() : 0, ' ') + line;
            ++files;
            bytes += f.facts.size;
        }
    }
    out.text += "\r\n" + count_of(files, "file", "files") + ", " + count_of(bytes, "byte", "bytes") + ".\r\n";
    return out;
}

std::string files_name(unsigned n) {
    char name[16];
    std::snprintf(name, sizeof name, "FILES%03X.TXT", n % kFilesNames);
    return name;
}
