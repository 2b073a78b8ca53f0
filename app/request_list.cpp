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
constexpr std::size_t kPathsAhead = 16;

void prefetch_path(const dos_huge& table, std::size_t index) {
    dos_huge_prefetch(table, dir_offset(index) + kPathOffset, sizeof dir_t::path);
}

// Path `i` of the list, the one `kPathsAhead` after it asked for: sorted,
// each comes from a new place of the table.
std::string_view path_ahead(const dos_huge& table, const list_order& order, std::size_t i, std::size_t count,
                            path_copy& copy) {
    if (i + kPathsAhead < count) prefetch_path(table, listed_record(order, i + kPathsAhead));
    return dir_path(table, listed_record(order, i), copy);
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

// How many of the first `n` bytes of `first` (n at most its length) `path`
// begins with, folded. A NUL in `path` ends the match, as no byte of
// `first` before its end folds to one.
std::size_t folded_match(std::string_view first, std::string_view path, std::size_t n) {
    std::size_t j = 0;
    while (j < n && j < path.size() &&
           dos_fold(static_cast<unsigned char>(path[j])) == dos_fold(static_cast<unsigned char>(first[j])))
        ++j;
    return j;
}

// The part that paths 0, count / 2 and count - 1 share, folded: most often
// the part that every path shares, as the paths of one BBS mostly begin
// alike (D:\FILES\...).
std::size_t shared_guess(const dos_huge& table, std::uint16_t count) {
    path_copy first_copy, middle, last;
    std::string_view first = dir_path(table, 0, first_copy);
    std::size_t n = folded_match(first, dir_path(table, count / 2, middle), first.size());
    return folded_match(first, dir_path(table, count - 1u, last), n);
}

// A path's key is 8 folded bytes of it, after the part that every path
// shares, most significant first, zero past the path's end. Keys that
// differ order their records as the full compare would, so the records are
// compared only where keys are equal.
constexpr unsigned kKeyBytes = 8;

// For the sort each key is packed: a key byte that takes n values over the
// table keeps the bits of n - 1, for the value's rank among them. The
// packed key's 48 most significant bits, all there are for most tables,
// and the record's place below them make the entry that is sorted: keys
// that differ in those bits order their records as the keys do, and the
// rest are compared whole.
constexpr unsigned kKeptBits = 48;
constexpr unsigned kPlaceBits = 16;  // a table holds at most 65535 records

// What the sort learns of the keys, in front of its counts and index
// (aligned for them): small, so that on MS-DOS the index of a small table
// fits in our own segment.
struct alignas(8) key_values {
    // For each key byte, whether the table's keys take each value; then
    // each value's rank among those they take.
    std::uint8_t rank[kKeyBytes][256];
    std::uint8_t below[kKeyBytes];  // the bits of the packed key after the byte's
    std::uint8_t dropped;           // the packed key's bits beyond the kept ones
};

unsigned key_byte(std::uint64_t key, unsigned b) { return (key >> (8 * (kKeyBytes - 1 - b))) & 0xFF; }

// The key from the `seen` bytes of a path that the table holds at `path`:
// from byte `from` on, up to its NUL.
std::uint64_t sort_key(const char* path, std::size_t from, std::size_t seen) {
    std::uint64_t key = 0;
    bool ended = false;
    for (std::size_t i = from; i < from + kKeyBytes; ++i) {
        unsigned char c = i < seen ? static_cast<unsigned char>(path[i]) : 0;
        ended = ended || c == 0;
        key = (key << 8) | (ended ? 0 : dos_fold(c));
    }
    return key;
}

// Puts each record's key, from byte `from` on, in its entry and notes the
// values of the key bytes, in one pass over the table that reads no more
// of each path than the bytes before its key and the key's. Returns how
// many of the first `from` bytes of path 0 every path begins with, folded:
// where that is fewer, some paths part before the keys, or end, and the
// keys do not order them.
std::size_t fill_keys(const dos_huge& table, std::uint16_t count, std::size_t from, std::uint64_t* entries,
                      key_values& values) {
    const std::size_t seen = std::min(from + kKeyBytes, sizeof dir_t::path);
    path_copy first_copy, copy;
    std::string_view first = dir_path(table, 0, first_copy);
    unsigned char first_folded[sizeof dir_t::path];  // of its first `from` bytes, which are no NUL
    for (std::size_t j = 0; j < from; ++j) first_folded[j] = dos_fold(static_cast<unsigned char>(first[j]));
    std::size_t shared = from;
    std::memset(values.rank, 0, sizeof values.rank);
    for (std::uint16_t i = 0; i < count; ++i) {
        if (i + kPathsAhead < count) dos_huge_prefetch(table, dir_offset(i + kPathsAhead) + kPathOffset, seen);
        const char* path = dos_huge_view(table, dir_offset(i) + kPathOffset, seen, copy.bytes);
        std::size_t j = 0;
        while (j < shared && dos_fold(static_cast<unsigned char>(path[j])) == first_folded[j]) ++j;
        shared = j;
        std::uint64_t key = sort_key(path, from, seen);
        for (unsigned b = 0; b < kKeyBytes; ++b) values.rank[b][key_byte(key, b)] = 1;
        entries[i] = key;
    }
    return shared;
}

// Ranks the values that key byte `b` takes; returns the bits it keeps in
// a packed key.
unsigned rank_values(key_values& values, unsigned b) {
    unsigned n = 0, bits = 0;
    for (std::uint8_t& v : values.rank[b]) n += std::exchange(v, static_cast<std::uint8_t>(n));
    while ((1u << bits) < n) ++bits;
    return bits;
}

// Ranks each key byte's values and places them in the packed key, whose
// most significant kKeptBits are kept. Returns how many are.
unsigned rank_key_bytes(key_values& values) {
    unsigned bits[kKeyBytes], total = 0;
    for (unsigned b = 0; b < kKeyBytes; ++b) total += bits[b] = rank_values(values, b);
    values.dropped = static_cast<std::uint8_t>(total > kKeptBits ? total - kKeptBits : 0);
    for (unsigned b = 0, below = total; b < kKeyBytes; ++b) values.below[b] = static_cast<std::uint8_t>(below -= bits[b]);
    return total - values.dropped;
}

// The entries are sorted a digit of the kept bits at a time, from the
// least significant, each pass keeping the order of the one before: a few
// passes over the index in place of a comparison sort's n log n compares.
// A digit takes about a sixteenth as many counts as there are entries.
unsigned digit_bits(std::uint16_t count) {
    unsigned d = 6;
    while (d < 12 && (1u << (d + 4)) < count) ++d;
    return d;
}

unsigned passes_for(unsigned kept, unsigned digit) { return (kept + digit - 1) / digit; }

// Makes each entry, holding its key, into the sorted entry, and counts the
// digits of every pass over `kept` bits: `digits` holds 1 << digit counts a
// pass.
void pack_entries(std::uint64_t* entries, std::uint16_t count, const key_values& values, unsigned kept,
                  unsigned digit, std::uint32_t* digits) {
    const unsigned passes = passes_for(kept, digit);
    const std::uint64_t mask = (std::uint64_t{1} << digit) - 1;
    // Held here: for all the compiler knows, each entry stored could change
    // a byte of `values`, which it would read again.
    unsigned below[kKeyBytes];
    for (unsigned b = 0; b < kKeyBytes; ++b) below[b] = values.below[b];
    const unsigned dropped = values.dropped;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint64_t packed = 0;
        for (unsigned b = 0; b < kKeyBytes; ++b)
            packed |= std::uint64_t{values.rank[b][key_byte(entries[i], b)]} << below[b];
        std::uint64_t entry = ((packed >> dropped) << kPlaceBits) | i;
        for (unsigned p = 0; p < passes; ++p) ++digits[(p << digit) + ((entry >> (kPlaceBits + p * digit)) & mask)];
        entries[i] = entry;
    }
}

// Sorts the entries by their kept bits, `kept` of them. `spare` holds as
// many entries; returns the one of the two that holds the result.
std::uint64_t* order_by_digits(std::uint64_t* order, std::uint64_t* spare, std::uint16_t count, unsigned kept,
                               unsigned digit, std::uint32_t* digits) {
    const std::uint64_t mask = (std::uint64_t{1} << digit) - 1;
    for (unsigned p = 0, passes = passes_for(kept, digit); p < passes; ++p) {
        std::uint32_t* at = digits + (p << digit);
        if (std::find(at, at + mask + 1, count) != at + mask + 1) continue;  // every entry has this digit: no move
        std::uint32_t sum = 0;
        for (std::uint32_t n = 0; n <= mask; ++n) sum += std::exchange(at[n], sum);
        const unsigned shift = kPlaceBits + p * digit;
        for (std::uint16_t i = 0; i < count; ++i) spare[at[(order[i] >> shift) & mask]++] = order[i];
        std::swap(order, spare);
    }
    return order;
}

// Sorts through an index of keys into `order`: the records do not move.
// False when the index cannot be had.
bool sort_by_keys(const dos_huge& table, std::uint16_t count, std::uint16_t* order) {
    const unsigned digit = digit_bits(count);
    const std::size_t digit_counts = std::size_t{passes_for(kKeptBits, digit)} << digit;
    // What is learnt of the keys, the digits' counts, then the index and as
    // many entries again for the sort.
    char* block = static_cast<char*>(dos_calloc(1, sizeof(key_values) + digit_counts * sizeof(std::uint32_t) +
                                                       2 * std::size_t{count} * sizeof(std::uint64_t)));
    if (!block) return false;
    key_values& values = *reinterpret_cast<key_values*>(block);
    std::uint32_t* digits = reinterpret_cast<std::uint32_t*>(block + sizeof(key_values));
    std::uint64_t* entries = reinterpret_cast<std::uint64_t*>(digits + digit_counts);
    // The guess at the part that every path shares is seldom too long; then
    // a second pass keys the paths from where they part.
    std::size_t from = shared_guess(table, count);
    std::size_t shared = fill_keys(table, count, from, entries, values);
    if (shared < from) fill_keys(table, count, shared, entries, values);
    const unsigned kept = rank_key_bytes(values);
    pack_entries(entries, count, values, kept, digit, digits);
    std::uint64_t* sorted = order_by_digits(entries, entries + count, count, kept, digit, digits);
    // Records whose kept bits are equal go in the order of their whole
    // paths, and equal paths in table order, however many there are.
    auto place = [](std::uint64_t e) { return static_cast<std::uint16_t>(e & 0xFFFF); };
    auto by_path = [&table, place](std::uint64_t x, std::uint64_t y) {
        int paths = order_of(table, place(x), place(y));
        return paths != 0 ? paths < 0 : place(x) < place(y);
    };
    for (std::uint64_t *run = sorted, *end = sorted + count, *next; run != end; run = next) {
        next = std::find_if(run + 1, end, [run](std::uint64_t e) { return e >> kPlaceBits != *run >> kPlaceBits; });
        if (next - run > 1) std::sort(run, next, by_path);
    }
    for (std::uint16_t i = 0; i < count; ++i) order[i] = place(sorted[i]);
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
        if (list_rank(held_path, dir_path(table, child, copy)) >= 0) break;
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

void free_order(list_order& order) {
    dos_free(order.at);
    order = {};
}

list_order sort_by_path(dos_huge& table, std::uint16_t count) {
    if (count < 2) return {};
    list_order order{static_cast<std::uint16_t*>(dos_calloc(count, sizeof(std::uint16_t)))};
    if (order.at && sort_by_keys(table, count, order.at)) return order;
    free_order(order);
    sort_records(table, count);
    return {};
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
    dos_print_shown("Left out of the list: %s... (its path holds a line break)\n", {stored.substr(0, shown)});
    return true;
}

}  // namespace

// A plain loop: find_first_of would ask memchr for each byte of the path.
bool breaks_line(std::string_view path) {
    for (char c : path)
        if (c == '\r' || c == '\n') return true;
    return false;
}

void write_request_list(dos_stream* out, const dos_huge& table, const list_order& order, std::uint16_t count) {
    write_header(out);
    for (std::size_t i = 0; i < count; ++i) {
        path_copy copy;
        std::string_view stored = path_ahead(table, order, i, count, copy);
        if (!left_out(stored)) write_line(out, stored, "\r\n");
    }
}

bool write_host_request_list(dos_stream* out, const dos_huge& table, const list_order& order, std::uint16_t count,
                             const dos_drive_map& drives) {
    write_header(out);
    for (std::size_t i = 0; i < count; ++i) {
        path_copy copy;
        std::string_view stored = dir_path(table, listed_record(order, i), copy);
        if (left_out(stored)) continue;
        if (!stored.empty() && !dos_stored_here(stored, drives)) {  // an empty line grants nothing
            dos_print_shown("Left out of the list: %s (not on this machine)\n", {stored});
            continue;
        }
        dos_place place = dos_find_stored(stored, drives);
        if (place.where == dos_where::no_memory) return false;
        write_line(out, place.host, dos_host_line_end);
    }
    return true;
}
