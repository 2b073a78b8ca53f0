// Reading FILE.CNF: offsets, counts, the table, short and odd files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/file_cnf.h"
#include "cnf_writer.h"
#include "dos/file.h"
#include "dos/memory.h"
#include "run_helpers.h"

namespace {

struct loaded {
    std::array<std::uint16_t, 10> counts{};
    std::vector<std::string> paths;  // the table: the path field of each record
};

// Writes `image` as a file and runs the reader on it.
loaded read_image(const std::string& image) {
    temp_dir t;
    std::string path = t.put("FILE.CNF", image);
    int h = dos_open(path.c_str(), DOS_RDONLY | DOS_BINARY, DOS_DENYNONE);
    EXPECT_GE(h, 0);
    dos_seek(h, 77, DOS_SEEK_SET);  // the position on entry does not matter
    dos_huge table = read_file_cnf(h, path.c_str()).paths;
    dos_close(h);
    loaded l;
    l.counts = {total_fextrs, total_fcomps, total_fviews, total_ftests, total_dlevents,
                total_prots, altpaths,     total_libs,   total_dirs,  total_txtsecs};
    EXPECT_EQ(dos_huge_holds(table), total_dirs != 0);
    for (std::size_t i = 0; i < total_dirs; ++i) l.paths.emplace_back(table.at + path_offset(i), kPathBytes);
    dos_huge_free(table);
    return l;
}

// The path field of a record as the BBS stores it.
std::string path_field(const std::string& record) { return record.substr(offsetof(dir_t, path), kPathBytes); }

cnf::layout worked_example() {
    cnf::layout l;
    l.counts = {3, 2, 4, 1, 0, 5, 0, 2, 7, 4};
    for (int i = 0; i < 7; ++i) l.dirs.push_back(cnf::dir_record("X:\\DIR" + std::to_string(i) + "\\", static_cast<std::uint16_t>(i)));
    return l;
}

TEST(FileCnf, EachFieldOfARecordIsWhereTheBbsStoresItAndTheTableKeepsItsPath) {
    // The writer puts each field at its offset in the BBS's layout.
    cnf::layout l;
    l.dirs = {cnf::dir_record("D:\\FILES\\", 7, "Uploads")};
    const std::string image = cnf::build(l);
    loaded got = read_image(image);
    ASSERT_EQ(got.paths.size(), 1u);
    EXPECT_EQ(got.paths[0], path_field(l.dirs[0]));
    dir_t d;
    std::memcpy(&d, image.data() + cnf::count_offset(l.counts, 8) + 2, sizeof d);
    // "+": a copy of each packed integer, which may lie unaligned.
    EXPECT_EQ(+d.lib, 7);
    EXPECT_STREQ(d.lname, "Uploads");
    EXPECT_STREQ(d.sname, "Uploads");
    EXPECT_STREQ(d.code, "DIR7");
    EXPECT_STREQ(d.data_dir, "C:\\SBBS\\DATA\\DIRS\\");
    EXPECT_STREQ(d.ar, "LEVEL 10");
    EXPECT_EQ(dir_path(d), "D:\\FILES\\");
    EXPECT_STREQ(d.upload_sem, "C:\\SBBS\\UPLOAD.SEM");
    EXPECT_EQ(+d.maxfiles, 500);
    EXPECT_STREQ(d.exts, "ZIP ARJ LZH");
    EXPECT_EQ(+d.misc, 0x0Fu);
    EXPECT_EQ(+d.seqdev, 'A');
    EXPECT_EQ(+d.maxage, 365);
    EXPECT_EQ(+d.up_pct, 100);
    EXPECT_EQ(+d.dn_pct, 10);
    for (std::uint8_t b : d.unused) EXPECT_EQ(b, 0xEE);
}

TEST(FileCnf, WorkedExampleOffsets) {
    cnf::layout l = worked_example();
    EXPECT_EQ(cnf::count_offset(l.counts, 1), 529u);
    EXPECT_EQ(cnf::count_offset(l.counts, 3), 1283u);
    EXPECT_EQ(cnf::count_offset(l.counts, 8), 4207u);
    EXPECT_EQ(cnf::count_offset(l.counts, 9), 8262u);
    std::string image = cnf::build(l);
    ASSERT_EQ(image.size(), 8692u);  // the last byte the layout covers is 8691
    EXPECT_EQ(image.substr(4515, 7), "X:\\DIR0");

    loaded got = read_image(image);
    EXPECT_EQ(got.counts, l.counts);
    ASSERT_EQ(got.paths.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(got.paths[i], path_field(l.dirs[i])) << i;
}

TEST(FileCnf, HeadTrailerAndTextSectionRecordsMakeNoDifference) {
    cnf::layout l = worked_example();
    loaded plain = read_image(cnf::build(l));
    l.head_fill = 0xFF;
    l.trailer = std::string(3000, '\x7F');
    EXPECT_EQ(read_image(cnf::build(l)).paths, plain.paths);
    std::string cut = cnf::build(worked_example());
    cut.resize(8262 + 2 + 50);  // text-section records cut short
    loaded got = read_image(cut);
    EXPECT_EQ(got.counts, plain.counts);
    EXPECT_EQ(got.paths, plain.paths);
}

TEST(FileCnf, FilesEndingAfterTheDirectorySectionKeepWhatWasRead) {
    // An end after the last record leaves the table whole. (An end before
    // it ends the run: see the end-to-end tests.)
    const std::string full = cnf::build(worked_example());
    struct row {
        std::size_t length;
        std::array<std::uint16_t, 10> counts;
    };
    const row rows[] = {
        {4209 + 579 * 7, {3, 2, 4, 1, 0, 5, 0, 2, 7, 0}},  // no text-section count
        {4209 + 579 * 7 + 1, {3, 2, 4, 1, 0, 5, 0, 2, 7, 4}},  // its low byte alone
        {8263, {3, 2, 4, 1, 0, 5, 0, 2, 7, 4}},
    };
    const cnf::layout l = worked_example();
    for (const row& r : rows) {
        SCOPED_TRACE(r.length);
        loaded got = read_image(full.substr(0, r.length));
        EXPECT_EQ(got.counts, r.counts);
        ASSERT_EQ(got.paths.size(), r.counts[8]);
        for (std::size_t i = 0; i < got.paths.size(); ++i) EXPECT_EQ(got.paths[i], path_field(l.dirs[i])) << "record " << i;
    }
}

TEST(FileCnf, ATableReadInManyPiecesKeepsEveryPathInItsSlot) {
    // The records are read some at a time through one buffer: 300 of them
    // take pieces, the last of them part full.
    cnf::layout l;
    for (int i = 0; i < 300; ++i) l.dirs.push_back(cnf::dir_record("E:\\AREA" + std::to_string(i) + "\\"));
    l.counts[8] = 300;
    loaded got = read_image(cnf::build(l));
    ASSERT_EQ(got.paths.size(), 300u);
    for (std::size_t i = 0; i < 300; ++i) EXPECT_EQ(got.paths[i], path_field(l.dirs[i])) << i;
}

TEST(FileCnf, PathIsTheTextBeforeItsFirstNul) {
    dir_t d;
    std::memset(&d, 0, sizeof d);
    EXPECT_EQ(dir_path(d), "");
    std::memcpy(d.path, "D:\\FILES\\\0junk", 14);
    EXPECT_EQ(dir_path(d), "D:\\FILES\\");
    std::memset(d.path, 'p', 63);
    d.path[63] = '\0';
    std::memset(d.upload_sem, 'u', sizeof d.upload_sem);
    EXPECT_EQ(dir_path(d), std::string(63, 'p'));
    d.path[63] = 'q';  // no NUL at all: all 64 bytes, and no further
    EXPECT_EQ(dir_path(d), std::string(63, 'p') + "q");
}

}  // namespace
