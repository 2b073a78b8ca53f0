#include "app/areas.h"

#include <string_view>

#include "app/file_cnf.h"
#include "dos/fold.h"
#include "dos/stored_path.h"

namespace {

bool excluded(const dir_t& dir, const area_filter& filter) {
    std::string_view path = dir_path(dir), code = field_text(dir.code, sizeof dir.code);
    for (std::size_t i = 0; i < filter.exclude_count; ++i) {
        std::string_view pattern = filter.excludes[i];
        if (dos_stored_fits_pattern(pattern, path) || dos_same_folded(pattern, code)) return true;
    }
    return false;
}

// Any requirement at all: the BBS's own users may meet it, a caller never.
bool restricted(const dir_t& dir) { return dir.ar[0] != '\0' || dir.dl_ar[0] != '\0'; }

}  // namespace

area_fate fate_of(const dir_t& dir, const area_filter& filter) {
    if (excluded(dir, filter)) return area_fate::excluded;
    if (filter.open_only && restricted(dir)) return area_fate::restricted;
    return area_fate::listed;
}

const char* left_out_because(area_fate fate) {
    switch (fate) {
        case area_fate::restricted: return " (restricted on the BBS)";
        case area_fate::breaks_line: return "... (its path holds a line break)";
        default: return " (excluded)";
    }
}
