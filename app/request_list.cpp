#include "app/request_list.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/banner.h"
#include "dos/console.h"
#include "dos/fold.h"
#include "dos/memory.h"
#include "dos/stream.h"

namespace {

// The passes that go through the table record by record read only the
// paths, one in every 579 bytes: each path is asked for this many records
// ahead, so that it is not waited for.
constexpr std::size_t kPathsAhead = 8;

void prefetch_path(const dos_huge& table, std::size_t index) {
    dos_huge_prefetch(table, dir_offset(index) + kPathOffset, sizeof dir_t::path);
}

// Path `index` of the table, the record `kPathsAhead` after it asked for.
std::string_view path_ahead(const dos_huge& table, std::size_t index, std::size_t count, path_copy& copy) {
    if (index + kPathsAhead < count) prefetch_path(table, index + kPathsAhead);
    return dir_path(table, index, copy);
}

// Orders two paths as sortpath_cmp orders their records.
int path_order(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = dos_fold(static_cast<unsigned char>(a[i])), y = dos_fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool before(const dos_huge& table, std::size_t i, std::size_t j) {
    path_copy a, b;
    return path_order(dir_path(table, i, a), dir_path(table, j, b)) < 0;
}

// Eight folded bytes of the path from `from` on, most significant first,
// zero past its end. Keys that differ order their records as the full
// compare would, so most comparisons of the sort are one integer compare.
// `from` is at most the path's length.
std::uint64_t sort_key(std::string_view path, std::size_t from) {
    std::uint64_t key = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        key = (key << 8) | (i < path.size() ? dos_fold(static_cast<unsigned char>(path[i])) : 0);
    return key;
}

// How many leading bytes every path shares, folded. Paths of one BBS
// mostly begin alike (D:\FILES\...): keys start after that part.
std::size_t common_prefix(const dos_huge& table, std::uint16_t count) {
    path_copy first_copy;
    std::string_view first = dir_path(table, 0, first_copy);
    std::size_t n = first.size();
    for (std::size_t i = 1; i < count && n > 0; ++i) {
        path_copy copy;
        std::string_view path = path_ahead(table, i, count, copy);
        std::size_t j = 0;
        while (j < n && j < path.size() &&
               dos_fold(static_cast<unsigned char>(path[j])) == dos_fold(static_cast<unsigned char>(first[j])))
            ++j;
        n = j;
    }
    return n;
}

// A record in the index: its key and where it is. Packed, as the index
// counts against the memory of the largest runs: 10 bytes a record.
#pragma pack(push, 1)
struct index_entry {
    std::uint64_t key;
    std::uint16_t index;  // a table holds at most 65535 records
};
#pragma pack(pop)

// How many records ahead of the one moved the next are asked for: a record
// of a large table, reached in the permutation's order, comes from memory.
constexpr int kMovesAhead = 8;

void prefetch_record(const dos_huge& table, std::size_t index) {
    dos_huge_prefetch(table, dir_offset(index), sizeof(dir_t));
}

// Moves the records so that record order[i] ends at position i, following
// each cycle of the permutation with one record held aside.
void permute(dos_huge& table, index_entry* order, std::uint16_t count) {
    dir_t held;
    for (std::uint16_t start = 0; start < count; ++start) {
        if (order[start].index == start) continue;
        dos_huge_get(table, dir_offset(start), &held, sizeof held);
        std::uint16_t hole = start;
        // `ahead` goes along the cycle in front of `hole`, until it is back
        // at `start`; the entries it reads are not yet overwritten.
        std::uint16_t ahead = start;
        for (int k = 0; k < kMovesAhead && (ahead = order[ahead].index) != start; ++k) prefetch_record(table, ahead);
        for (;;) {
            std::uint16_t from = order[hole].index;
            order[hole].index = hole;
            if (from == start) break;
            if (ahead != start && (ahead = order[ahead].index) != start) prefetch_record(table, ahead);
            dos_huge_move(table, dir_offset(hole), dir_offset(from), sizeof(dir_t));
            hole = from;
        }
        dos_huge_put(table, dir_offset(hole), &held, sizeof held);
    }
}

// Puts the entries in the order of their keys, a byte of the key at a time
// from the least significant, each pass keeping the order of the one before:
// eight passes over the index in place of a comparison sort's n log n
// compares. `spare` holds as many entries; returns the one of the two that
// holds the result.
index_entry* order_by_keys(index_entry* order, index_entry* spare, std::uint16_t count) {
    for (unsigned shift = 0; shift < 64; shift += 8) {
        std::uint32_t at[256] = {};
        for (std::uint16_t i = 0; i < count; ++i) ++at[(order[i].key >> shift) & 0xFF];
        if (std::find(at, at + 256, count) != at + 256) continue;  // every key has this byte: no move
        std::uint32_t sum = 0;
        for (std::uint32_t& n : at) sum += std::exchange(n, sum);
        for (std::uint16_t i = 0; i < count; ++i) spare[at[(order[i].key >> shift) & 0xFF]++] = order[i];
        std::swap(order, spare);
    }
    return order;
}

// Sorts through an index of keys, so that the records are compared only
// where their keys are equal, and each record moves once. False when the
// index cannot be had.
bool sort_by_keys(dos_huge& table, std::uint16_t count) {
    index_entry* block = static_cast<index_entry*>(dos_calloc(2 * std::size_t{count}, sizeof(index_entry)));
    if (!block) return false;
    std::size_t shared = common_prefix(table, count);
    for (std::uint16_t i = 0; i < count; ++i) {
        path_copy copy;
        block[i] = {sort_key(path_ahead(table, i, count, copy), shared), i};
    }
    index_entry* order = order_by_keys(block, block + count, count);
    // Records whose keys are equal go in the order of their whole paths.
    for (index_entry *run = order, *end = order + count, *next; run != end; run = next) {
        next = std::find_if(run + 1, end, [run](const index_entry& e) { return e.key != run->key; });
        if (next - run > 1)
            std::sort(run, next, [&table](const index_entry& x, const index_entry& y) {
                return before(table, x.index, y.index);
            });
    }
    permute(table, order, count);
    dos_free(block);
    return true;
}

// Puts `held` in the heap of the first `size` records from `hole` on:
// children that come after it move up into the hole, until it is where
// neither of its children comes after it.
void sift_down(dos_huge& table, const dir_t& held, std::size_t hole, std::size_t size) {
    std::string_view held_path = dir_path(held);
    for (std::size_t child; (child = 2 * hole + 1) < size; hole = child) {
        if (child + 1 < size && before(table, child, child + 1)) ++child;
        path_copy copy;
        if (path_order(held_path, dir_path(table, child, copy)) >= 0) break;
        dos_huge_move(table, dir_offset(hole), dir_offset(child), sizeof(dir_t));
    }
    dos_huge_put(table, dir_offset(hole), &held, sizeof held);
}

// Without memory for the index, a heap sort of the records themselves:
// slower, as each moves many times, but nothing is allocated and the sort
// cannot fail.
void sort_records(dos_huge& table, std::uint16_t count) {
    dir_t held;
    for (std::size_t i = count / 2; i-- > 0;) {
        dos_huge_get(table, dir_offset(i), &held, sizeof held);
        sift_down(table, held, i, count);
    }
    // The first record, the last in order of those left, goes to the end;
    // the end's record is put in its place.
    for (std::size_t end = count; end-- > 1;) {
        dos_huge_get(table, dir_offset(end), &held, sizeof held);
        dos_huge_move(table, dir_offset(end), dir_offset(0), sizeof(dir_t));
        sift_down(table, held, 0, end);
    }
}

}  // namespace

int sortpath_cmp(const dir_t& str1, const dir_t& str2) { return path_order(dir_path(str1), dir_path(str2)); }

void sort_by_path(dos_huge& table, std::uint16_t count) {
    if (count > 1 && !sort_by_keys(table, count)) sort_records(table, count);
}

void sort_dirs(dos_huge& table, std::uint16_t count) {
    dos_textcolor(DOS_BLINK | 12);
    dos_cprintf("Sorting file list...");
    sort_by_path(table, count);
    dos_textcolor(10);
    dos_cprintf("\rDone.               \r\n");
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
    dos_printf("Left out of the list: %.*s... (its path holds a line break)\n", static_cast<int>(shown), stored.data());
    return true;
}

}  // namespace

// A plain loop: find_first_of would ask memchr for each byte of the path.
bool breaks_line(std::string_view path) {
    for (char c : path)
        if (c == '\r' || c == '\n') return true;
    return false;
}

void write_request_list(dos_stream* out, const dos_huge& table, std::uint16_t count) {
    write_header(out);
    for (std::size_t i = 0; i < count; ++i) {
        path_copy copy;
        std::string_view stored = path_ahead(table, i, count, copy);
        if (!left_out(stored)) write_line(out, stored, "\r\n");
    }
}

bool write_host_request_list(dos_stream* out, const dos_huge& table, std::uint16_t count, const dos_drive_map& drives) {
    write_header(out);
    for (std::size_t i = 0; i < count; ++i) {
        path_copy copy;
        std::string_view stored = dir_path(table, i, copy);
        if (left_out(stored)) continue;
        dos_place place = dos_find_stored(stored, drives);
        if (place.where == dos_where::no_memory) return false;
        bool elsewhere = place.where == dos_where::unmapped || place.where == dos_where::network;
        write_line(out, elsewhere ? stored : place.host, dos_host_line_end);
    }
    return true;
}
