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

bool same_name_any_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (dos_fold(a[i]) != dos_fold(b[i])) return false;
    return true;
}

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

struct spelling {
    std::string name;
    held_kind kind;
};

// The spellings of `name` in the folder `dir`, in the order they are tried:
// `name` itself when it exists, then the entries that match it without
// regard to case, in byte order.
std::vector<spelling> spellings_on_disk(const std::string& dir, std::string_view name) {
    std::vector<spelling> twins;
    if (open_dir d = open_folder(dir)) {
        while (dirent* e = readdir(d.get()))
            if (e->d_name != name && same_name_any_case(e->d_name, name))
                twins.push_back({e->d_name, held_kind::unknown});
    }
    std::sort(twins.begin(), twins.end(), [](const spelling& a, const spelling& b) { return a.name < b.name; });
    if (exists(join(dir, name))) twins.insert(twins.begin(), {std::string(name), held_kind::unknown});
    return twins;
}

// The most that the names of the folders held may take; when a folder
// would take the cache beyond it, the cache lets go of all it holds first.
// 8 MiB holds some 130,000 names of 30 bytes (each twice: as on disk and folded).
constexpr std::size_t kHeldBytes = std::size_t{8} << 20;
static_assert(kHeldBytes <= std::size_t{1} << 24, "a name's offset takes 24 bits");

std::string folded(std::string_view name) {
    std::string f(name);
    for (char& c : f) c = dos_fold(c);
    return f;
}

// An entry of `order`: a name's offset in `names` (and `folded`) above its
// length, in the low byte (a host name has at most 255 bytes).
std::string_view name_at(const folder_names::listing& l, std::uint32_t entry) {
    return {l.names.data() + (entry >> 8), entry & 0xFF};
}

std::string_view folded_at(const folder_names::listing& l, std::uint32_t entry) {
    return {l.folded.data() + (entry >> 8), entry & 0xFF};
}

std::size_t held_size(const folder_names::listing& l) {
    return l.names.size() + l.folded.size() + l.order.size() * sizeof(l.order[0]);
}

// Reads the folder `dir` whole into `l`; false when it cannot be read (whole). A
// folder whose names would take more than the cache may hold (or that holds
// a name longer than a host name may be) is marked so, its names left out.
bool read_folder(const std::string& dir, folder_names::listing& l) {
    open_dir d = open_folder(dir);
    if (!d) return false;
    for (;;) {
        errno = 0;
        dirent* e = readdir(d.get());
        if (!e) break;
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name.size() > 0xFF || held_size(l) + 2 * (name.size() + 1) + sizeof(l.order[0]) > kHeldBytes) {
            l = {{}, {}, {}, true, false};
            return true;
        }
        l.names.push_back(static_cast<char>(e->d_type));
        l.folded.push_back('\0');
        l.order.push_back(static_cast<std::uint32_t>(l.names.size() << 8 | name.size()));
        l.names.append(name);
        l.folded.append(folded(name));
    }
    if (errno != 0) return false;  // a folder read in part is no listing of it
    // Search permission, which a lookup in it takes, as the run's own ids
    // have it (root's included).
    l.searchable = faccessat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), X_OK, AT_EACCESS) == 0;
    std::sort(l.order.begin(), l.order.end(), [&l](std::uint32_t a, std::uint32_t b) {
        int c = folded_at(l, a).compare(folded_at(l, b));
        return c != 0 ? c < 0 : name_at(l, a) < name_at(l, b);
    });
    return true;
}

// The folder `dir` as the cache holds it, read into it first when it holds
// it not yet; nullptr when it cannot be read.
const folder_names::listing* held_folder(folder_names& cache, const std::string& dir) {
    if (auto it = cache.folders.find(dir); it != cache.folders.end()) return &it->second;
    folder_names::listing l;
    if (!read_folder(dir, l)) return nullptr;
    const std::size_t size = held_size(l) + dir.size() + 64;  // and the map's own node, roughly
    if (cache.bytes + size > kHeldBytes) {
        cache.folders.clear();
        cache.bytes = 0;
    }
    auto it = cache.folders.emplace(dir, std::move(l)).first;
    cache.bytes += size;
    return &it->second;
}

// What the listing tells of the entry: its type, when the run may look it up.
held_kind kind_at(const folder_names::listing& l, std::uint32_t entry) {
    if (!l.searchable) return held_kind::unknown;
    switch (static_cast<unsigned char>(l.names[(entry >> 8) - 1])) {
        case DT_DIR: return held_kind::directory;
        case DT_LNK:
        case DT_UNKNOWN: return held_kind::unknown;
        default: return held_kind::other;
    }
}

// spellings_on_disk, answered from the cache.
std::vector<spelling> spellings_held(folder_names& cache, const std::string& dir, std::string_view name) {
    const folder_names::listing* l = held_folder(cache, dir);
    if (!l || l->too_big) return spellings_on_disk(dir, name);
    const std::string key = folded(name);
    auto first = std::partition_point(l->order.begin(), l->order.end(),
                                      [&](std::uint32_t at) { return folded_at(*l, at) < key; });
    auto last = std::partition_point(first, l->order.end(), [&](std::uint32_t at) { return folded_at(*l, at) == key; });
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

using components = std::vector<std::string_view>;

struct lookup {
    std::string path;
    std::size_t found;  // how many leading components exist under it
    held_kind kind;     // of the last, when all exist
};

std::string as_typed(std::string path, const components& parts, std::size_t from) {
    for (std::size_t i = from; i < parts.size(); ++i) path = join(path, parts[i]);
    return path;
}

// Looks up parts[i...] under `base`, the host path of the parts before.
// Each component is tried under its exact name first, then under its case
// twins in byte order; the first spelling under which the whole rest exists
// wins. When none does, the one under which most of it exists, the first
// of those, and the missing rest as typed.
// `kind` is that of `base`'s last component.
lookup resolve(const std::string& base, held_kind kind, const components& parts, std::size_t i, folder_names* cache) {
    if (i == parts.size()) return {base, i, kind};
    std::string_view name = parts[i];
    if (name == "." || name == "..") return resolve(join(base, name), held_kind::unknown, parts, i + 1, cache);
    lookup best{{}, i, held_kind::unknown};
    for (spelling& spelt : cache ? spellings_held(*cache, base, name) : spellings_on_disk(base, name)) {
        lookup l = resolve(join(base, spelt.name), spelt.kind, parts, i + 1, cache);
        if (l.found == parts.size()) return l;
        if (l.found > best.found) best = std::move(l);
    }
    if (best.found == i) best.path = as_typed(join(base, name), parts, i + 1);
    return best;
}

held_path look_up(std::string_view dos_path, folder_names* cache) {
    std::string p(dos_path);
    for (char& c : p)
        if (c == '\\') c = '/';
    components parts;
    for (std::size_t i = 0; i < p.size();) {
        std::size_t end = std::min(p.find('/', i), p.size());
        if (end > i) parts.emplace_back(p.data() + i, end - i);
        i = end + 1;
    }
    lookup l = resolve(!p.empty() && p[0] == '/' ? "/" : "", held_kind::unknown, parts, 0, cache);
    if (!parts.empty() && p.back() == '/') l.path += '/';
    return {std::move(l.path), l.found == parts.size() ? l.kind : held_kind::unknown};
}

}  // namespace

std::string host_path(std::string_view dos_path) { return look_up(dos_path, nullptr).path; }

held_path host_path_held(std::string_view dos_path, folder_names& cache) { return look_up(dos_path, &cache); }

std::string host_device(std::string_view dos_path) {
    std::size_t cut = dos_path.find_last_of("\\/");
    std::string_view name = cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    name = name.substr(0, name.find('.'));
    const char* device = same_name_any_case(name, "NUL")   ? "/dev/null"
                         : same_name_any_case(name, "CON") ? "/dev/tty"
                                                            : nullptr;
    if (!device) return {};
    // As on DOS, the directory must exist: X:\NOWHERE\NUL is not found.
    struct stat st;
    if (cut != std::string_view::npos &&
        (stat(host_path(dos_path.substr(0, cut + 1)).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        return {};
    return device;
}
