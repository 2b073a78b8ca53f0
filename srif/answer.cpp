#include "srif/answer.h"

#include <algorithm>
#include <cstdint>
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

// The magic name of the list of files, folded; and the place of a found
// file that is that list, made for the answer, in no directory.
constexpr std::string_view kFilesName = "FILES";
constexpr std::size_t kMadeList = SIZE_MAX;

// A file found for a request line.
struct found {
    std::size_t dir;  // its directory's place in the list
    std::string name;
    dos_served facts;
};

// The files that fit a line but cannot go: outside its time, or of a path
// with a blank, the first few of which its log line names.
struct left_out {
    std::size_t outside = 0, blank = 0;
    std::string note;
    bool more = false;  // matches beyond what the answer could take were not held
};

// What a request line is looking for, and what it has found.
struct wanted {
    const freq_line* line;
    bool pattern;
    std::string key;           // the name folded, for an exact name
    std::vector<found> files;  // an exact name's: its best spelling in one directory
    bool done = false;         // an exact name found, or enough for a pattern: no later directory counts
    left_out left;             // a pattern's, counted as they are met, so that only what can go is held
};

// Of an exact name's spellings in one directory, the one that is the name
// as asked, else the first in byte order.
bool better_spelling(const std::string& candidate, const std::string& held, std::string_view asked) {
    if (held == asked) return false;
    return candidate == asked || candidate < held;
}

bool in_time(const freq_line& line, const dos_served& facts) {
    switch (line.when) {
        case freq_when::newer: return facts.mtime > line.time;
        case freq_when::older: return facts.mtime < line.time;
        default: return true;
    }
}

// The most request lines answered, whatever --max-files allows: a request
// of many patterns costs lines times matches held, and no mailer asks for
// more than a few dozen files by name.
constexpr std::uint64_t kMostLines = 1000;

// The blanks' notes that a line's log line shows; the rest are counted.
constexpr std::size_t kNotedBlanks = 10;

void note_blank(left_out& left, const std::string& path) {
    if (++left.blank <= kNotedBlanks) left.note += " left out: \"" + path + "\" (a path with a blank or control byte cannot be sent);";
}

// Keeps, of a pattern's matches from `from` on (those of one directory),
// the first `room` in byte order.
void keep_first(wanted& w, std::size_t from, std::size_t room) {
    auto first = w.files.begin() + static_cast<std::ptrdiff_t>(from);
    auto keep = first + static_cast<std::ptrdiff_t>(std::min(room, w.files.size() - from));
    std::partial_sort(first, keep, w.files.end(), [](const found& x, const found& y) { return x.name < y.name; });
    w.left.more = w.left.more || keep != w.files.end();
    w.files.erase(keep, w.files.end());
}

// Looks through one directory for every line still looking. A pattern
// holds no more matches than the answer can take (`limit`): the answer is
// cut there, so that a request of many patterns over large folders costs
// no more than the answer.
void search_dir(dos_folder* folder, std::size_t index, const std::string& dir, std::size_t limit,
                std::vector<wanted>& asked) {
    std::vector<std::size_t> from(asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) from[i] = asked[i].files.size();
    std::string key;
    while (const char* entry = dos_folder_next(folder)) {
        std::string_view name = entry;
        key.assign(name);
        for (char& c : key) c = dos_fold(c);
        int serves = -1;  // asked of the folder once an entry, when some line fits it
        dos_served facts;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            wanted& w = asked[i];
            if (w.done || w.line->refused) continue;
            bool fits = w.pattern ? dos_fits_pattern(w.line->name, name) : key == w.key;
            if (!fits) continue;
            if (serves < 0) serves = dos_folder_serves(folder, entry, facts) ? 1 : 0;
            if (!serves) continue;
            if (!w.pattern) {
                if (w.files.empty())
                    w.files.push_back({index, std::string(name), facts});
                else if (better_spelling(std::string(name), w.files.back().name, w.line->name))
                    w.files.back() = {index, std::string(name), facts};
                continue;
            }
            if (!in_time(*w.line, facts)) {
                ++w.left.outside;
                continue;
            }
            if (holds_blank(dir) || holds_blank(name)) {
                note_blank(w.left, joined(dir, std::string(name)));
                continue;
            }
            w.files.push_back({index, std::string(name), facts});
            if (w.files.size() - from[i] >= 2 * limit) keep_first(w, from[i], limit - std::min(limit, from[i]));
        }
    }
    for (std::size_t i = 0; i < asked.size(); ++i) {
        wanted& w = asked[i];
        if (!w.pattern) {
            if (!w.files.empty()) w.done = true;
            continue;
        }
        keep_first(w, from[i], limit - std::min(limit, from[i]));
        if (w.files.size() >= limit) w.done = true;
    }
}

bool all_done(const std::vector<wanted>& asked) {
    for (const wanted& w : asked)
        if (!w.line->refused && !w.done) return false;
    return true;
}

// The files that a line sends, within the limits, and its log line.
void answer_line(const wanted& w, const std::vector<std::string>& dirs, const answer_limits& limits,
                 const made_list* files_list, std::uint64_t& bytes, bool& full, answer& a) {
    std::string sent;
    left_out left = w.left;  // a pattern's were counted in the search; an exact name's are counted here
    std::size_t cut = 0, again = 0;
    const bool magic = files_list && !w.pattern && !w.line->refused && w.key == kFilesName;
    std::vector<found> files = w.files;
    if (magic && files.empty() && !files_list->path.empty())
        files.push_back({kMadeList, {}, {files_list->size, 0}});
    line_outcome outcome;
    for (const found& f : files) {
        if (f.dir != kMadeList && !in_time(*w.line, f.facts)) {
            ++left.outside;
            continue;
        }
        std::string path = f.dir == kMadeList ? files_list->path : joined(dirs[f.dir], f.name);
        if (holds_blank(path)) {
            note_blank(left, path);
            continue;
        }
        if (std::find(a.files.begin(), a.files.end(), path) != a.files.end()) {
            ++again;
            continue;
        }
        // The answer is cut at the first file beyond a limit: nothing after it goes.
        if (!full && (a.files.size() >= limits.max_files || f.facts.size > limits.max_bytes - bytes)) {
            full = true;
            a.cut_by = a.files.size() >= limits.max_files ? "--max-files" : "--max-bytes";
        }
        if (full) {
            ++cut;
            continue;
        }
        bytes += f.facts.size;
        a.files.push_back(path);
        outcome.sent.emplace_back(f.dir == kMadeList ? path.substr(path.find_last_of("/\\") + 1) : f.name, f.facts.size);
        sent += (sent.empty() ? " " : ", ") + path;
        if (f.dir == kMadeList) sent += " (the list of files, " + std::to_string(f.facts.size) + " bytes)";
    }
    outcome.shown = log_start(w.line->text);
    std::string line = outcome.shown;
    if (w.line->refused) {
        line += std::string(" refused: ") + w.line->refused;
    } else if (files.empty() && !left.outside && !left.blank) {
        line += " not found";
    } else {
        line += sent.empty() ? " sent none" : " sent" + sent;
        if (left.outside) line += "; " + std::to_string(left.outside) + (w.line->when == freq_when::newer ? " not newer" : " not older");
        if (again) line += "; " + std::to_string(again) + " sent already";
        if (cut) line += "; " + std::to_string(cut) + (left.more ? " and more" : "") + " over the limits (--max-files, --max-bytes)";
        if (!cut && left.more) line += "; more over the limits (--max-files, --max-bytes)";
        if (left.blank) line += ";" + left.note.substr(0, left.note.size() - 1);
        if (left.blank > kNotedBlanks)
            line += "; " + std::to_string(left.blank - kNotedBlanks) + " more left out with a blank or control byte";
        if (magic && !w.files.empty()) line += "; a listed file of this name goes in place of the list of files";
    }
    a.log += line + "\n";
    outcome.refused = w.line->refused;
    outcome.found = !files.empty() || left.outside || left.blank;
    outcome.outside = left.outside;
    outcome.again = again;
    outcome.cut = cut;
    outcome.more = left.more;
    outcome.blank = left.blank;
    a.lines.push_back(std::move(outcome));
}

// The host folders of the mapped drives' roots, spelt as tolmiran
// --host-paths spells them.
std::vector<std::string> drive_roots(const dos_drive_map& drives) {
    std::vector<std::string> roots;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (drives.dir[letter - 'A'].empty()) continue;
        const char root[] = {letter, ':', '\\', '\0'};
        dos_place place = dos_find_stored(root, drives);
        if (place.where == dos_where::directory) roots.push_back(std::move(place.host));
    }
    return roots;
}

bool is_dot_part(std::string_view part) { return part == "." || part == ".."; }

// Whether the host path `line` lies on a mapped drive, as every line of a
// list that tolmiran --host-paths writes does: a drive's root, then parts
// that are neither "." nor "..". A path that FILE.CNF stores as it stands
// ("/etc/" in a DOS list, which the BBS takes for \ETC\ on its current
// drive) does not, so that no line of either list reaches beyond the drives.
bool on_a_drive(std::string_view line, const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        if (root.empty() || root.back() != dos_host_separator || line.substr(0, root.size()) != root) continue;
        std::string_view rest = line.substr(root.size());
        bool dots = false;
        while (!rest.empty() && !dots) {
            std::size_t end = rest.find(dos_host_separator);
            dots = is_dot_part(rest.substr(0, end));
            rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
        }
        if (!dots) return true;
    }
    return false;
}

}  // namespace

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

std::vector<std::string> listed_dirs(const std::vector<std::string_view>& lines, const dos_drive_map& drives) {
    const std::vector<std::string> roots = drive_roots(drives);
    std::vector<std::string> dirs;
    for (std::string_view line : lines) {
        // A stored path on this machine, as tolmiran --host-paths takes it.
        if (dos_stored_here(line, drives)) {
            dos_place place = dos_find_stored(line, drives);
            if (place.where == dos_where::directory) dirs.push_back(std::move(place.host));
        } else if (!has_drive(line) && dos_is_host_absolute(line) && on_a_drive(line, roots)) {
            dirs.emplace_back(line);
        }
    }
    return dirs;
}

answer answer_request(const std::vector<freq_line>& request, const std::vector<std::string>& dirs,
                      const answer_limits& limits, const made_list* files_list) {
    // No more lines are answered than files may go, nor does a pattern hold
    // more matches: the work and the log grow with the answer, not with
    // what the caller sends.
    const std::size_t lines = static_cast<std::size_t>(std::min<std::uint64_t>(limits.max_files, kMostLines));
    const std::size_t held = static_cast<std::size_t>(std::min<std::uint64_t>(limits.max_files, SIZE_MAX / 4));
    std::vector<wanted> asked;
    for (const freq_line& line : request) {
        if (asked.size() == lines) break;
        bool pattern = dos_is_pattern(line.name);
        asked.push_back({&line, pattern, pattern ? std::string() : folded(line.name), {}, false, {}});
    }
    std::unordered_set<dos_folder_identity, identity_hash> seen;
    for (std::size_t i = 0; i < dirs.size() && !all_done(asked); ++i) {
        dos_folder* folder = dos_folder_open(dirs[i]);
        if (!folder) continue;
        if (seen.insert(dos_folder_id(folder)).second) search_dir(folder, i, dirs[i], held, asked);
        dos_folder_close(folder);
    }
    answer a;
    std::uint64_t bytes = 0;
    bool full = false;
    for (wanted& w : asked) {
        // A pattern's matches go directory by directory, each in byte order.
        std::sort(w.files.begin(), w.files.end(),
                  [](const found& x, const found& y) { return x.dir != y.dir ? x.dir < y.dir : x.name < y.name; });
        answer_line(w, dirs, limits, files_list, bytes, full, a);
    }
    a.bytes = bytes;
    a.unanswered = request.size() - asked.size();
    if (request.size() > asked.size())
        a.log += std::to_string(request.size() - asked.size()) + " more request lines not answered: over the limits (--max-files)\n";
    return a;
}

std::string log_start(std::string_view text) {
    std::string start = "\"";
    start.append(text.substr(0, kShownLine));
    if (text.size() <= kShownLine) return start + "\":";
    return start + "...\" (" + std::to_string(text.size()) + " bytes):";
}

std::string response_text(const std::vector<std::string>& files, const std::vector<std::string>& made) {
    std::string text;
    for (const std::string& path : files)
        text += (std::find(made.begin(), made.end(), path) != made.end() ? "-" : "+") + path + dos_host_line_end;
    return text;
}
