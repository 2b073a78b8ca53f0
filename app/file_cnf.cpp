#include "app/file_cnf.h"

#include <cstring>

#include "app/driver.h"
#include "dos/file.h"
#include "dos/memory.h"

std::uint16_t total_fextrs, total_fcomps, total_fviews, total_ftests, total_dlevents, total_prots, altpaths,
    total_libs, total_dirs, total_txtsecs;

namespace {

constexpr long long kHeadSize = 152;

// A count is 2 bytes, low first; bytes that could not be read stay 0.
std::uint16_t read_count(int file) {
    unsigned char b[2] = {0, 0};
    dos_read(file, b, 2);
    return static_cast<std::uint16_t>(b[0] + 256 * b[1]);
}

// A section that is only moved past: where its count goes, and the size
// of its records.
struct passed_section {
    std::uint16_t* count;
    long long record_size;
};

// Reads the section's count and moves past its records.
void pass_section(int file, const passed_section& section) {
    *section.count = read_count(file);
    dos_seek(file, *section.count * section.record_size, DOS_SEEK_CUR);
}

}  // namespace

std::string_view dir_path(const dir_t& dir) {
    const void* nul = std::memchr(dir.path, 0, sizeof dir.path);
    std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - dir.path) : sizeof dir.path;
    return {dir.path, len};
}

dir_t* read_file_cnf(int file) {
    // The sections moved past, in file order: those before the directories,
    // and the text sections after them.
    const passed_section before_dirs[] = {
        {&total_fextrs, 125}, {&total_fcomps, 125}, {&total_fviews, 125}, {&total_ftests, 166},
        {&total_dlevents, 166}, {&total_prots, 472}, {&altpaths, 80}, {&total_libs, 194},
    };
    const passed_section text_sections{&total_txtsecs, 107};
    dos_seek(file, kHeadSize, DOS_SEEK_SET);
    for (const passed_section& section : before_dirs) pass_section(file, section);

    total_dirs = read_count(file);
    dir_t* table = nullptr;
    if (total_dirs) {
        table = static_cast<dir_t*>(dos_calloc(total_dirs, sizeof(dir_t)));
        if (!table)
            error_exit("\nError allocating %lu bytes of memory\a\a\n",
                       static_cast<unsigned long>(std::uint32_t{total_dirs} * sizeof(dir_t)));
        // One read per record, straight into its slot; a short read leaves
        // the rest of the slot zero.
        for (std::size_t i = 0; i < total_dirs; ++i) dos_read(file, &table[i], sizeof(dir_t));
    }

    pass_section(file, text_sections);
    dos_close(file);
    return table;
}
