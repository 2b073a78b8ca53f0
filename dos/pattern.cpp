#include "dos/pattern.h"

#include "dos/fold.h"

namespace {

// The pattern without the rule for "NAME.*".
bool fits_plain(std::string_view pat, std::string_view name) {
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == '?' || dos_fold(pat[p]) == dos_fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

}  // namespace

bool dos_fits_pattern(std::string_view pat, std::string_view name) {
    if (pat.size() > 1 && pat.back() == '.')
        return name.find('.') == std::string_view::npos && fits_plain(pat.substr(0, pat.size() - 1), name);
    if (fits_plain(pat, name)) return true;
    if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return fits_plain(pat.substr(0, pat.size() - 2), name);
    return false;
}

bool dos_is_pattern(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }
