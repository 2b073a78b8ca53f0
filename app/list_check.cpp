#include "app/list_check.h"

#include "app/request_list.h"
#include "dos/console.h"

long check_list(const dos_huge& table, const list_order& order, std::uint16_t count, const dos_drive_map& drives,
                const found_places& found) {
    long checked = 0, missing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        path_copy copy;
        const std::size_t record = listed_record(order, i);
        std::string_view stored = dir_path(table, record, copy);
        if (stored.empty() || breaks_line(stored)) continue;  // not listed
        ++checked;
        dos_place place = place_of(found, record, stored, drives);
        switch (place.where) {
            case dos_where::directory: continue;
            case dos_where::no_memory: return -1;
            case dos_where::unmapped:
                dos_print_shown("Missing: %s (drive %s: is not mapped)\n", {stored, stored.substr(0, 1)});
                break;
            case dos_where::network:
                dos_print_shown("Missing: %s (a network path, not on this machine)\n", {stored});
                break;
            case dos_where::missing:
                dos_print_shown("Missing: %s (looked for %s)\n", {stored, place.host});
                break;
            case dos_where::not_directory:
                dos_print_shown("Missing: %s (%s is not a directory)\n", {stored, place.host});
                break;
            case dos_where::no_access:
                dos_print_shown("Missing: %s (%s is in a folder that may not be searched)\n", {stored, place.host});
                break;
            case dos_where::link_loop:
                dos_print_shown("Missing: %s (%s leads through a loop of symbolic links)\n", {stored, place.host});
                break;
        }
        ++missing;
    }
    dos_printf("Missing directories: %ld of %ld\n", missing, checked);
    return missing;
}
