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

// The records as the program holds its table.
dos_huge table_of(std::vector<dir_t>& records) { return {reinterpret_cast<char*>(records.data())}; }

// Sorts the records as the program does and returns copies of them in the
// order that the lists go through.
std::vector<dir_t> sort_table(std::vector<dir_t>& records) {
    dos_huge table = table_of(records);
    list_order order = sort_dirs(table, static_cast<std::uint16_t>(records.size()));
    std::vector<dir_t> listed;
    for (std::size_t i = 0; i < records.size(); ++i) listed.push_back(records[listed_record(order, i)]);
    free_order(order);
    return listed;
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

std::vector<std::string> paths_of(const std::vector<dir_t>& t) {
    std::vector<std::string> out;
    for (const dir_t& d : t) out.emplace_back(dir_path(d));
    return out;
}

TEST(SortDirs, OrdersTheExampleAndLeavesEachRecordWholeInItsSlot) {
    const std::vector<std::string> sorted = {"..\\FILES\\", "D:\\FILES\\", "D:\\UP2\\", "D:\\UPLOAD\\",
                                             "D:\\UP\\",    "D:\\UP\\NEW\\", "D:\\UP_NEW\\"};
    std::vector<std::size_t> from = {4, 6, 0, 3, 5, 1, 2};  // a shuffle
    std::vector<dir_t> table;
    for (std::size_t i : from) table.push_back(record(sorted[i], static_cast<std::uint16_t>(i)));
    const std::vector<dir_t> before = table;
    const std::vector<dir_t> listed = sort_table(table);
    EXPECT_EQ(paths_of(listed), sorted);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        dir_t want = record(sorted[i], static_cast<std::uint16_t>(i));
        EXPECT_EQ(std::memcmp(&listed[i], &want, sizeof want), 0) << i;
        EXPECT_EQ(std::memcmp(&table[i], &before[i], sizeof want), 0) << i;
    }
}

TEST(SortDirs, OrdersPathsThatPartBeforeWhatTheFirstMiddleAndLastShare) {
    // The part that every path shares is guessed from three of them.
    std::vector<dir_t> table = {record("D:\\FILES\\AREA\\1"), record("C:\\X"), record("D:\\FILES\\AREA\\2"),
                                record("D:\\FILES\\B"), record("d:\\files\\area\\0")};
    EXPECT_EQ(paths_of(sort_table(table)), (std::vector<std::string>{"C:\\X", "d:\\files\\area\\0", "D:\\FILES\\AREA\\1",
                                                                     "D:\\FILES\\AREA\\2", "D:\\FILES\\B"}));
}

TEST(SortDirs, BytesAfterAPathsNulTakeNoPartInTheOrder) {
    // The BBS may leave old bytes behind a shorter path.
    std::vector<dir_t> table = {record("X:\\AB", 0), record("X:\\AB", 1), record("X:\\AB\\", 2), record("X:\\A", 3)};
    std::memset(table[0].path + 6, 'z', sizeof table[0].path - 6);
    std::memset(table[3].path + 5, '\xFF', sizeof table[3].path - 5);
    std::vector<std::uint16_t> libs;
    for (const dir_t& d : sort_table(table)) libs.push_back(static_cast<std::uint16_t>(d.lib));  // a copy: packed
    EXPECT_EQ(libs, (std::vector<std::uint16_t>{3, 0, 1, 2}));
}

TEST(SortDirs, LargeTablesWithSharedPrefixesAndTiesAreOrderedAndLoseNothing) {
    // Long common prefixes, with and without a part that every path shares
    // (in either case), paths that end where that part ends, case variants
    // that tie, and bytes above 127.
    const std::vector<std::vector<std::string>> stem_sets = {
        {"D:\\FILES\\", "d:\\files\\", "D:\\FILES\\AREA\\", "E:\\", ""},
        {"D:\\FILES\\", "d:\\files\\", "D:\\Files\\AREA\\"},
        {std::string(60, 'x'), std::string(60, 'X')},
    };
    std::mt19937 rng(7);
    for (const auto& stems : stem_sets) {
        std::vector<dir_t> table;
        for (int i = 0; i < 5000; ++i) {
            std::string p = stems[rng() % stems.size()];
            for (unsigned n = rng() % 4; n > 0; --n) p += "aZ_\\9\xE9`{@[z\x7F"[rng() % 12];
            table.push_back(record(p, static_cast<std::uint16_t>(i)));
        }
        std::vector<dir_t> before = table;
        const std::vector<dir_t> listed = sort_table(table);
        for (std::size_t i = 1; i < listed.size(); ++i) {
            ASSERT_LE(sortpath_cmp(listed[i - 1], listed[i]), 0) << i;
            // Case variants go in the order of their bytes, whichever way
            // the table was sorted; equal paths keep their table order.
            if (sortpath_cmp(listed[i - 1], listed[i]) == 0) {
                std::string_view a = dir_path(listed[i - 1]), b = dir_path(listed[i]);
                ASSERT_LE(a.compare(b), 0) << i;
                if (a == b) {
                    ASSERT_LT(int{listed[i - 1].lib}, int{listed[i].lib}) << i;
                }
            }
        }
        // Every record is still there, whole: lib numbers are unique.
        std::vector<bool> seen(listed.size());
        for (const dir_t& d : listed) {
            ASSERT_FALSE(seen[d.lib]);
            seen[d.lib] = true;
            EXPECT_EQ(std::memcmp(&d, &before[d.lib], sizeof d), 0);
        }
    }
}

TEST(SortDirs, NoneOrOneRecordIsLeftAsItIs) {
    std::vector<dir_t> none;
    EXPECT_TRUE(sort_table(none).empty());
    std::vector<dir_t> one = {record("Z:\\")};
    dir_t copy = one[0];
    std::vector<dir_t> listed = sort_table(one);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(std::memcmp(&listed[0], &copy, sizeof copy), 0);
    EXPECT_EQ(std::memcmp(&one[0], &copy, sizeof copy), 0);
}

// Writes the list through a stream to a file, in `order`, and returns the
// file's bytes.
std::string written(std::vector<dir_t> table, list_order order = {}) {
    temp_dir t;
    std::string path = t / "list";
    int h = dos_open(path.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TRUNC | DOS_BINARY, DOS_DENYALL);
    dos_stream* out = dos_fdopen(h, "wb");
    dos_setvbuf(out, 2048);
    write_request_list(out, table_of(table), order, static_cast<std::uint16_t>(table.size()));
    EXPECT_EQ(dos_fclose(out), 0);
    return t.get("list");
}

TEST(WriteRequestList, HeaderEndsInLfAndDirectoryLinesInCrLf) {
    EXPECT_EQ(written({}), expected::list_header);
    std::string one = written({record("D:\\FILES\\")});
    EXPECT_EQ(one, expected::list_header + "D:\\FILES\\\r\n");
    EXPECT_EQ(one.substr(one.size() - 17), "v2.0\n\nD:\\FILES\\\r\n");
    // Every line before the empty one is a comment for the mailer.
    for (std::size_t at = 0; one.compare(at, 1, "\n") != 0; at = one.find('\n', at) + 1)
        EXPECT_EQ(one.substr(at, 2), "; ") << at;
}

TEST(WriteRequestList, PathsAreWrittenByteForByteInTableOrder) {
    std::vector<dir_t> t = {record("z:\\Last\\"), record(""), record("100%\\%s%n\\"), record("C:\\\x80\xF9\xFF\\"),
                            record(std::string(64, 'W'))};
    std::memset(t[4].upload_sem, 'U', sizeof t[4].upload_sem);
    EXPECT_EQ(written(t), expected::list_header + "z:\\Last\\\r\n\r\n100%\\%s%n\\\r\nC:\\\x80\xF9\xFF\\\r\n" +
                              std::string(64, 'W') + "\r\n");
}

TEST(WriteRequestList, PathsAreWrittenInTheOrderGiven) {
    std::uint16_t order[] = {2, 0, 3, 1};
    std::vector<dir_t> t = {record("B:\\"), record("D:\\"), record("A:\\"), record("C:\\")};
    EXPECT_EQ(written(t, {order}), expected::list_header + "A:\\\r\nB:\\\r\nC:\\\r\nD:\\\r\n");
}

TEST(WriteRequestList, ListLongerThanTheBufferIsWrittenWhole) {
    std::vector<dir_t> t;
    std::string want = expected::list_header;
    for (int i = 0; i < 400; ++i) {
        std::string p = "E:\\" + std::string(static_cast<std::size_t>(i % 57), 'a') + std::to_string(i);
        t.push_back(record(p));
        want += p + "\r\n";
    }
    EXPECT_EQ(written(t), want);
}

}  // namespace
