#include "host_path.h"

#include <dirent.h>
#include <sys/stat.h>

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

// The first entry of `dir` (in the directory's own order) that matches
// `name` without regard to case, or `name` itself when none does.
std::string find_any_case(const std::string& dir, std::string_view name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return std::string(name);
    std::string found(name);
    while (dirent* e = readdir(d)) {
        if (same_name_any_case(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

std::string host_path(std::string_view dos_path) {
    std::string p(dos_path);
    for (char& c : p)
        if (c == '\\') c = '/';

    std::string out;
    std::size_t i = 0;
    if (!p.empty() && p[0] == '/') {
        out.push_back('/');
        i = 1;
    }
    bool resolving = true;  // once a component is missing, the rest is kept as typed
    while (i <= p.size()) {
        std::size_t end = p.find('/', i);
        if (end == std::string::npos) end = p.size();
        std::string_view comp(p.data() + i, end - i);
        if (!comp.empty()) {
            std::string candidate = out + std::string(comp);
            if (resolving && comp != "." && comp != ".." && !exists(candidate)) {
                std::string real = find_any_case(out, comp);
                candidate = out + real;
                if (real == comp) resolving = false;
            }
            out = candidate;
        }
        if (end < p.size() && (out.empty() || out.back() != '/')) out += '/';
        i = end + 1;
    }
    return out;
}
