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

// The files that fit a line but cannot go: outside its time, or that
// cannot be sent (a path with a blank, a file this run may not read), the
// first few of which its log line names.
struct left_out {
    std::size_t outside = 0, unsent = 0;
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
    left_out left;             // counted as they are met, so that only what can go is held
};

// An exact name's key: the name folded, and "NAME." (DOS's name without
// an extension) as NAME. Empty, which fits no entry, where no name fits.
std::string exact_key(std::string_view name) {
    if (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
        if (name.find('.') != std::string_view::npos) return {};
    }
    return folded(name);
}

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

// The unsent files' notes that a line's log line shows; the rest are counted.
constexpr std::size_t kNotedUnsent = 10;

void note_unsent(left_out& left, const std::string& path, const char* why) {
    if (++left.unsent <= kNotedUnsent) left.note.append(" left out: \"").append(path).append("\" (").append(why).append(");");
}

// Whether the file at `path` may go; if not, noted in `left`.
bool may_go(left_out& left, dos_serving serves, const std::string& path) {
    if (serves == dos_serving::unreadable) {
        note_unsent(left, path, "cannot be read");
        return false;
    }
    if (holds_blank(path)) {
        note_unsent(left, path, "a path with a blank or control byte cannot be sent");
        return false;
    }
    return true;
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

// Looks through one directory for every line still looking. Only an entry
// whose name is a bare name is looked at: one that the listing returns
// with a separator, a drive or a dot at its end would open another file.
// A pattern holds no more matches than the answer can take (`limit`): the
// answer is cut there, so that a request of many patterns over large
// folders costs no more than the answer.
void search_dir(dos_folder* folder, std::size_t index, const std::string& dir, std::size_t limit,
                std::vector<wanted>& asked) {
    std::vector<std::size_t> from(asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) from[i] = asked[i].files.size();
    std::string key;
    while (const char* entry = dos_folder_next(folder)) {
        std::string_view name = entry;
        if (!is_bare_name(name)) continue;
        key.assign(name);
        for (char& c : key) c = dos_fold(c);
        bool asked_of_folder = false;  // asked once an entry, when some line fits it
        dos_serving serves = dos_serving::no;
        dos_served facts;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            wanted& w = asked[i];
            if (w.done) continue;
            bool fits = w.pattern ? dos_fits_pattern(w.line->name, name) : key == w.key;
            if (!fits) continue;
            if (!asked_of_folder) serves = dos_folder_serves(folder, entry, facts);
            asked_of_folder = true;
            if (serves == dos_serving::no) continue;
            if (!w.pattern) {
                // The first directory that holds it in a form that may go serves it.
                if (!may_go(w.left, serves, joined(dir, entry))) continue;
                if (w.files.size() == from[i])
                    w.files.push_back({index, std::string(name), facts});
                else if (better_spelling(std::string(name), w.files.back().name, w.line->name))
                    w.files.back() = {index, std::string(name), facts};
                continue;
            }
            if (!in_time(*w.line, facts)) {
                ++w.left.outside;
                continue;
            }
            if (!may_go(w.left, serves, joined(dir, entry))) continue;
            w.files.push_back({index, std::string(name), facts});
            if (w.files.size() - from[i] >= 2 * limit) keep_first(w, from[i], limit - std::min(limit, from[i]));
        }
    }
    for (std::size_t i = 0; i < asked.size(); ++i) {
        wanted& w = asked[i];
        if (w.done) continue;
        if (!w.pattern) {
            w.done = !w.files.empty();
            continue;
        }
        keep_first(w, from[i], limit - std::min(limit, from[i]));
        w.done = w.files.size() >= limit;
    }
}

bool all_done(const std::vector<wanted>& asked) {
    for (const wanted& w : asked)
        if (!w.done) return false;
    return true;
}

// The files that a line sends, within the limits, and its log line.
// `sent` holds the answer's paths, so that a file asked for twice goes once.
void answer_line(const wanted& w, const std::vector<std::string>& dirs, const answer_limits& limits,
                 const made_list* files_list, bool& full, std::unordered_set<std::string>& sent, answer& a) {
    std::string paths;
    left_out left = w.left;
    std::size_t cut = 0, again = 0;
    const bool magic = files_list && !w.pattern && !w.line->refused && w.key == kFilesName;
    std::vector<found> files = w.files;
    if (magic && files.empty() && !files_list->path.empty())
        files.push_back({kMadeList, {}, {files_list->size, 0}});
    line_outcome outcome;
    for (const found& f : files) {
        if (f.dir != kMadeList && !in_time(*w.line, f.facts)) {  // a pattern's were counted in the search; an exact name's here
            ++left.outside;
            continue;
        }
        std::string path = f.dir == kMadeList ? files_list->path : joined(dirs[f.dir], f.name);
        if (f.dir == kMadeList && !may_go(left, dos_serving::yes, path)) continue;
        if (sent.count(path)) {
            ++again;
            continue;
        }
        // The answer is cut at the first file beyond a limit: nothing after it goes.
        if (!full && (a.files.size() >= limits.max_files || f.facts.size > limits.max_bytes - a.bytes)) {
            full = true;
            a.cut_by = a.files.size() >= limits.max_files ? "--max-files" : "--max-bytes";
        }
        if (full) {
            ++cut;
            continue;
        }
        a.bytes += f.facts.size;
        outcome.sent.emplace_back(f.dir == kMadeList ? path.substr(path.find_last_of("/\\") + 1) : f.name, f.facts.size);
        paths.append(paths.empty() ? " " : ", ").append(path);
        if (f.dir == kMadeList) paths += " (the list of files, " + std::to_string(f.facts.size) + " bytes)";
        sent.insert(path);
        a.files.push_back(std::move(path));
    }
    outcome.shown = log_start(w.line->text, w.line->length);
    outcome.found = !files.empty() || left.outside || left.unsent;
    std::string line = outcome.shown;
    if (w.line->refused) {
        line.append(" refused: ").append(w.line->refused);
    } else if (!outcome.found) {
        line += " not found";
    } else {
        line += paths.empty() ? " sent none" : " sent" + paths;
        if (left.outside) line += "; " + std::to_string(left.outside) + (w.line->when == freq_when::newer ? " not newer" : " not older");
        if (again) line += "; " + std::to_string(again) + " sent already";
        if (cut) line += "; " + std::to_string(cut) + (left.more ? " and more" : "") + " over the limits (--max-files, --max-bytes)";
        if (!cut && left.more) line += "; more over the limits (--max-files, --max-bytes)";
        if (left.unsent) line += ";" + left.note.substr(0, left.note.size() - 1);
        if (left.unsent > kNotedUnsent) line += "; " + std::to_string(left.unsent - kNotedUnsent) + " more left out";
        if (magic && !w.files.empty()) line += "; a listed file of this name goes in place of the list of files";
    }
    a.log += line + "\n";
    outcome.refused = w.line->refused;
    outcome.outside = left.outside;
    outcome.again = again;
    outcome.cut = cut;
    outcome.more = left.more;
    outcome.unsent = left.unsent;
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

// Whether `path` has no part "." or "..", as no line of a list that
// tolmiran --host-paths writes has: such a line climbs out of its drive.
bool without_dot_parts(std::string_view path) {
    while (!path.empty()) {
        std::size_t end = path.find(dos_host_separator);
        if (is_dot_part(path.substr(0, end))) return false;
        path.remove_prefix(end == path.npos ? path.size() : end + 1);
    }
    return true;
}

// Whether the host path `line` lies on a mapped drive, as every line of a
// list that tolmiran --host-paths writes does: a drive's root, then parts
// that are neither "." nor "..". A path that FILE.CNF stores as it stands
// ("/etc/" in a DOS list, which the BBS takes for \ETC\ on its current
// drive) does not, so that no line of either list reaches beyond the drives.
bool on_a_drive(std::string_view line, const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        if (root.empty() || root.back() != dos_host_separator || line.substr(0, root.size()) != root) continue;
        if (without_dot_parts(line.substr(root.size()))) return true;
    }
    return false;
}

// Whether the list is one of this machine's paths, as tolmiran
// --host-paths marks it among its header's comment lines.
bool is_host_list(const std::vector<std::string_view>& lines) {
    for (std::string_view line : lines) {
        if (line == dos_host_list_mark) return true;
        if (line.empty() || line[0] != ';') return false;
    }
    return false;
}

}  // namespace

bool asks_for_list_of_files(std::string_view name) { return exact_key(name) == kFilesName; }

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
    std::vector<std::string> dirs;
    if (is_host_list(lines)) {
        // Its lines are this machine's folders as they stand: never mapped again.
        for (std::string_view line : lines)
            if (line.find('\0') == line.npos && dos_is_host_absolute(line) && without_dot_parts(line))
                dirs.emplace_back(line);
        return dirs;
    }
    const std::vector<std::string> roots = drive_roots(drives);
    for (std::string_view line : lines) {
        // A byte that no path holds: what follows it would be read as the path goes on.
        if (line.find('\0') != line.npos) continue;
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

void take_request_line(freq_request& request, freq_line&& line, const answer_limits& limits) {
    ++request.total;
    if (line.refused) {
        if (++request.refused > kNotedRefusals)
            ++request.refused_more;
        else
            request.lines.push_back(std::move(line));
        return;
    }
    // No more lines are answered than files may go: the work and the log
    // grow with the answer, not with what the caller sends.
    if (request.lines.size() - (request.refused - request.refused_more) < std::min(limits.max_files, kMostLines))
        request.lines.push_back(std::move(line));
    else
        ++request.beyond;
}

answer answer_request(const freq_request& request, const std::vector<std::string>& dirs, const answer_limits& limits,
                      const made_list* files_list) {
    // No pattern holds more matches than may go.
    const std::size_t held = static_cast<std::size_t>(std::min<std::uint64_t>(limits.max_files, SIZE_MAX / 4));
    std::vector<wanted> asked;
    for (const freq_line& line : request.lines) {
        bool pattern = dos_is_pattern(line.name);
        std::string key = pattern ? std::string() : exact_key(line.name);
        bool fits_none = line.refused || line.too_long || (!pattern && key.empty());
        asked.push_back({&line, pattern, std::move(key), {}, fits_none, {}});
    }
    std::unordered_set<dos_folder_identity, identity_hash> seen;
    for (std::size_t i = 0; i < dirs.size() && !all_done(asked); ++i) {
        dos_folder* folder = dos_folder_open(dirs[i]);
        if (!folder) continue;
        if (seen.insert(dos_folder_id(folder)).second) search_dir(folder, i, dirs[i], held, asked);
        dos_folder_close(folder);
    }
    answer a;
    bool full = false;
    std::unordered_set<std::string> sent;
    for (wanted& w : asked) {
        // A pattern's matches go directory by directory, each in byte order.
        std::sort(w.files.begin(), w.files.end(),
                  [](const found& x, const found& y) { return x.dir != y.dir ? x.dir < y.dir : x.name < y.name; });
        answer_line(w, dirs, limits, files_list, full, sent, a);
    }
    a.unanswered = static_cast<std::size_t>(request.beyond);
    if (request.refused_more) a.log += std::to_string(request.refused_more) + " more request lines refused\n";
    if (request.beyond)
        a.log += std::to_string(request.beyond) + " more request lines not answered: over the limits (--max-files)\n";
    return a;
}

std::string log_start(std::string_view text, std::uint64_t length) {
    std::string start = "\"";
    start.append(text.substr(0, kShownLine));
    if (length <= kShownLine) return start + "\":";
    return start + "...\" (" + std::to_string(length) + " bytes):";
}

std::string count_of(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string response_text(const std::vector<std::string>& files, const std::vector<std::string>& made) {
    std::string text;
    for (const std::string& path : files)
        text += (std::find(made.begin(), made.end(), path) != made.end() ? "-" : "+") + path + dos_host_line_end;
    return text;
}
