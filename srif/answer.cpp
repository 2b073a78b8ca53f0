#include "srif/answer.h"

#include <algorithm>
#include <unordered_set>

#include "dos/fold.h"
#include "dos/folder.h"
#include "dos/pattern.h"

namespace {

bool has_drive(std::string_view line) {
    return line.size() >= 2 && line[1] == ':' && dos_fold(line[0]) >= 'A' && dos_fold(line[0]) <= 'Z';
}

std::string folded(std::string_view name) {
    std::string f(name);
    for (char& c : f) c = dos_fold(c);
    return f;
}

// A file found for a request line.
struct found {
    std::size_t dir;  // its directory's place in the list
    std::string name;
    dos_served facts;
};

// What a request line is looking for, and what it has found.
struct wanted {
    const freq_line* line;
    bool pattern;
    std::string key;           // the name folded, for an exact name
    std::vector<found> files;  // an exact name's: its best spelling in one directory
    bool done = false;         // an exact name found: no later directory counts
};

struct identity_hash {
    std::size_t operator()(const dos_folder_identity& id) const { return std::hash<std::uint64_t>()(id.index ^ (id.volume << 32)); }
};

// Of an exact name's spellings in one directory, the one that is the name
// as asked, else the first in byte order.
bool better_spelling(const std::string& candidate, const std::string& held, std::string_view asked) {
    if (held == asked) return false;
    return candidate == asked || candidate < held;
}

// Looks through one directory for every line still looking.
void search_dir(dos_folder* folder, std::size_t index, std::vector<wanted>& asked) {
    std::string key;
    while (const char* entry = dos_folder_next(folder)) {
        std::string_view name = entry;
        key.assign(name);
        for (char& c : key) c = dos_fold(c);
        for (wanted& w : asked) {
            if (w.done || w.line->refused) continue;
            bool fits = w.pattern ? dos_fits_pattern(w.line->name, name) : key == w.key;
            if (!fits) continue;
            dos_served facts;
            if (!dos_folder_serves(folder, entry, facts)) continue;
            if (!w.pattern && !w.files.empty()) {
                if (better_spelling(std::string(name), w.files.back().name, w.line->name))
                    w.files.back() = {index, std::string(name), facts};
                continue;
            }
            w.files.push_back({index, std::string(name), facts});
        }
    }
    for (wanted& w : asked)
        if (!w.pattern && !w.files.empty()) w.done = true;
}

bool all_done(const std::vector<wanted>& asked) {
    for (const wanted& w : asked)
        if (!w.line->refused && (w.pattern || !w.done)) return false;
    return true;
}

bool in_time(const freq_line& line, const dos_served& facts) {
    switch (line.when) {
        case freq_when::newer: return facts.mtime > line.time;
        case freq_when::older: return facts.mtime < line.time;
        default: return true;
    }
}

// A path the mailer's list cannot carry: its lines are split at blanks.
bool holds_blank(std::string_view path) {
    for (char c : path)
        if (c == ' ' || c == '\t' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

std::string joined(const std::string& dir, const std::string& name) {
    std::string path = dir;
    if (path.empty() || (path.back() != '/' && path.back() != dos_host_separator)) path += dos_host_separator;
    return path + name;
}

// The files that a line sends, within the limits, and its log line.
void answer_line(const wanted& w, const std::vector<std::string>& dirs, const answer_limits& limits,
                 std::uint64_t& bytes, bool& full, answer& a) {
    std::string sent, note;
    std::size_t outside = 0, cut = 0, blank = 0, again = 0;
    for (const found& f : w.files) {
        if (!in_time(*w.line, f.facts)) {
            ++outside;
            continue;
        }
        std::string path = joined(dirs[f.dir], f.name);
        if (holds_blank(path)) {
            ++blank;
            note += " left out: \"" + path + "\" (a path with a blank or control byte cannot be sent);";
            continue;
        }
        if (std::find(a.files.begin(), a.files.end(), path) != a.files.end()) {
            ++again;
            continue;
        }
        // The answer is cut at the first file beyond a limit: nothing after it goes.
        full = full || a.files.size() >= limits.max_files || f.facts.size > limits.max_bytes - bytes;
        if (full) {
            ++cut;
            continue;
        }
        bytes += f.facts.size;
        a.files.push_back(path);
        sent += (sent.empty() ? " " : ", ") + path;
    }
    std::string line = log_start(w.line->text);
    if (w.line->refused) {
        line += std::string(" refused: ") + w.line->refused;
    } else if (w.files.empty()) {
        line += " not found";
    } else {
        line += sent.empty() ? " sent none" : " sent" + sent;
        if (outside) line += "; " + std::to_string(outside) + (w.line->when == freq_when::newer ? " not newer" : " not older");
        if (again) line += "; " + std::to_string(again) + " sent already";
        if (cut) line += "; " + std::to_string(cut) + " over the limits (--max-files, --max-bytes)";
        if (blank) line += ";" + note.substr(0, note.size() - 1);
    }
    a.log += line + "\n";
}

}  // namespace

std::vector<std::string> listed_dirs(const std::vector<std::string_view>& lines, const dos_drive_map& drives) {
    std::vector<std::string> dirs;
    for (std::string_view line : lines) {
        // A stored path on this machine, as tolmiran --host-paths takes it.
        if (dos_stored_here(line, drives)) {
            dos_place place = dos_find_stored(line, drives);
            if (place.where == dos_where::directory) dirs.push_back(std::move(place.host));
        } else if (!has_drive(line) && dos_is_host_absolute(line)) {
            dirs.emplace_back(line);
        }
    }
    return dirs;
}

answer answer_request(const std::vector<freq_line>& request, const std::vector<std::string>& dirs,
                      const answer_limits& limits) {
    std::vector<wanted> asked;
    for (const freq_line& line : request) {
        bool pattern = dos_is_pattern(line.name);
        asked.push_back({&line, pattern, pattern ? std::string() : folded(line.name), {}});
    }
    std::unordered_set<dos_folder_identity, identity_hash> seen;
    for (std::size_t i = 0; i < dirs.size() && !all_done(asked); ++i) {
        dos_folder* folder = dos_folder_open(dirs[i]);
        if (!folder) continue;
        if (seen.insert(dos_folder_id(folder)).second) search_dir(folder, i, asked);
        dos_folder_close(folder);
    }
    answer a;
    std::uint64_t bytes = 0;
    bool full = false;
    for (wanted& w : asked) {
        // A pattern's matches go directory by directory, each in byte order.
        std::sort(w.files.begin(), w.files.end(),
                  [](const found& x, const found& y) { return x.dir != y.dir ? x.dir < y.dir : x.name < y.name; });
        answer_line(w, dirs, limits, bytes, full, a);
    }
    return a;
}

std::string log_start(std::string_view text) {
    std::string start = "\"";
    start.append(text.substr(0, kShownLine));
    if (text.size() <= kShownLine) return start + "\":";
    return start + "...\" (" + std::to_string(text.size()) + " bytes):";
}

std::string response_text(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& path : files) text += "+" + path + dos_host_line_end;
    return text;
}
