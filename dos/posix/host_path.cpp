#include "host_path.h"

#include <dirent.h>
#include <sys/stat.h>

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

// The entries of `dir` that match `name` without regard to case, but for
// `name` itself, in byte order.
std::vector<std::string> case_twins(const std::string& dir, std::string_view name) {
    std::vector<std::string> twins;
    // Closed however the search ends, when a name's copy cannot be had too.
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.empty() ? "." : dir.c_str()), closedir);
    if (!d) return twins;
    while (dirent* e = readdir(d.get()))
        if (e->d_name != name && same_name_any_case(e->d_name, name)) twins.emplace_back(e->d_name);
    d.reset();
    std::sort(twins.begin(), twins.end());
    return twins;
}

using components = std::vector<std::string_view>;

struct lookup {
    std::string path;
    std::size_t found;  // how many leading components exist under it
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
lookup resolve(const std::string& base, const components& parts, std::size_t i) {
    if (i == parts.size()) return {base, i};
    std::string_view name = parts[i];
    std::string exact = join(base, name);
    if (name == "." || name == "..") return resolve(exact, parts, i + 1);
    lookup best{as_typed(exact, parts, i + 1), i};
    if (exists(exact)) {
        best = resolve(exact, parts, i + 1);
        if (best.found == parts.size()) return best;
    }
    for (const std::string& twin : case_twins(base, name)) {
        lookup l = resolve(join(base, twin), parts, i + 1);
        if (l.found == parts.size()) return l;
        if (l.found > best.found) best = l;
    }
    return best;
}

}  // namespace

std::string host_path(std::string_view dos_path) {
    std::string p(dos_path);
    for (char& c : p)
        if (c == '\\') c = '/';
    components parts;
    for (std::size_t i = 0; i < p.size();) {
        std::size_t end = std::min(p.find('/', i), p.size());
        if (end > i) parts.emplace_back(p.data() + i, end - i);
        i = end + 1;
    }
    std::string out = resolve(!p.empty() && p[0] == '/' ? "/" : "", parts, 0).path;
    if (!parts.empty() && p.back() == '/') out += '/';
    return out;
}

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
