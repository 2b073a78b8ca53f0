// The path order and the list file's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "app/request_list.h"
#include "cnf_writer.h"
#include "dos/file.h"
#include "dos/stream.h"
#include "expected.h"
#include "run_helpers.h"

namespace {

dir_t record(std::string_view path, std::uint16_t lib = 0) {
    std::string bytes = cnf::dir_record(path, lib);
    dir_t d;
    std::memcpy(&d, bytes.data(), sizeof d);
    return d;
}

int sign(int v) { return (v > 0) - (v < 0); }

// A slot of the table: the path field as the BBS stores it, NUL-padded.
path_copy slot(std::string_view path) {
    path_copy c{};
    std::memcpy(c.bytes, path.data(), std::min(path.size(), sizeof c.bytes));
    return c;
}

using table_t = std::vector<path_copy>;

dos_huge table_of(table_t& slots) { return {reinterpret_cast<char*>(slots.data())}; }

std::string field(const path_copy& c) { return {c.bytes, sizeof c.bytes}; }

// Sorts the table as the program does and returns the slots in the order
// that the lists go through.
std::vector<std::size_t> sort_table(table_t& slots) {
    dos_huge table = table_of(slots);
    list_order order = sort_dirs(table, static_cast<std::uint16_t>(slots.size()));
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < slots.size(); ++i) listed.push_back(listed_record(order, i));
    free_order(order);
    return listed;
}

std::vector<std::string> sorted_paths(table_t slots) {
    std::vector<std::string> out;
    for (std::size_t i : sort_table(slots)) out.emplace_back(dir_path(slots[i]));
    return out;
}

TEST(SortpathCmp, FoldsTowardsUpperCaseAndComparesUnsigned) {
    struct row {
        std::string a, b;
        int order;
    };
    const row rows[] = {
        {"", "", 0},
        {"", "A", -1},
        {"abc", "ABC", 0},
        {"D:\\UP", "D:\\UP\\", -1},    // leading part first
        {"D:\\UP2", "D:\\UP\\", -1},   // '2' (50) below '\' (92)
        {"D:\\UPL", "D:\\UP\\", -1},   // 'L' (76) below '\'
        {"D:\\upl", "D:\\UP\\", -1},   // folded 'l' is 'L'
        {"D:\\UP_", "D:\\UP\\", 1},    // '_' (95) above '\'
        {"[", "z", 1},                 // 91..96 after every letter of either case
        {"`", "Z", 1},
        {"{", "_", 1},
        {"\x80", "{", 1},              // bytes above 127 unsigned, after ASCII
        {"\xE9", "\xC9", 1},           // and never folded
        {"..\\FILES\\", "D:\\FILES\\", -1},
        {"a", "B", -1},
        {"b", "A", 1},
    };
    for (const row& r : rows) {
        EXPECT_EQ(sign(sortpath_cmp(record(r.a), record(r.b))), r.order) << r.a << " vs " << r.b;
        EXPECT_EQ(sign(sortpath_cmp(record(r.b), record(r.a))), -r.order) << r.b << " vs " << r.a;
    }
}

TEST(SortpathCmp, PathWithoutNulIsComparedInItsSixtyFourBytesOnly) {
    dir_t a = record(std::string(64, 'A')), b = record(std::string(64, 'a'));
    std::memset(a.upload_sem, '1', sizeof a.upload_sem);
    std::memset(b.upload_sem, '2', sizeof b.upload_sem);
    EXPECT_EQ(sortpath_cmp(a, b), 0);
    EXPECT_LT(sortpath_cmp(record(std::string(63, 'A')), a), 0);
}

TEST(SortDirs, OrdersTheExampleAndLeavesEachPathInItsSlot) {
    const std::vector<std::string> sorted = {"..\\FILES\\", "D:\\FILES\\", "D:\\UP2\\", "D:\\UPLOAD\\",
                                             "D:\\UP\\",    "D:\\UP\\NEW\\", "D:\\UP_NEW\\"};
    std::vector<std::size_t> from = {4, 6, 0, 3, 5, 1, 2};  // a shuffle
    table_t table;
    for (std::size_t i : from) table.push_back(slot(sorted[i]));
    const table_t before = table;
    std::vector<std::string> listed;
    for (std::size_t i : sort_table(table)) listed.emplace_back(dir_path(table[i]));
    EXPECT_EQ(listed, sorted);
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(field(table[i]), field(before[i])) << i;
}

TEST(SortDirs, OrdersPathsThatPartBeforeWhatMostOfThemShare) {
    table_t table = {slot("D:\\FILES\\AREA\\1"), slot("C:\\X"), slot("D:\\FILES\\AREA\\2"), slot("D:\\FILES\\B"),
                     slot("d:\\files\\area\\0")};
    EXPECT_EQ(sorted_paths(table), (std::vector<std::string>{"C:\\X", "d:\\files\\area\\0", "D:\\FILES\\AREA\\1",
                                                             "D:\\FILES\\AREA\\2", "D:\\FILES\\B"}));
}

TEST(SortDirs, BytesAfterAPathsNulTakeNoPartInTheOrder) {
    // The BBS may leave old bytes behind a shorter path.
    table_t table = {slot("X:\\AB"), slot("X:\\AB"), slot("X:\\AB\\"), slot("X:\\A")};
    std::memset(table[0].bytes + 6, 'z', sizeof table[0].bytes - 6);
    std::memset(table[3].bytes + 5, '\xFF', sizeof table[3].bytes - 5);
    EXPECT_EQ(sort_table(table), (std::vector<std::size_t>{3, 0, 1, 2}));
}

// Tables of the shapes a BBS has: paths that part early, paths of a few
// drives with long parts that many share, paths that agree in their first
// 40 bytes; each with case variants that tie, bytes above 127, paths that
// end where others go on, and old bytes behind a NUL.
table_t random_table(int shape, std::size_t count, std::mt19937& rng) {
    const char letters[] = "aZ_\\9\xE9`{@[z\x7F";
    auto any = [&rng](const char* from, std::size_t n) { return from[rng() % n]; };
    table_t table;
    for (std::size_t i = 0; i < count; ++i) {
        std::string p;
        if (shape == 0) {
            p = "D:\\";
        } else if (shape == 1) {
            p = std::string(1, any("CDEd", 4)) + ":\\" +
                (rng() % 2 ? "CDROM\\GAMES\\G000" + std::to_string(rng() % 40) + ".CDR\\" : "SBBS\\FILES\\");
        } else if (shape == 2) {
            p = std::string(40, 'S');
            if (rng() % 3 == 0) p[rng() % 40] = 's';
        } else {
            // Long common prefixes, with and without a part that every path
            // shares (in either case), and paths that end where it ends.
            static const std::vector<std::vector<std::string>> stem_sets = {
                {"D:\\FILES\\", "d:\\files\\", "D:\\FILES\\AREA\\", "E:\\", ""},
                {"D:\\FILES\\", "d:\\files\\", "D:\\Files\\AREA\\"},
                {std::string(60, 'x'), std::string(60, 'X')},
            };
            const std::vector<std::string>& stems = stem_sets[static_cast<std::size_t>(shape - 3)];
            p = stems[rng() % stems.size()];
        }
        for (unsigned n = rng() % 8; n > 0; --n) p += any(letters, sizeof letters - 1);
        path_copy c = slot(p);
        if (p.size() < 60 && rng() % 4 == 0) c.bytes[p.size() + 1] = any(letters, sizeof letters - 1);
        table.push_back(c);
    }
    return table;
}

TEST(SortDirs, EveryShapeOfTableIsSortedAsAPlainSortOfItsPathsWould) {
    // The plain model: a stable sort of the slots by sortpath_cmp, ties by
    // their bytes.
    std::mt19937 rng(29);
    for (int shape = 0; shape < 6; ++shape)
        for (std::size_t count : {2u, 31u, 33u, 700u, 20000u}) {
            SCOPED_TRACE(testing::Message() << "shape " << shape << ", " << count << " paths");
            table_t table = random_table(shape, count, rng);
            const table_t before = table;
            std::vector<std::size_t> want(count);
            for (std::size_t i = 0; i < count; ++i) want[i] = i;
            std::stable_sort(want.begin(), want.end(), [&table](std::size_t x, std::size_t y) {
                std::string_view a = dir_path(table[x]), b = dir_path(table[y]);
                int folded = path_order(a, b);
                return folded != 0 ? folded < 0 : a < b;
            });
            ASSERT_EQ(sort_table(table), want);
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(field(table[i]), field(before[i])) << i;
        }
}

TEST(SortDirs, AGroupOfPathsEqualInAllSixtyFourBytesGoesByItsBytesThenTableOrder) {
    // More than a small group, alike to the last byte, which has no NUL:
    // the radix sort goes past all 64 bytes, and there is nothing beyond.
    table_t table;
    std::vector<std::size_t> lower, upper;
    for (std::size_t i = 0; i < 40; ++i) {
        table.push_back(slot(std::string(63, 'Q') + (i % 3 ? 'Z' : 'z')));
        (i % 3 ? upper : lower).push_back(i);
    }
    upper.insert(upper.end(), lower.begin(), lower.end());  // 'Z' before 'z'
    EXPECT_EQ(sort_table(table), upper);
}

TEST(SortDirs, NoneOrOneRecordIsLeftAsItIs) {
    table_t none;
    EXPECT_TRUE(sort_table(none).empty());
    table_t one = {slot("Z:\\")};
    EXPECT_EQ(sort_table(one), (std::vector<std::size_t>{0}));
}

// Writes the list through a stream with a buffer of `buffer` bytes (0:
// none) to a file, in `order`, and returns the file's bytes.
std::string written(table_t table, list_order order = {}, std::size_t buffer = 2048) {
    temp_dir t;
    std::string path = t / "list";
    int h = dos_open(path.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TRUNC | DOS_BINARY, DOS_DENYALL);
    dos_stream* out = dos_fdopen(h, "wb");
    if (buffer) {
        EXPECT_EQ(dos_setvbuf(out, buffer), 0);
    }
    write_list_header(out, false);
    write_request_list(out, table_of(table), order, static_cast<std::uint16_t>(table.size()));
    EXPECT_EQ(dos_fclose(out), 0);
    return t.get("list");
}

// A path breaks its line with a CR or an LF at any place of any length,
// and with no other byte, those next to them in value included.
TEST(BreaksLine, ACrOrLfAnywhereAndNoOtherByte) {
    for (std::size_t size = 1; size <= kPathBytes; ++size)
        for (std::size_t at = 0; at < size; ++at) {
            std::string path(size, 'A');
            for (char b : {'\r', '\n'}) {
                path[at] = b;
                EXPECT_TRUE(breaks_line(path)) << size << " " << at;
            }
            for (char b : {'\x09', '\x0B', '\x0C', '\x0E', '\x01', '\x8A', '\x8D', '\xFF'}) {
                path[at] = b;
                EXPECT_FALSE(breaks_line(path)) << size << " " << at << " " << int(b);
            }
        }
    std::string others;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n') others += static_cast<char>(b);
    EXPECT_FALSE(breaks_line(others));
    EXPECT_FALSE(breaks_line(""));
}

TEST(WriteRequestList, HeaderEndsInLfAndDirectoryLinesInCrLf) {
    EXPECT_EQ(written({}), expected::list_header);
    std::string one = written({slot("D:\\FILES\\")});
    EXPECT_EQ(one, expected::list_header + "D:\\FILES\\\r\n");
    EXPECT_EQ(one.substr(one.size() - 17), "v2.0\n\nD:\\FILES\\\r\n");
    // Every line before the empty one is a comment for the mailer.
    for (std::size_t at = 0; one.compare(at, 1, "\n") != 0; at = one.find('\n', at) + 1)
        EXPECT_EQ(one.substr(at, 2), "; ") << at;
}

// A path ends at its slot's first NUL, or fills all 64 bytes; a CR or LF
// before that end leaves it out, one after it (old bytes) does not.
TEST(WriteRequestList, EachPathEndsAtItsNulAndIsLeftOutForABreakBeforeIt) {
    table_t t;
    std::string want = expected::list_header;
    for (std::size_t end = 0; end <= kPathBytes; ++end)
        for (std::size_t at = 0; at <= kPathBytes; ++at)
            for (char b : {'\r', '\n', '\x8D'}) {
                path_copy c;
                for (std::size_t i = 0; i < kPathBytes; ++i) c.bytes[i] = static_cast<char>('A' + i % 26);
                if (at < kPathBytes) c.bytes[at] = b;
                if (end < kPathBytes) c.bytes[end] = '\0';
                t.push_back(c);
                const std::string path(c.bytes, end);
                if (b == '\x8D' || at >= end) want += path + "\r\n";
            }
    std::string got = written(t);
    EXPECT_EQ(got, want);
}

TEST(WriteRequestList, PathsAreWrittenByteForByteInTableOrder) {
    table_t t = {slot("z:\\Last\\"), slot(""), slot("100%\\%s%n\\"), slot("C:\\\x80\xF9\xFF\\"),
                 slot(std::string(64, 'W')), slot("E:\\")};  // a path without a NUL, and the slot after it
    EXPECT_EQ(written(t), expected::list_header + "z:\\Last\\\r\n\r\n100%\\%s%n\\\r\nC:\\\x80\xF9\xFF\\\r\n" +
                              std::string(64, 'W') + "\r\nE:\\\r\n");
}

TEST(WriteRequestList, PathsAreWrittenInTheOrderGiven) {
    std::uint16_t order[] = {2, 0, 3, 1};
    table_t t = {slot("B:\\"), slot("D:\\"), slot("A:\\"), slot("C:\\")};
    EXPECT_EQ(written(t, {order}), expected::list_header + "A:\\\r\nB:\\\r\nC:\\\r\nD:\\\r\n");
}

TEST(WriteRequestList, ListLongerThanTheBufferIsWrittenWhole) {
    table_t t;
    std::string want = expected::list_header;
    for (int i = 0; i < 400; ++i) {
        std::string p = "E:\\" + std::string(static_cast<std::size_t>(i % 57), 'a') + std::to_string(i);
        t.push_back(slot(p));
        want += p + "\r\n";
    }
    EXPECT_EQ(written(t), want);
    // Lines made in the buffer or, where it cannot take them, written at
    // once: a buffer of about a line, one smaller than a line, none.
    for (std::size_t buffer : {70u, 66u, 16u, 0u}) EXPECT_EQ(written(t, {}, buffer), want) << buffer;
}

}  // namespace
