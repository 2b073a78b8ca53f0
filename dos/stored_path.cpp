#include "dos/stored_path.h"

#include "dos/fold.h"
#include "dos/guard.h"
#include "dos/host.h"
#include "dos/pattern.h"

namespace {

int drive_index(char c) {
    char letter = dos_fold(c);
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The path on a drive (what follows "X:") as DOS resolves it: from the
// drive's root, "." and ".." taken away, ".." at the root staying there, as
// no path on a drive can leave it. "C:FILES", whose current directory on
// the drive cannot be known here, is taken from the root. A trailing
// separator stays; "C:" alone stays empty, the drive itself.
std::string on_drive(std::string_view rest) {
    if (rest.empty()) return {};
    std::string resolved = "\\";
    for (std::size_t i = 0; i < rest.size();) {
        std::size_t end = i;
        while (end < rest.size() && !is_separator(rest[end])) ++end;
        std::string_view part = rest.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (resolved.size() > 1) resolved.erase(resolved.rfind('\\', resolved.size() - 2) + 1);
            continue;
        }
        resolved += part;
        resolved += '\\';
    }
    if (resolved.size() > 1 && !is_separator(rest.back())) resolved.pop_back();
    return resolved;
}

// The path on a drive, from on_drive, under the directory `dir`.
std::string under(std::string_view dir, const std::string& rest) {
    if (rest.empty()) return std::string(dir);
    std::string_view base = dir;
    while (!base.empty() && is_separator(base.back())) base.remove_suffix(1);
    std::string joined(base);
    joined.append(rest);
    return joined;
}

// "\\SERVER\SHARE\...": a share of another machine.
bool is_network_path(std::string_view stored) {
    return stored.size() >= 2 && is_separator(stored[0]) && is_separator(stored[1]);
}

// "\\?\..." and "\\.\...": Windows' own forms of its paths and devices,
// which no DOS program stores and which pass by its drive letters.
bool is_windows_device_path(std::string_view stored) {
    return is_network_path(stored) && stored.size() >= 4 && (stored[2] == '?' || stored[2] == '.') &&
           is_separator(stored[3]);
}

}  // namespace

bool dos_stored_here(std::string_view stored, const dos_drive_map& drives) {
    int drive = stored.size() >= 2 && stored[1] == ':' ? drive_index(stored[0]) : -1;
    switch (dos_host_drive_kind) {
        case dos_host_drives::dos: return true;
        case dos_host_drives::own: return drive >= 0 || (is_network_path(stored) && !is_windows_device_path(stored));
        case dos_host_drives::none: return drive >= 0 && !drives.dir[drive].empty();
    }
    return false;
}

bool dos_map_drive(dos_drive_map& map, std::string_view mapping) {
    if (mapping.size() < 2) return false;
    int drive = drive_index(mapping[0]);
    std::size_t eq = mapping[1] == ':' ? 2 : 1;
    if (drive < 0 || eq >= mapping.size() || mapping[eq] != '=' || eq + 1 == mapping.size()) return false;
    map.dir[drive] = mapping.substr(eq + 1);
    return true;
}

dos_place dos_find_stored(std::string_view stored, const dos_drive_map& drives) {
    dos_place place{dos_where::missing, {}};
    bool held = dos_guard_memory([&] {
        std::string room;
        const std::string_view spelt = dos_host_stored_spelling(stored, room);
        int drive = spelt.size() >= 2 && spelt[1] == ':' ? drive_index(spelt[0]) : -1;
        if (drive >= 0 && !drives.dir[drive].empty()) {
            place.where = dos_host_look_up(under(drives.dir[drive], on_drive(spelt.substr(2))), place.host);
        } else if (dos_host_drive_kind == dos_host_drives::dos) {
            place.where = dos_host_look_up(spelt, place.host);
        } else if (drive >= 0 && dos_host_drive_kind == dos_host_drives::own) {
            // From the drive's root, never the process's current folder on it.
            std::string path(spelt.substr(0, 2));
            std::string rest = on_drive(spelt.substr(2));
            path.append(rest.empty() ? "\\" : rest);
            place.where = dos_host_look_up(path, place.host);
        } else if (drive >= 0) {
            place.where = dos_where::unmapped;
        } else if (is_network_path(spelt) && dos_host_drive_kind == dos_host_drives::none) {
            place.where = dos_where::network;
        } else {
            place.where = dos_host_look_up(spelt, place.host);
        }
    });
    if (!held) return {dos_where::no_memory, {}};
    return place;
}

bool dos_stored_fits_pattern(std::string_view pattern, std::string_view stored) {
    if (dos_fits_pattern(pattern, stored)) return true;
    // MS-DOS names files in code page 437, the stored bytes as they stand:
    // its build has none of the spelling's code.
    if constexpr (!dos_host_shows_utf8) return false;
    bool fits = true;
    dos_guard_memory([&] {
        std::string room;
        const std::string_view spelt = dos_host_stored_spelling(stored, room);
        fits = spelt != stored && dos_fits_pattern(pattern, spelt);
    });
    return fits;
}
