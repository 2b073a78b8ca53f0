#include "app/request_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/banner.h"
#include "app/path_text.h"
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

// The 64 bytes of path `i` of the list, read in the table or copied, the
// one `kPathsAhead` after it asked for.
const char* slot_ahead(const dos_huge& table, const list_order& order, std::size_t i, std::size_t count,
                       path_copy& copy) {
    if (i + kPathsAhead < count) prefetch_path(table, listed_record(order, i + kPathsAhead));
    return dos_huge_view(table, path_offset(listed_record(order, i)), kPathBytes, copy.bytes);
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
// paths, most significant first, over an entry for each path that holds
// its next few folded bytes, its key, above its slot (six bytes on a host
// of 64-bit words, else two), so that a pass over
// a group reads entries one after another, not paths all over the table,
// and an entry moves in one piece. A group is parted by the first byte in
// which its keys differ, into up to 256 parts gathered beside it and
// copied back (faster than swaps in place), each part sorted in turn. A
// group whose keys agree all through is given keys from the first byte in
// which its paths differ, found in one pass, so that paths that begin
// alike (E:\CDROM\GAMES\..., 40 bytes alike) cost little more than paths
// that do not. Small groups, and paths equal but for case, are sorted by
// comparing them.
constexpr std::size_t kSmallGroup = 16;

using sort_entry = std::conditional_t<(sizeof(void*) >= 8), std::uint64_t, std::uint32_t>;
constexpr std::size_t kEntryBytes = sizeof(sort_entry);
constexpr bool kWholeWords = kEntryBytes == 8;  // a host of 64-bit words
constexpr std::size_t kKeyBytes = kEntryBytes - 2;
constexpr sort_entry kSlotBits = 0xFFFF;

std::uint16_t slot_of(sort_entry e) { return static_cast<std::uint16_t>(e & kSlotBits); }
sort_entry key_of(sort_entry e) { return e & ~kSlotBits; }
// The byte of an entry that is `at` bytes from its first.
unsigned byte_of(sort_entry e, unsigned at) { return static_cast<unsigned>(e >> (8 * (kEntryBytes - 1 - at))) & 0xFF; }

// What the groups are parted with: beside the entries, room for as many,
// in which each group has the part at its own place; and where each byte
// value's part goes next and how many it holds (all 0 between uses).
struct sort_space {
    const dos_huge& table;
    sort_entry* entries;
    sort_entry* room;
    std::uint32_t* next;    // one for each value of a digit
    std::uint32_t* counts;  // the same
};

// An entry's width of a path's bytes from `depth` on as they lie, in one
// word: 0 past its 64 bytes.
sort_entry raw_at(const dos_huge& table, std::uint16_t slot, std::size_t depth) {
    char copy[kEntryBytes] = {};
    const char* p = copy;
    if (depth + kEntryBytes <= kPathBytes)
        p = dos_huge_view(table, path_offset(slot) + static_cast<std::uint32_t>(depth), kEntryBytes, copy);
    else if (depth < kPathBytes)
        dos_huge_get(table, path_offset(slot) + static_cast<std::uint32_t>(depth), copy, kPathBytes - depth);
    sort_entry w;
    std::memcpy(&w, p, kEntryBytes);
    return w;
}

// The bytes of a word of raw_at folded, the first the most significant: 0
// at and past the path's end (where no byte of a path before its end folds
// to).
sort_entry folded(sort_entry w) {
    if constexpr (std::endian::native == std::endian::little) {
        // All its bytes at once: a byte of 'a' to 'z' (below 128) has its
        // high bit set by adding 0x1F to its low seven bits and not by
        // adding 0x05, and loses 0x20; the bytes from the first 0 on are
        // made 0; the first byte goes to the top.
        constexpr sort_entry ones = static_cast<sort_entry>(~sort_entry{0}) / 0xFF, highs = ones * 0x80,
                             lows = ones * 0x7F;
        const sort_entry x = w & lows;
        w -= ((x + ones * 0x1F) & ~(x + ones * 0x05) & ~w & highs) >> 2;
        const sort_entry zero = zero_bytes(w);
        if (zero) w &= ((zero & (~zero + 1)) >> 7) - 1;
        if constexpr (kEntryBytes == 8)
            return __builtin_bswap64(w);
        else
            return __builtin_bswap32(w);
    } else {
        char p[kEntryBytes];
        std::memcpy(p, &w, kEntryBytes);
        sort_entry key = 0;
        bool ended = false;
        for (std::size_t j = 0; j < kEntryBytes; ++j) {
            unsigned char c = ended ? 0 : dos_fold(static_cast<unsigned char>(p[j]));
            ended = c == 0;
            key = static_cast<sort_entry>(key << 8 | c);
        }
        return key;
    }
}

// A path's folded bytes from `depth` on, an entry's width of them.
sort_entry folded_at(const dos_huge& table, std::uint16_t slot, std::size_t depth) {
    return folded(raw_at(table, slot, depth));
}

// The entry of a slot with its key from `depth` on.
sort_entry entry_at(const dos_huge& table, std::uint16_t slot, std::size_t depth) {
    return key_of(folded_at(table, slot, depth)) | slot;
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

// The same of two entries whose keys are their paths' bytes from `depth`
// on: by the keys, and where they agree, by the paths.
bool entry_before(const dos_huge& table, std::size_t depth, sort_entry x, sort_entry y) {
    if (key_of(x) != key_of(y)) return x < y;
    return comes_before(table, depth, slot_of(x), slot_of(y));
}

// Sorts a group of paths equal but for case, or too alike for keys, by
// comparing them: a heap sort, rare enough that the smaller code of the
// two (MS-DOS's 64 KiB) is worth its speed.
void sort_whole(const dos_huge& table, sort_entry* group, std::size_t n, std::size_t depth) {
    auto before = [&table, depth](sort_entry x, sort_entry y) { return entry_before(table, depth, x, y); };
    std::make_heap(group, group + n, before);
    std::sort_heap(group, group + n, before);
}

// Sorts a small group: each entry goes to the place that the number of
// entries below it gives, with no branch to guess wrong; those whose keys
// tie, found next to each other then, are put in order by their paths.
void sort_small(const dos_huge& table, sort_entry* group, std::size_t n, std::size_t depth) {
    sort_entry sorted[kSmallGroup];
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t below = 0;
        for (std::size_t j = 0; j < n; ++j) below += group[j] < group[i];
        sorted[below] = group[i];
    }
    for (std::size_t i = 0; i < n; ++i) group[i] = sorted[i];
    for (std::size_t i = 1, tie = 0; i < n; ++i) {
        if (key_of(group[i]) != key_of(group[i - 1])) {
            tie = i;
            continue;
        }
        // group[tie, i] agree in their keys: group[i] goes to its place there.
        const sort_entry e = group[i];
        std::size_t j = i;
        for (; j > tie && entry_before(table, depth, e, group[j - 1]); --j) group[j] = group[j - 1];
        group[j] = e;
    }
}

// How many bytes from `depth` on all the group's paths agree in, folded,
// with its first, up to the first's end: an entry's width at a time, each
// path only as far as they all may still agree. On a host of 64-bit
// words a path the same as the first as it lies (mostly so where they
// agree long) is not folded; on MS-DOS, where each instruction counts and
// keys are short, the extra look costs more than it saves. Paths are asked
// for ahead as key_group asks for them.
std::size_t agree_from(const dos_huge& table, const sort_entry* group, std::size_t n, std::size_t depth,
                       bool in_table_order) {
    sort_entry first[kPathBytes / kEntryBytes + 1], first_raw[kPathBytes / kEntryBytes + 1];
    std::size_t agreed = 0;
    for (std::size_t k = 0;; ++k) {
        const std::size_t at = depth + k * kEntryBytes;
        if constexpr (kWholeWords) first_raw[k] = raw_at(table, slot_of(group[0]), at);
        const sort_entry w = folded_at(table, slot_of(group[0]), at);
        first[k] = w;
        const std::size_t in = w ? kEntryBytes - static_cast<std::size_t>(std::countr_zero(w)) / 8 : 0;
        agreed += in;
        if (in < kEntryBytes) break;
    }
    for (std::size_t i = 1; i < n && agreed > 0; ++i) {
        if (!in_table_order && i + kPathsAhead < n) prefetch_from(table, slot_of(group[i + kPathsAhead]), depth);
        const std::uint16_t slot = slot_of(group[i]);
        if constexpr (kWholeWords) {
            sort_entry unlike = 0;
            for (std::size_t k = 0; k * kEntryBytes < agreed; ++k)
                unlike |= raw_at(table, slot, depth + k * kEntryBytes) ^ first_raw[k];
            if (!unlike) continue;
        }
        for (std::size_t k = 0; k * kEntryBytes < agreed; ++k) {
            const sort_entry differ = folded_at(table, slot, depth + k * kEntryBytes) ^ first[k];
            if (differ) {
                agreed = std::min(agreed, k * kEntryBytes + static_cast<std::size_t>(std::countl_zero(differ)) / 8);
                break;
            }
        }
    }
    return agreed;
}

// Gives each entry of the group its key from `depth` on. Paths that lie
// in another order than the table's are asked for ahead; in its own
// (`in_table_order`) the processor foresees them by itself.
void key_group(const dos_huge& table, sort_entry* group, std::size_t n, std::size_t depth, bool in_table_order) {
    for (std::size_t i = 0; i < n; ++i) {
        if (!in_table_order && i + kPathsAhead < n) prefetch_from(table, slot_of(group[i + kPathsAhead]), depth);
        group[i] = entry_at(table, slot_of(group[i]), depth);
    }
}

// A large group is parted by two bytes at once where an entry holds six
// (a host of 64-bit words): a pass over it in place of two, with the
// counts of 65536 values in the sort's block, most of them untouched.
constexpr bool kWideDigits = kWholeWords;
constexpr std::size_t kWideFrom = 4096;
constexpr std::size_t kWideCounts = 65536;

// The `width` bytes of an entry's key from its byte `at`, as one number.
unsigned digit_of(sort_entry e, unsigned at, unsigned width) {
    return static_cast<unsigned>(e >> (8 * (kEntryBytes - at - width))) & ((1u << (8 * width)) - 1);
}

// Counts the group's entries by their digit at `at` into the space's
// counts, from the least value to the greatest: false, the counts left 0,
// when that digit is the same in all.
bool count_by(const sort_space& s, const sort_entry* group, std::size_t n, unsigned at, unsigned width,
              unsigned& low, unsigned& high) {
    low = ~0u;
    high = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned d = digit_of(group[i], at, width);
        ++s.counts[d];
        low = std::min(low, d);
        high = std::max(high, d);
    }
    if (low < high) return true;
    s.counts[low] = 0;
    return false;
}

// Sorts group[0, n), whose paths agree, folded, in their first `depth`
// bytes, and whose keys are those from `depth` on and agree before their
// byte `at`.
void sort_group(const sort_space& s, sort_entry* group, std::size_t n, std::size_t depth, unsigned at) {
    unsigned low, high, width;
    for (;;) {
        if (n < kSmallGroup) return sort_small(s.table, group, n, depth);
        // Mostly the next byte parts the group; else the first that does.
        width = kWideDigits && n >= kWideFrom && at + 1 < kKeyBytes ? 2 : 1;
        if (at < kKeyBytes && count_by(s, group, n, at, width, low, high)) break;
        sort_entry differ = 0;
        for (std::size_t i = 1; i < n; ++i) differ |= group[i] ^ group[0];
        if (key_of(differ)) {
            at = static_cast<unsigned>(std::countl_zero(differ)) / 8;
            continue;
        }
        // The paths end within the keys (their last byte 0): equal but for case.
        if (byte_of(group[0], kKeyBytes - 1) == 0 || depth + kKeyBytes >= kPathBytes)
            return sort_whole(s.table, group, n, depth);
        depth += kKeyBytes;
        depth += agree_from(s.table, group, n, depth, false);
        key_group(s.table, group, n, depth, false);
        at = 0;
    }
    // The parts by the digit at `at`, gathered in their order in the
    // group's own part of the room and copied back; there, at the first
    // place of each part, where it ends, for the walk below, while the
    // parts before it are sorted in their own places.
    sort_entry* room = s.room + (group - s.entries);
    for (std::uint32_t v = low, sum = 0; v <= high; ++v) {
        s.next[v] = sum;
        sum += s.counts[v];
        s.counts[v] = 0;
    }
    for (std::size_t i = 0; i < n; ++i) room[s.next[digit_of(group[i], at, width)]++] = group[i];
    std::memcpy(group, room, n * sizeof *group);
    for (std::uint32_t v = low, begin = 0; v <= high; begin = s.next[v++])
        if (s.next[v] > begin) room[begin] = s.next[v];
    for (std::size_t i = 0, end; i < n; i = end) {
        end = static_cast<std::size_t>(room[i]);
        // A digit with a 0 byte (those after a path's end are 0 too): paths
        // that end in it, equal but for case.
        if ((digit_of(group[i], at, width) & 0xFF) == 0)
            sort_whole(s.table, group + i, end - i, depth);
        else
            sort_group(s, group + i, end - i, depth, at + width);
    }
}

// The order of the table by path, as an index in one block that the
// caller frees with free_order (nullptr when the block cannot be had):
// the sort's entries and room, its slots put in the block's first bytes
// once it is done. The paths do not move.
std::uint16_t* sort_index(const dos_huge& table, std::uint16_t count) {
    const std::size_t n = count;
    const std::size_t counts = kWideDigits && n >= kWideFrom ? kWideCounts : 256;
    void* block = dos_calloc(1, 2 * n * sizeof(sort_entry) + 2 * counts * sizeof(std::uint32_t));
    if (!block) return nullptr;
    sort_entry* entries = static_cast<sort_entry*>(block);
    std::uint32_t* next = reinterpret_cast<std::uint32_t*>(entries + 2 * n);
    const sort_space s{table, entries, entries + n, next, next + counts};
    for (std::size_t i = 0; i < n; ++i) entries[i] = i;
    // The whole table, read in its own order, which the processor
    // foresees by itself: nothing is asked for ahead.
    const std::size_t depth = agree_from(table, entries, n, 0, true);
    key_group(table, entries, n, depth, true);
    sort_group(s, entries, n, depth, 0);
    // Each slot to its place at the block's start: the i-th goes to bytes
    // that no entry from the i-th on lies in.
    char* slots = static_cast<char*>(block);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t slot = slot_of(entries[i]);
        std::memcpy(slots + i * sizeof slot, &slot, sizeof slot);
    }
    return static_cast<std::uint16_t*>(block);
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
    return {sort_index(table, count)};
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

void write_list_header(dos_stream* out, bool host_paths) {
    dos_fprintf(out, "; FREQ List/File Directory Generator v%s \xF9 %s \xF9 %s\n", kVersion, kDate, kCredit);
    dos_fprintf(out, "; %s\n", kNotice);
    dos_fprintf(out, "; For Use With Synchronet Bulletin Board Systems v2.0\n");
    if (host_paths && dos_host_list_marked) dos_fprintf(out, "%s\n", dos_host_list_mark);
    dos_fprintf(out, "\n");
}

namespace {

void write_line(dos_stream* out, std::string_view text, std::string_view end) {
    dos_fwrite(out, text.data(), text.size());
    dos_fwrite(out, end.data(), end.size());
}

// Says that `stored` is left out for its fate; one that breaks its line
// is shown up to its first break.
void tell_fate(std::string_view stored, area_fate fate) {
    if (fate == area_fate::breaks_line) stored = stored.substr(0, stored.find_first_of("\r\n"));  // rare: once per path left out
    tell_left_out(stored, left_out_because(fate));
}

// Says that `stored` is left out where it breaks its line.
bool left_out(std::string_view stored) {
    if (!breaks_line(stored)) return false;
    tell_fate(stored, area_fate::breaks_line);
    return true;
}

}  // namespace

void tell_left_out(std::string_view path, std::string_view why) {
    dos_print_shown("Left out of the list: %s%s\n", {path, why});
}

void show_left_out(const dir_table& table) {
    // Those the filter leaves out first, then those that break their
    // line, as a list written from a table tells of these as it goes.
    for (bool breaking : {false, true})
        for (std::size_t k = 0; k < table.left_out; ++k) {
            char fate;
            dos_huge_get(table.paths, path_offset(total_dirs) + static_cast<std::uint32_t>(k), &fate, 1);
            if ((static_cast<area_fate>(fate) == area_fate::breaks_line) != breaking) continue;
            path_copy copy;
            tell_fate(dir_path(table.paths, total_dirs - 1u - k, copy), static_cast<area_fate>(fate));
        }
}

void write_request_list(dos_stream* out, const dos_huge& table, const list_order& order, std::uint16_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        path_copy copy;
        const char* slot = slot_ahead(table, order, i, count, copy);
        const slot_text text = text_of(slot);
        if (text.breaks) {
            left_out(text.path);
            continue;
        }
        // The path's line made where the stream holds it, which may be
        // written past the line's own bytes.
        const std::size_t n = text.path.size();
        static_assert(kPathBytes <= kStreamSpill);
        if (char* room = dos_stream_room(out, n + 2)) {
            dos_stream_took(out, put_line(room, slot, n));
        } else {
            char line[kLineBytes];
            dos_fwrite(out, line, put_line(line, slot, n));
        }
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
