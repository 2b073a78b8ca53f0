#include "host_path.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

bool exists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

std::string join(const std::string& base, std::string_view name) {
    if (base.empty()) return std::string(name);
    return base.back() == '/' ? base + std::string(name) : base + "/" + std::string(name);
}

// Closed however the search ends, when a name's copy cannot be had too.
using open_dir = std::unique_ptr<DIR, int (*)(DIR*)>;

open_dir open_folder(const std::string& dir) { return {opendir(dir.empty() ? "." : dir.c_str()), closedir}; }

// The spellings of `name` in the folder `dir`, in the order they are tried:
// `name` itself when it exists, then the entries that match it without
// regard to case, in byte order.
std::vector<spelling> spellings_on_disk(const std::string& dir, std::string_view name) {
    std::vector<spelling> twins;
    if (open_dir d = open_folder(dir)) {
        while (dirent* e = readdir(d.get()))
            if (e->d_name != name && dos_same_folded(e->d_name, name))
                twins.push_back({e->d_name, held_kind::unknown});
    }
    std::sort(twins.begin(), twins.end(), [](const spelling& a, const spelling& b) { return a.name < b.name; });
    if (exists(join(dir, name))) twins.insert(twins.begin(), {std::string(name), held_kind::unknown});
    return twins;
}

std::string folded(std::string_view name) {
    std::string f(name);
    for (char& c : f) c = dos_fold(c);
    return f;
}

// An entry of `order`: a name's offset in `names` (and `folded`) above its
// length, in the low 16 bits (a host name has at most 255 bytes).
constexpr unsigned kLengthBits = 16;

std::string_view name_at(const folder_listing& l, std::uint64_t entry) {
    return {l.names.data() + (entry >> kLengthBits), entry & 0xFFFF};
}

std::string_view folded_at(const folder_listing& l, std::uint64_t entry) {
    return {l.folded.data() + (entry >> kLengthBits), entry & 0xFFFF};
}

std::size_t held_size(const folder_listing& l) {
    return l.names.size() + l.folded.size() + l.order.size() * sizeof(l.order[0]);
}

// Reads the folder `dir` whole into `l`; false when it cannot be read
// (whole). A name longer than its entry can tell is left out: no DOS part
// could match it.
bool read_folder(const std::string& dir, folder_listing& l) {
    open_dir d = open_folder(dir);
    if (!d) return false;
    for (;;) {
        errno = 0;
        dirent* e = readdir(d.get());
        if (!e) break;
        std::string_view name = e->d_name;
        if (name == "." || name == ".." || name.size() > 0xFFFF) continue;
        l.names.push_back(static_cast<char>(e->d_type));
        l.folded.push_back('\0');
        l.order.push_back(std::uint64_t{l.names.size()} << kLengthBits | name.size());
        l.names.append(name);
        l.folded.append(folded(name));
    }
    if (errno != 0) return false;  // a folder read in part is no listing of it
    // Search permission, which a lookup in it takes, as the run's own ids
    // have it (root's included).
    l.searchable = faccessat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), X_OK, AT_EACCESS) == 0;
    std::sort(l.order.begin(), l.order.end(), [&l](std::uint64_t a, std::uint64_t b) {
        int c = folded_at(l, a).compare(folded_at(l, b));
        return c != 0 ? c < 0 : name_at(l, a) < name_at(l, b);
    });
    return true;
}

// The folder `dir` as the cache holds it, read into it first when it holds
// it not yet; nullptr when it cannot be read.
const folder_listing* held_folder(folder_names& cache, const std::string& dir) {
    if (const folder_listing* held = cache.find(dir)) return held;
    folder_listing l;
    if (!read_folder(dir, l)) return nullptr;
    const std::size_t size = held_size(l);
    return &cache.hold(dir, std::move(l), size);
}

// What the listing tells of the entry: its type, when the run may look it up.
held_kind kind_at(const folder_listing& l, std::uint64_t entry) {
    if (!l.searchable) return held_kind::unknown;
    switch (static_cast<unsigned char>(l.names[(entry >> kLengthBits) - 1])) {
        case DT_DIR: return held_kind::directory;
        case DT_LNK:
        case DT_UNKNOWN: return held_kind::unknown;
        default: return held_kind::other;
    }
}

// spellings_on_disk, answered from the cache.
std::vector<spelling> spellings_held(folder_names& cache, const std::string& dir, std::string_view name) {
    const folder_listing* l = held_folder(cache, dir);
    if (!l) return spellings_on_disk(dir, name);
    const std::string key = folded(name);
    auto first = std::partition_point(l->order.begin(), l->order.end(),
                                      [&](std::uint64_t at) { return folded_at(*l, at) < key; });
    auto last = std::partition_point(first, l->order.end(), [&](std::uint64_t at) { return folded_at(*l, at) == key; });
    std::vector<spelling> found;
    for (auto i = first; i != last; ++i) {
        spelling spelt{std::string(name_at(*l, *i)), kind_at(*l, *i)};
        if (spelt.name == name)
            found.insert(found.begin(), std::move(spelt));
        else
            found.push_back(std::move(spelt));
    }
    return found;
}

std::vector<spelling> spellings(folder_names* cache, const std::string& dir, std::string_view name) {
    return cache ? spellings_held(*cache, dir, name) : spellings_on_disk(dir, name);
}

bool is_directory(const std::string& path, held_kind kind) {
    if (kind != held_kind::unknown) return kind == held_kind::directory;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the spelling `spelt` of a part, in the folder `dir`, holds
// `next`, the part after it ("" when a separator alone follows): a
// directory for "", "." and "..", else a folder that has a name for it,
// whose spellings are then put in `ahead`.
bool holds(folder_names* cache, const std::string& dir, const spelling& spelt, std::string_view next,
           std::vector<spelling>& ahead) {
    const std::string path = join(dir, spelt.name);
    if (next.empty() || next == "." || next == "..") return is_directory(path, spelt.kind);
    if (spelt.kind == held_kind::other) return false;
    ahead = spellings(cache, path, next);
    return !ahead.empty();
}

// The parts of a path: "\" or "/" between them, none empty, and "." left
// out where a part follows it ("a/./b" is "a/b"; a last "." stays, as
// "file/." is no "file"). Views into `path`.
std::vector<std::string_view> parts_of(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i < path.size();) {
        std::size_t end = i;
        while (end < path.size() && path[end] != '\\' && path[end] != '/') ++end;
        if (end > i) {
            if (!parts.empty() && parts.back() == ".") parts.pop_back();
            parts.push_back(path.substr(i, end - i));
        }
        i = end + 1;
    }
    return parts;
}

// How many parts the path begins with as the last path held did: those
// that end, the separator after them too, within the bytes that both
// paths begin with. Not a last part ".", which a part after it would have
// left out (parts_of).
std::size_t parts_as_last(const held_lookups* held, std::string_view dos_path) {
    if (!held) return 0;
    const std::size_t agreed = bytes_alike(held->dos_path, dos_path);
    auto past = std::partition_point(held->steps.begin(), held->steps.end(),
                                     [agreed](const held_lookups::step& s) { return s.end < agreed; });
    std::size_t same = static_cast<std::size_t>(past - held->steps.begin());
    if (same) {
        const held_lookups::step& last = held->steps[same - 1];
        if (held->dos_path.compare(last.begin, last.end - last.begin, ".") == 0) --same;
    }
    return same;
}

// Each part in turn, once: it takes, of its spellings on disk (the exact
// name first, then its case twins in byte order), the first that holds the
// next part, or the first of them when none does. From the first part
// that has no spelling the rest stays as typed, looked up no more. So a
// path costs a lookup in the folder of each part and of each of its twins,
// whatever the folders hold, and memory and time grow with its length
// alone, never with the spellings of the parts before. With `held`, the
// parts that begin the path as they began the last one are taken as found
// then, and what is found is noted for the next.
held_path look_up(std::string_view dos_path, folder_names* cache, held_lookups* held) {
    const bool rooted = !dos_path.empty() && (dos_path[0] == '\\' || dos_path[0] == '/');
    const bool trailing = dos_path.size() > 1 && (dos_path.back() == '\\' || dos_path.back() == '/');
    std::string path = rooted ? "/" : "";
    held_kind kind = held_kind::unknown;
    bool lost = false, looked_ahead = false;
    std::vector<spelling> found, ahead;  // the part's spellings, and the next part's when the check found them
    // The last of the parts that begin the path as they began the last one
    // is where the lookup goes on: its spellings are as found then, and
    // its choice depends on the part after it. The parts from there on.
    const std::size_t same = parts_as_last(held, dos_path);
    const std::size_t from = same ? same - 1 : 0;
    std::vector<std::string_view> parts;
    bool resumed = same > 0;
    if (resumed) {
        const held_lookups::step& s = held->steps[from];
        path.assign(held->path, 0, s.path_before);
        lost = s.lost_before;
        found = s.found;
        parts.push_back(dos_path.substr(s.begin, s.end - s.begin));
        for (std::string_view p : parts_of(dos_path.substr(s.end))) parts.push_back(p);
    } else {
        parts = parts_of(dos_path);
    }
    if (held) held->steps.resize(from);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view name = parts[i];
        const std::string_view next = i + 1 < parts.size() ? parts[i + 1] : "";
        if (resumed)
            resumed = false;
        else if (looked_ahead)
            found = std::move(ahead);
        else if (!lost && name != "." && name != "..")
            found = spellings(cache, path, name);
        else
            found.clear();
        ahead.clear();
        if (held) {
            const std::size_t begin = static_cast<std::size_t>(name.data() - dos_path.data());
            held->steps.push_back({begin, begin + name.size(), path.size(), lost, found});
        }
        lost = lost || (found.empty() && name != "." && name != "..");
        auto taken = std::find_if(found.begin(), found.end(), [&](const spelling& spelt) {
            return (next.empty() && !trailing) || holds(cache, path, spelt, next, ahead);
        });
        looked_ahead = taken != found.end() && !ahead.empty();
        if (taken == found.end() && !found.empty()) taken = found.begin();
        if (!path.empty() && path.back() != '/') path += '/';
        path.append(taken == found.end() ? name : std::string_view(taken->name));
        kind = taken == found.end() ? held_kind::unknown : taken->kind;
    }
    if (trailing && !parts.empty() && path.back() != '/') path += '/';
    if (held) {
        held->dos_path = dos_path;
        held->path = path;
    }
    return {std::move(path), lost ? held_kind::unknown : kind};
}

}  // namespace

std::string host_path(std::string_view dos_path) { return look_up(dos_path, nullptr, nullptr).path; }

held_path host_path_held(std::string_view dos_path, held_lookups& held) {
    try {
        return look_up(dos_path, &held.folders, &held);
    } catch (...) {
        held.steps.clear();  // what it noted may be cut short
        throw;
    }
}

std::string host_device(std::string_view dos_path) {
    std::size_t cut = dos_path.find_last_of("\\/");
    std::string_view name = cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    name = name.substr(0, name.find('.'));
    const char* device = dos_same_folded(name, "NUL")   ? "/dev/null"
                         : dos_same_folded(name, "CON") ? "/dev/tty"
                                                        : nullptr;
    if (!device) return {};
    // As on DOS, the directory must exist: X:\NOWHERE\NUL is not found.
    struct stat st;
    if (cut != std::string_view::npos &&
        (stat(host_path(dos_path.substr(0, cut + 1)).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        return {};
    return device;
}
