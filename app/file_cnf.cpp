#include "app/file_cnf.h"

#include <cstring>

#include "dos/file.h"
#include "dos/memory.h"
#include "dos/process.h"

std::uint16_t total_fextrs, total_fcomps, total_fviews, total_ftests, total_dlevents, total_prots, altpaths,
    total_libs, total_dirs, total_txtsecs;

namespace {

constexpr long long kHeadSize = 152;

// The open FILE.CNF as the walk goes through it.
struct walk {
    int file;
    const char* name;  // its full path, for the message
    bool forward;      // a pipe or a device, which cannot seek: its bytes are read and let go
    dos_huge table;    // once allocated: given back before an error exit
    dir_t* chunk;      // the buffer the records are read through, likewise
    // The file has ended: nothing more is read. The BBS may be writing it
    // anew, and bytes that it adds behind the end we met would be read out
    // of their place, a record of another section taken for a directory.
    bool ended;
};

// The host could not read or seek the file, or it ended inside the
// directory section: a table made of what was read could list a cut path,
// which grants its parent, so there is no list at all.
[[noreturn]] void fail_reading(walk& w) {
    dos_huge_free(w.table);
    dos_free(w.chunk);
    dos_error_exit("\nError reading %s\a\a\n", w.name);
}

// Reads `count` bytes, or as many as there are before the end: a pipe
// gives what it holds at the moment, so a read may take several.
std::size_t read_some(walk& w, void* buf, std::size_t count) {
    std::size_t have = 0;
    while (have < count && !w.ended) {
        long got = dos_read(w.file, static_cast<char*>(buf) + have, count - have);
        if (got < 0) fail_reading(w);
        if (got == 0) w.ended = true;
        have += static_cast<std::size_t>(got);
    }
    return have;
}

// Moves `distance` bytes forward. Beyond the end is no error: every read
// after it gets nothing.
void move_forward(walk& w, long long distance) {
    if (w.ended) return;
    if (!w.forward) {
        if (dos_seek(w.file, distance, DOS_SEEK_CUR) < 0) fail_reading(w);
        return;
    }
    char scrap[4096];
    while (distance > 0) {
        std::size_t ask = distance < static_cast<long long>(sizeof scrap) ? static_cast<std::size_t>(distance) : sizeof scrap;
        std::size_t got = read_some(w, scrap, ask);
        if (got == 0) return;
        distance -= static_cast<long long>(got);
    }
}

// A count is 2 bytes, low first; bytes that could not be read stay 0.
// Sets `got` to how many of them there were.
std::uint16_t read_count(walk& w, std::size_t& got) {
    unsigned char b[2] = {0, 0};
    got = read_some(w, b, 2);
    return static_cast<std::uint16_t>(b[0] + 256 * b[1]);
}

// A section that is only moved past: where its count goes, and the size
// of its records.
struct passed_section {
    std::uint16_t* count;
    long long record_size;
};

// Reads the section's count and moves past its records.
void pass_section(walk& w, const passed_section& section) {
    std::size_t got;
    *section.count = read_count(w, got);
    move_forward(w, *section.count * section.record_size);
}

}  // namespace

namespace {

std::string_view path_text(const char* path) {
    const void* nul = std::memchr(path, 0, kPathBytes);
    return {path, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - path) : kPathBytes};
}

// Records are read this many at a time through one buffer: more than a
// read-ahead block holds (dos/read_ahead.h), so that each read goes
// straight from the host into the buffer.
constexpr std::size_t kChunkRecords = 128;

// Reads the directory section, `count` records, and puts the path of each
// in its slot of the table. Without memory for the buffer, the records are
// read one at a time.
void read_directories(walk& w, std::uint16_t count) {
    dir_t one;
    w.chunk = static_cast<dir_t*>(dos_calloc(kChunkRecords, sizeof(dir_t)));
    dir_t* chunk = w.chunk ? w.chunk : &one;
    const std::size_t room = w.chunk ? kChunkRecords : 1;
    for (std::size_t done = 0; done < count;) {
        std::size_t n = count - done < room ? count - done : room;
        if (read_some(w, chunk, n * sizeof(dir_t)) != n * sizeof(dir_t)) fail_reading(w);
        for (std::size_t i = 0; i < n; ++i) dos_huge_put(w.table, path_offset(done + i), chunk[i].path, kPathBytes);
        done += n;
    }
    dos_free(w.chunk);
    w.chunk = nullptr;
}

}  // namespace

std::string_view dir_path(const dir_t& dir) { return path_text(dir.path); }

std::string_view dir_path(const path_copy& copy) { return path_text(copy.bytes); }

std::string_view dir_path(const dos_huge& table, std::size_t index, path_copy& copy) {
    return path_text(dos_huge_view(table, path_offset(index), sizeof copy.bytes, copy.bytes));
}

dos_huge read_file_cnf(int file, const char* name) {
    // The sections moved past, in file order: those before the directories,
    // and the text sections after them.
    const passed_section before_dirs[] = {
        {&total_fextrs, 125}, {&total_fcomps, 125}, {&total_fviews, 125}, {&total_ftests, 166},
        {&total_dlevents, 166}, {&total_prots, 472}, {&altpaths, 80}, {&total_libs, 194},
    };
    const passed_section text_sections{&total_txtsecs, 107};
    walk w{file, name, dos_is_device(file), {}, nullptr, false};
    if (w.forward)
        move_forward(w, kHeadSize);  // from the very first byte
    else if (dos_seek(file, kHeadSize, DOS_SEEK_SET) != kHeadSize)
        fail_reading(w);
    for (const passed_section& section : before_dirs) pass_section(w, section);

    // A file that ends before the directory count has no directories; one
    // that ends after its first byte and before the last record's last byte
    // is cut.
    std::size_t got;
    total_dirs = read_count(w, got);
    if (got == 1) fail_reading(w);
    if (total_dirs) {
        w.table = dos_huge_alloc(total_dirs, kPathBytes);
        if (!dos_huge_holds(w.table))
            dos_error_exit("\nError allocating %lu bytes of memory\a\a\n",
                           static_cast<unsigned long>(path_offset(total_dirs)));
        read_directories(w, total_dirs);
    }

    pass_section(w, text_sections);
    dos_close(file);
    return w.table;
}
