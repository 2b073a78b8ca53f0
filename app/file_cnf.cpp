#include "app/file_cnf.h"

#include <cstring>

#include "app/areas.h"
#include "app/path_text.h"
#include "dos/file.h"
#include "dos/memory.h"
#include "dos/process.h"
#include "dos/stream.h"

std::uint16_t total_fextrs, total_fcomps, total_fviews, total_ftests, total_dlevents, total_prots, altpaths,
    total_libs, total_dirs, total_txtsecs;

namespace {

constexpr long long kHeadSize = 152;

// The sections in file order, and the size of each one's records: those
// before the directories, the directories, the text sections.
constexpr std::size_t kSections = 10, kDirSection = 8;
constexpr long long kRecordSize[kSections] = {125, 125, 125, 166, 166, 472, 80, 194, sizeof(dir_t), 107};
std::uint16_t* const kCounts[kSections] = {&total_fextrs, &total_fcomps, &total_fviews, &total_ftests,
                                           &total_dlevents, &total_prots, &altpaths, &total_libs,
                                           &total_dirs, &total_txtsecs};

// The open FILE.CNF as the walk goes through it.
struct walk {
    int file;
    const char* name;  // its full path, for the message
    const area_filter& filter;
    dos_stream* out;   // where the list's lines go as they are read, or nullptr
    long long mark;    // where in `out` they begin
    bool forward;      // a pipe or a device, which cannot seek: its bytes are read and let go
    dos_huge table;    // once allocated: given back before an error exit
    std::uint16_t dirs;                 // the directory count of this pass
    std::uint16_t listed, left_out;     // the records put in the table so far
    bool lines;                         // this pass writes the list's lines to `out`
    char* buffer;      // the buffer the records are read through, likewise
    // The file has ended: nothing more is read. The BBS may be writing it
    // anew, and bytes that it adds behind the end we met would be read out
    // of their place, a record of another section taken for a directory.
    bool ended;
    // Where the walk is, and the size the system gave for the file (0 for
    // a pipe or a device, which gives none): a read that meets the end
    // before that size failed, though the system told of no error (a disk
    // read that DOS answers as no bytes).
    long long at, size;
    bool short_read;
    // A second pass over the same version: what it reads is compared with
    // the table, not put in it, and `differs` tells whether it was alike.
    bool checking;
    bool differs;
};

// The table could not be had: the buffer goes back first.
[[noreturn]] void fail_allocating(walk& w, unsigned long bytes) {
    dos_free(w.buffer);
    dos_error_exit("\nError allocating %lu bytes of memory\a\a\n", bytes);
}

// The host could not read or seek the file, or it ended inside the
// directory section, or it changed under every read: a table made of what
// was read could list a cut path, which grants its parent, or paths of
// two versions, so there is no list at all.
[[noreturn]] void fail_reading(walk& w) {
    dos_huge_free(w.table);
    dos_free(w.buffer);
    dos_error_exit("\nError reading %s\a\a\n", w.name);
}

// Reads `count` bytes, or as many as there are before the end: a pipe
// gives what it holds at the moment, so a read may take several.
std::size_t read_some(walk& w, void* buf, std::size_t count) {
    std::size_t have = 0;
    while (have < count && !w.ended) {
        long got = dos_read(w.file, static_cast<char*>(buf) + have, count - have);
        if (got < 0) fail_reading(w);
        if (got == 0) {
            w.ended = true;
            w.short_read = w.at < w.size;
        }
        have += static_cast<std::size_t>(got);
        w.at += got;
    }
    return have;
}

// Moves `distance` bytes forward. Beyond the end is no error: every read
// after it gets nothing.
void move_forward(walk& w, long long distance) {
    if (w.ended) return;
    if (!w.forward) {
        if (dos_seek(w.file, distance, DOS_SEEK_CUR) < 0) fail_reading(w);
        w.at += distance;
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

std::string_view path_text(const char* path) { return field_text(path, kPathBytes); }

// The directory section is read in blocks of this many bytes through one
// buffer: more than a read-ahead block holds (dos/file.h), so that each
// read goes straight from the host into the buffer. Each block but the
// first begins a whole number of pages from the file's start, so that the
// host copies each page it holds of the file in one piece: reads of whole
// records (579 bytes, never a number of pages) would cut every page in
// two, which costs a run of 65535 directories a tenth more. A record that
// a block cuts is made whole with the next. Where memory is short (DOS's
// conventional memory beside the table) the block is the largest of half
// as large, a quarter, ... a page that can be had.
constexpr std::size_t kBlockBytes = 128 * 1024, kPageBytes = 4096;

// Puts `n` bytes in the table at `at`, or, checking, notes whether they
// are what it holds there.
void keep(walk& w, std::uint32_t at, const char* bytes, std::size_t n) {
    if (!w.checking) return dos_huge_put(w.table, at, bytes, n);
    path_copy copy;
    w.differs = w.differs || std::memcmp(dos_huge_view(w.table, at, n, copy.bytes), bytes, n) != 0;
}

// The table for `dirs` directories, which ends the run when it cannot be
// had: with room for a fate a directory where some may be left out (by
// the filter; and where the lines are written, each path that breaks its
// line).
void allocate_table(walk& w, std::uint16_t dirs) {
    const std::size_t slot = kPathBytes + (w.lines || leaves_out_any(w.filter) ? 1 : 0);
    w.table = dos_huge_alloc(dirs, slot);
    if (!dos_huge_holds(w.table)) fail_allocating(w, static_cast<unsigned long>(dirs * slot));
}

// Puts the path of each of `n` records in the table, or, checking, notes
// whether each is what the table holds: the list's directories from the
// first slot on (or writes their lines), those left out from the last
// slot back, and their fates after the last.
void keep_paths(walk& w, const dir_t* records, std::size_t n) {
    const bool filtered = leaves_out_any(w.filter);  // most runs leave out nothing: no fate to ask of each record
    // The lines go straight into the stream's buffer, room for all of them
    // asked at once, where it has the room.
    char* const room = w.lines ? dos_stream_room(w.out, n * kLineBytes) : nullptr;
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        area_fate fate = filtered ? fate_of(records[i], w.filter) : area_fate::listed;
        if (fate == area_fate::listed) {
            if (!w.lines) {
                keep(w, path_offset(w.listed++), records[i].path, kPathBytes);
                continue;
            }
            const slot_text text = text_of(records[i].path);
            if (!text.breaks) {
                char line[kLineBytes];
                if (room)
                    used += put_line(room + used, records[i].path, text.path.size());
                else
                    dos_fwrite(w.out, line, put_line(line, records[i].path, text.path.size()));
                ++w.listed;
                continue;
            }
            fate = area_fate::breaks_line;
        }
        // Writing lines, the table is needed only once one is left out.
        if (!dos_huge_holds(w.table)) allocate_table(w, w.dirs);
        const char fate_byte = static_cast<char>(fate);
        keep(w, path_offset(w.dirs) + w.left_out, &fate_byte, 1);
        keep(w, path_offset(w.dirs - 1u - w.left_out++), records[i].path, kPathBytes);
    }
    if (room) dos_stream_took(w.out, used);
}

// Reads the section's records one at a time, where no buffer can be had.
bool read_one_by_one(walk& w, std::uint16_t count) {
    dir_t one;
    for (std::size_t done = 0; done < count; ++done) {
        if (read_some(w, &one, sizeof one) != sizeof one) return false;
        keep_paths(w, &one, 1);
    }
    return true;
}

// Reads the directory section, `count` records, into the table, block by
// block; the buffer holds room before each block for the part of a
// record that the block before cut. False when the file ends inside the
// section.
bool read_directories(walk& w, std::uint16_t count) {
    std::size_t block_bytes = kBlockBytes;
    while (!(w.buffer = static_cast<char*>(dos_calloc(sizeof(dir_t) + block_bytes, 1))) && block_bytes > kPageBytes)
        block_bytes /= 2;
    if (!w.buffer) return read_one_by_one(w, count);
    char* const block = w.buffer + sizeof(dir_t);
    std::size_t carried = 0;
    bool whole = true;
    for (long long left = static_cast<long long>(count) * static_cast<long long>(sizeof(dir_t)); whole && left > 0;) {
        std::size_t ask = block_bytes - static_cast<std::size_t>(w.at % kPageBytes);
        if (static_cast<long long>(ask) > left) ask = static_cast<std::size_t>(left);
        whole = read_some(w, block, ask) == ask;
        left -= static_cast<long long>(ask);
        const char* const records = block - carried;
        const std::size_t bytes = carried + ask, n = bytes / sizeof(dir_t);
        if (whole) keep_paths(w, reinterpret_cast<const dir_t*>(records), n);
        carried = bytes - n * sizeof(dir_t);
        std::memmove(block - carried, records + n * sizeof(dir_t), carried);
    }
    dos_free(w.buffer);
    w.buffer = nullptr;
    return whole;
}

// What a pass over the file found.
enum class pass_end { whole, cut, differs };

// One pass over the file from its first count: the counts into `counts`,
// the paths into the table, which it allocates; checking, the counts
// compared with `first`'s and the paths with the table.
pass_end read_pass(walk& w, std::uint16_t (&counts)[kSections], const std::uint16_t* first) {
    w.ended = w.short_read = false;
    w.at = 0;
    w.listed = w.left_out = 0;
    if (w.forward)
        move_forward(w, kHeadSize);  // from the very first byte
    else if ((w.at = dos_seek_afresh(w.file, kHeadSize)) != kHeadSize)
        fail_reading(w);
    for (std::size_t k = 0; k < kSections; ++k) {
        std::size_t got;
        counts[k] = read_count(w, got);
        if (first && counts[k] != first[k]) return pass_end::differs;
        if (k != kDirSection) {
            move_forward(w, counts[k] * kRecordSize[k]);
            continue;
        }
        // A file that ends before the directory count's last byte, or
        // before the last record's, is cut: an empty file too, the first
        // step of a copy over it.
        if (got != 2) return pass_end::cut;
        if (!counts[k]) continue;
        w.dirs = counts[k];
        if (!first && !w.lines) allocate_table(w, counts[k]);
        if (!read_directories(w, counts[k])) return pass_end::cut;
        if (w.differs) return pass_end::differs;
    }
    return w.short_read ? pass_end::cut : pass_end::whole;
}

// A version is read this many times over before the file is taken to be
// written all the while.
constexpr int kReads = 3;

// Reads the disk file whole from one version: its stamp is the same before
// and after the pass, and where a change could hide from the stamp (the
// file changed within a tick of its clock before the pass, or after it:
// the stamp after a pass of more than 4 s no longer tells the first), a
// second pass reads what the first did. Such a file is read into the
// table, to be compared; else the lines are written as they are read,
// from where the stream was given, again at each pass. Returns how the
// read ended; the file changed under each of the reads when it differs.
pass_end read_one_version(walk& w, std::uint16_t (&counts)[kSections]) {
    pass_end end = pass_end::differs;
    for (int read = 0; read < kReads && end == pass_end::differs; ++read) {
        dos_huge_free(w.table);
        dos_file_stamp before, after;
        if (dos_stamp(w.file, before) < 0) fail_reading(w);
        w.size = static_cast<long long>(before.size);
        w.lines = w.out && !before.recent;
        if (w.out) dos_fback(w.out, w.mark);
        end = read_pass(w, counts, nullptr);
        if (dos_stamp(w.file, after) < 0) fail_reading(w);
        if (!same_version(before, after) || (w.lines && after.recent)) {
            end = pass_end::differs;
        } else if (end == pass_end::whole && (before.recent || after.recent)) {
            std::uint16_t again[kSections];
            w.checking = true;
            w.differs = false;
            end = read_pass(w, again, counts);
            w.checking = false;
            if (dos_stamp(w.file, before) < 0) fail_reading(w);
            if (end != pass_end::whole || !same_version(before, after)) end = pass_end::differs;
        }
    }
    return end;
}

}  // namespace

std::string_view field_text(const char* field, std::size_t width) {
    const void* nul = std::memchr(field, 0, width);
    return {field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width};
}

std::string_view dir_path(const dir_t& dir) { return path_text(dir.path); }

std::string_view dir_path(const path_copy& copy) { return path_text(copy.bytes); }

std::string_view dir_path(const dos_huge& table, std::size_t index, path_copy& copy) {
    return path_text(dos_huge_view(table, path_offset(index), sizeof copy.bytes, copy.bytes));
}

dir_table read_file_cnf(int file, const char* name, const area_filter& filter, dos_stream* lines) {
    walk w{file, name, filter, lines, lines ? dos_ftell(lines) : 0, dos_is_device(file), {}, 0, 0, 0, lines != nullptr,
           nullptr, false, 0, 0, false, false, false};
    std::uint16_t counts[kSections];
    // A pipe or a device is read once: it gives its bytes once.
    pass_end end = w.forward ? read_pass(w, counts, nullptr) : read_one_version(w, counts);
    if (end != pass_end::whole) fail_reading(w);
    for (std::size_t k = 0; k < kSections; ++k) *kCounts[k] = counts[k];
    return {w.table, w.listed, w.left_out, w.lines};
}
