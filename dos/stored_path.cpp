#include "dos/stored_path.h"

#include <new>

#include "dos/fold.h"
#include "dos/host.h"

namespace {

int drive_index(char c) {
    char letter = dos_fold(c);
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The path `rest` (what follows "X:") under the directory `dir`. "C:" alone
// is the directory itself; "C:FILES", whose current directory on the drive
// cannot be known here, is taken from the drive's root.
std::string under(std::string_view dir, std::string_view rest) {
    if (rest.empty()) return std::string(dir);
    std::string_view base = dir;
    while (!base.empty() && is_separator(base.back())) base.remove_suffix(1);
    std::string joined(base);
    if (!is_separator(rest.front())) joined += '\\';
    joined += rest;
    return joined;
}

}  // namespace

bool dos_map_drive(dos_drive_map& map, std::string_view mapping) {
    if (mapping.size() < 2) return false;
    int drive = drive_index(mapping[0]);
    std::size_t eq = mapping[1] == ':' ? 2 : 1;
    if (drive < 0 || eq >= mapping.size() || mapping[eq] != '=' || eq + 1 == mapping.size()) return false;
    map.dir[drive] = mapping.substr(eq + 1);
    return true;
}

dos_place dos_find_stored(std::string_view stored, const dos_drive_map& drives) {
    try {
        dos_place place{dos_where::missing, {}};
        int drive = stored.size() >= 2 && stored[1] == ':' ? drive_index(stored[0]) : -1;
        if (drive >= 0 && !drives.dir[drive].empty()) {
            place.where = dos_host_look_up(under(drives.dir[drive], stored.substr(2)), place.host);
        } else if (drive >= 0 && !dos_host_has_drives) {
            place.where = dos_where::unmapped;
        } else {
            place.where = dos_host_look_up(stored, place.host);
        }
        return place;
    } catch (const std::bad_alloc&) {
        return {dos_where::no_memory, {}};
    }
}
