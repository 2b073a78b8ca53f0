#include "app/request_list.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/banner.h"
#include "dos/console.h"
#include "dos/fold.h"
#include "dos/guard.h"
#include "dos/memory.h"
#include "dos/stream.h"

namespace {

// The passes that go through the table in list order read each path from
// a new place of it when the list is sorted: each path is asked for this
// many ahead, so that it is not waited for.
constexpr std::size_t kPathsAhead = 16;

void prefetch_path(const dos_huge& table, std::size_t index) {
    dos_huge_prefetch(table, path_offset(index), kPathBytes);
}

// Path `i` of the list, the one `kPathsAhead` after it asked for.
std::string_view path_ahead(const dos_huge& table, const list_order& order, std::size_t i, std::size_t count,
                            path_copy& copy) {
    if (i + kPathsAhead < count) prefetch_path(table, listed_record(order, i + kPathsAhead));
    return dir_path(table, listed_record(order, i), copy);
}

// The order of the sorted lists: sortpath_cmp's, and where that takes two
// paths for equal (D:\A\ and d:\a\), their bytes', so that the sort with
// an index and the one without give the same list.
int list_rank(std::string_view a, std::string_view b) {
    int folded = path_order(a, b);
    return folded != 0 ? folded : a.compare(b);
}

int order_of(const dos_huge& table, std::size_t i, std::size_t j) {
    path_copy a, b;
    return list_rank(dir_path(table, i, a), dir_path(table, j, b));
}

bool before(const dos_huge& table, std::size_t i, std::size_t j) { return order_of(table, i, j) < 0; }

// The sort through an index: a radix sort on the folded bytes of the
// paths, most significant first. A group of paths that agree in their
// first `depth` bytes is first taken past all they agree in after those,
// in one pass, so that paths that begin alike (E:\CDROM\GAMES\...) cost no
// more than paths that do not; it is then parted by its next byte, and
// each part sorted in turn. Small groups, and paths equal but for case,
// are sorted by comparing them whole.
constexpr std::size_t kSmallGroup = 32;

// What the groups are parted with: a place for each slot of the index and
// for its byte (each group's bytes are its own, passed with it), and the
// counts of the byte's values.
struct sort_space {
    const dos_huge& table;
    std::uint16_t* slots;
    unsigned char* moved;   // the bytes in their new places
    std::uint32_t* counts;  // 256 of them
};

// A path's byte at `depth`, folded; 0 at and past its end, where no byte
// of a path before its end folds to.
unsigned char byte_at(const dos_huge& table, std::uint16_t slot, std::size_t depth) {
    if (depth >= kPathBytes) return 0;
    char copy;
    return dos_fold(static_cast<unsigned char>(
        *dos_huge_view(table, path_offset(slot) + static_cast<std::uint32_t>(depth), 1, &copy)));
}

// Asks for the bytes of a path from `depth` on, ahead of their use; past
// its 64 there are none (the next slot's, or past the table's end).
void prefetch_from(const dos_huge& table, std::uint16_t slot, std::size_t depth) {
    if (depth < kPathBytes)
        dos_huge_prefetch(table, path_offset(slot) + static_cast<std::uint32_t>(depth), kPathBytes - depth);
}

// The path in slot `slot`, all its 64 bytes, read in the table or copied.
const char* path_bytes(const dos_huge& table, std::uint16_t slot, path_copy& copy) {
    return dos_huge_view(table, path_offset(slot), kPathBytes, copy.bytes);
}

// How many bytes after the first `depth` all paths of the group agree in,
// folded. A NUL ends the match, as no byte of the first path before its
// end folds to one.
std::size_t agreed_after(const dos_huge& table, const std::uint16_t* group, std::size_t n, std::size_t depth) {
    path_copy first_copy;
    std::string_view first = dir_path(table, group[0], first_copy);
    std::size_t agreed = first.size() - depth;
    for (std::size_t i = 1; i < n && agreed; ++i) {
        if (i + kPathsAhead < n) prefetch_from(table, group[i + kPathsAhead], depth);
        path_copy copy;
        const char* path = path_bytes(table, group[i], copy) + depth;
        std::size_t j = 0;
        while (j < agreed && dos_fold(static_cast<unsigned char>(path[j])) ==
                                 dos_fold(static_cast<unsigned char>(first[depth + j])))
            ++j;
        agreed = j;
    }
    return agreed;
}

// Orders two paths whose first `depth` bytes agree, folded, as list_rank
// does: folded from there on, then by their bytes.
int rank_from(const char* a, const char* b, std::size_t depth) {
    std::size_t i = depth;
    for (; i < kPathBytes; ++i) {
        unsigned char x = dos_fold(static_cast<unsigned char>(a[i])), y = dos_fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) break;
    }
    return std::memcmp(a, b, i);
}

// Whether slot x comes before slot y in a group whose paths agree, folded,
// in their first `depth` bytes; equal paths in table order. Called, not
// inlined, in the sort below: one copy of it in place of many, which would
// not leave the heap and stack room in MS-DOS's 64 KiB.
[[gnu::noinline]] bool comes_before(const dos_huge& table, std::size_t depth, std::uint16_t x, std::uint16_t y) {
    path_copy copy_x, copy_y;
    int paths = rank_from(path_bytes(table, x, copy_x), path_bytes(table, y, copy_y), depth);
    return paths != 0 ? paths < 0 : x < y;
}

// Sorts the group, whose paths agree, folded, in their first `depth`
// bytes, by comparing the rest of them.
void sort_whole(const dos_huge& table, std::uint16_t* group, std::size_t n, std::size_t depth) {
    std::sort(group, group + n,
              [&table, depth](std::uint16_t x, std::uint16_t y) { return comes_before(table, depth, x, y); });
}

// Sorts group[0, n), whose paths agree, folded, in their first `depth`
// bytes; `bytes` is the group's part of the space's bytes.
void sort_group(const sort_space& s, std::uint16_t* group, unsigned char* bytes, std::size_t n, std::size_t depth) {
    if (n < kSmallGroup) return sort_whole(s.table, group, n, depth);
    depth += agreed_after(s.table, group, n, depth);
    std::fill(s.counts, s.counts + 256, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kPathsAhead < n) prefetch_from(s.table, group[i + kPathsAhead], depth);
        ++s.counts[bytes[i] = byte_at(s.table, group[i], depth)];
    }
    for (std::uint32_t v = 0, sum = 0; v < 256; ++v) sum += std::exchange(s.counts[v], sum);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t to = s.counts[bytes[i]]++;
        s.slots[to] = group[i];
        s.moved[to] = bytes[i];
    }
    std::copy(s.slots, s.slots + n, group);
    std::copy(s.moved, s.moved + n, bytes);
    // Each part in turn: what it is sorted with is the space's again, and
    // its bytes are its own, so that the parts after it keep theirs.
    for (std::size_t i = 0, end; i < n; i = end) {
        for (end = i + 1; end < n && bytes[end] == bytes[i];) ++end;
        if (bytes[i] == 0)  // paths that end here: equal but for case
            sort_whole(s.table, group + i, end - i, depth);
        else
            sort_group(s, group + i, bytes + i, end - i, depth + 1);
    }
}

// Sorts through an index into `order`: the paths do not move. False when
// the room for the sort cannot be had.
bool sort_index(const dos_huge& table, std::uint16_t count, std::uint16_t* order) {
    char* block = static_cast<char*>(
        dos_calloc(1, 256 * sizeof(std::uint32_t) + std::size_t{count} * (sizeof(std::uint16_t) + 2)));
    if (!block) return false;
    std::uint32_t* counts = reinterpret_cast<std::uint32_t*>(block);
    std::uint16_t* slots = reinterpret_cast<std::uint16_t*>(counts + 256);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(slots + count);
    sort_space s{table, slots, bytes + count, counts};
    for (std::uint16_t i = 0; i < count; ++i) order[i] = i;
    sort_group(s, order, bytes, count, 0);
    dos_free(block);
    return true;
}

// Puts `held` in the heap of the first `size` paths from `hole` on:
// children that come after it move up into the hole, until it is where
// neither of its children comes after it.
void sift_down(dos_huge& table, const path_copy& held, std::size_t hole, std::size_t size) {
    std::string_view held_path = dir_path(held);
    for (std::size_t child; (child = 2 * hole + 1) < size; hole = child) {
        if (child + 1 < size && before(table, child, child + 1)) ++child;
        path_copy copy;
        if (list_rank(held_path, dir_path(table, child, copy)) >= 0) break;
        dos_huge_move(table, path_offset(hole), path_offset(child), kPathBytes);
    }
    dos_huge_put(table, path_offset(hole), held.bytes, kPathBytes);
}

// Without memory for the index, a heap sort of the paths themselves:
// slower, as each moves many times, but nothing is allocated and the sort
// cannot fail. Equal paths are the same bytes: their order shows nowhere.
void sort_paths(dos_huge& table, std::uint16_t count) {
    path_copy held;
    for (std::size_t i = count / 2; i-- > 0;) {
        dos_huge_get(table, path_offset(i), held.bytes, kPathBytes);
        sift_down(table, held, i, count);
    }
    // The first path, the last in order of those left, goes to the end;
    // the end's path is put in its place.
    for (std::size_t end = count; end-- > 1;) {
        dos_huge_get(table, path_offset(end), held.bytes, kPathBytes);
        dos_huge_move(table, path_offset(end), path_offset(0), kPathBytes);
        sift_down(table, held, 0, end);
    }
}

}  // namespace

int path_order(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = dos_fold(static_cast<unsigned char>(a[i])), y = dos_fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int sortpath_cmp(const dir_t& str1, const dir_t& str2) { return path_order(dir_path(str1), dir_path(str2)); }

void free_order(list_order& order) {
    dos_free(order.at);
    order = {};
}

list_order path_index(const dos_huge& table, std::uint16_t count) {
    if (count < 2) return {};
    list_order order{static_cast<std::uint16_t*>(dos_calloc(count, sizeof(std::uint16_t)))};
    if (!order.at || !sort_index(table, count, order.at)) free_order(order);
    return order;
}

list_order sort_by_path(dos_huge& table, std::uint16_t count) {
    list_order order = path_index(table, count);
    if (!order.at) sort_paths(table, count);
    return order;
}

list_order sort_dirs(dos_huge& table, std::uint16_t count) {
    dos_textcolor(DOS_BLINK | 12);
    dos_cprintf("Sorting file list...");
    list_order order = sort_by_path(table, count);
    dos_textcolor(10);
    dos_cprintf("\rDone.               \r\n");
    return order;
}

namespace {

void write_header(dos_stream* out) {
    dos_fprintf(out, "; FREQ List/File Directory Generator v%s \xF9 %s \xF9 %s\n", kVersion, kDate, kCredit);
    dos_fprintf(out, "; %s\n", kNotice);
    dos_fprintf(out, "; For Use With Synchronet Bulletin Board Systems v2.0\n\n");
}

void write_line(dos_stream* out, std::string_view text, std::string_view end) {
    dos_fwrite(out, text.data(), text.size());
    dos_fwrite(out, end.data(), end.size());
}

// Says that `stored` is left out; it shows up to its first break.
bool left_out(std::string_view stored) {
    if (!breaks_line(stored)) return false;
    std::size_t shown = stored.find_first_of("\r\n");  // rare: once per path left out
    tell_left_out(stored.substr(0, shown), "... (its path holds a line break)");
    return true;
}

}  // namespace

void tell_left_out(std::string_view path, std::string_view why) {
    dos_print_shown("Left out of the list: %s%s\n", {path, why});
}

void show_left_out(const dir_table& table) {
    for (std::size_t k = 0; k < table.left_out; ++k) {
        path_copy copy;
        char fate;
        dos_huge_get(table.paths, path_offset(total_dirs) + static_cast<std::uint32_t>(k), &fate, 1);
        tell_left_out(dir_path(table.paths, total_dirs - 1u - k, copy), left_out_because(static_cast<area_fate>(fate)));
    }
}

// Asked of every path, of which few break their line: on a host of 64-bit
// words, eight bytes are looked at a time (the last eight of the path
// last, which may look at some twice), each word asked at once whether a
// byte of it is CR or LF: a byte of x ^ b is 0 where x has b, and a word
// less one in each byte borrows a high bit only from a byte that was 0, or
// from one above such a byte. find_first_of would ask memchr for each byte.
bool breaks_line(std::string_view path) {
    if constexpr (sizeof(std::uint64_t) <= sizeof(void*)) {
        if (path.size() >= 8) {
            constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
            constexpr std::uint64_t cr = ones * '\r', lf = ones * '\n';
            auto holds = [&](std::size_t at) {
                std::uint64_t word;
                std::memcpy(&word, path.data() + at, 8);
                const std::uint64_t x = word ^ cr, y = word ^ lf;
                return ((((x - ones) & ~x) | ((y - ones) & ~y)) & highs) != 0;
            };
            for (std::size_t i = 0; i + 8 < path.size(); i += 8)
                if (holds(i)) return true;
            return holds(path.size() - 8);
        }
    }
    for (char c : path)
        if (c == '\r' || c == '\n') return true;
    return false;
}

void write_request_list(dos_stream* out, const dos_huge& table, const list_order& order, std::uint16_t count) {
    write_header(out);
    for (std::size_t i = 0; i < count; ++i) {
        path_copy copy;
        std::string_view stored = path_ahead(table, order, i, count, copy);
        if (left_out(stored)) continue;
        // The path's line in one piece: its slot's 64 bytes (a copy of a
        // fixed size costs no call), then CR LF after the path.
        char line[kPathBytes + 2];
        std::memcpy(line, stored.data(), kPathBytes);
        line[stored.size()] = '\r';
        line[stored.size() + 1] = '\n';
        dos_fwrite(out, line, stored.size() + 2);
    }
}

namespace {

// Looks up the paths that `found` is for, in path order where an index of
// it can be had, else in the table's. A template, so that where the host
// holds no folders (MS-DOS) none of it is built into the program.
template <bool held>
void find_in_path_order(const dos_huge& table, const list_order& order, std::uint16_t count,
                        const dos_drive_map& drives, bool for_host_list, bool for_check, places_held<held>& found) {
    if constexpr (held) {
        if (count == 0 || !dos_guard_memory([&] { found.by_record.resize(count); })) return;
        list_order by_path = order.at ? list_order{} : path_index(table, count);
        const list_order& walk = order.at ? order : by_path;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t record = listed_record(walk, i);
            path_copy copy;
            std::string_view stored = dir_path(table, record, copy);
            if (breaks_line(stored)) continue;
            const bool listed = stored.empty() || dos_stored_here(stored, drives);
            if (!(for_host_list && listed) && !(for_check && !stored.empty())) continue;
            dos_place place = dos_find_stored(stored, drives);
            // The check names no directory that is there: its host path need not be held.
            if (!for_host_list && place.where == dos_where::directory) std::string().swap(place.host);
            found.by_record[record] = std::move(place);
        }
        free_order(by_path);
    }
}

template <bool held>
dos_place held_place(const places_held<held>& found, std::size_t record, std::string_view stored,
                     const dos_drive_map& drives) {
    if constexpr (held) {
        if (!found.by_record.empty()) {
            dos_place place{found.by_record[record].where, {}};
            if (!dos_guard_memory([&] { place.host = found.by_record[record].host; })) return {dos_where::no_memory, {}};
            return place;
        }
    }
    return dos_find_stored(stored, drives);
}

}  // namespace

found_places find_places(const dos_huge& table, const list_order& order, std::uint16_t count,
                         const dos_drive_map& drives, bool for_host_list, bool for_check) {
    found_places found;
    find_in_path_order<dos_stored_folders_held>(table, order, count, drives, for_host_list, for_check, found);
    return found;
}

dos_place place_of(const found_places& found, std::size_t record, std::string_view stored,
                   const dos_drive_map& drives) {
    return held_place<dos_stored_folders_held>(found, record, stored, drives);
}

bool write_host_request_list(dos_stream* out, const dos_huge& table, const list_order& order, std::uint16_t count,
                             const dos_drive_map& drives, const found_places& found) {
    write_header(out);
    for (std::size_t i = 0; i < count; ++i) {
        path_copy copy;
        const std::size_t record = listed_record(order, i);
        std::string_view stored = dir_path(table, record, copy);
        if (left_out(stored)) continue;
        if (!stored.empty() && !dos_stored_here(stored, drives)) {  // an empty line grants nothing
            tell_left_out(stored, " (not on this machine)");
            continue;
        }
        dos_place place = place_of(found, record, stored, drives);
        if (place.where == dos_where::no_memory) return false;
        write_line(out, place.host, dos_host_line_end);
    }
    return true;
}
