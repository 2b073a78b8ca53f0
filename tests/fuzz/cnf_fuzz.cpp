// Arbitrary bytes as FILE.CNF, through the reader and the list writer,
// unsorted and sorted; and read with its lines written as they are read,
// which must give the unsorted list that the table gives, byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/file_cnf.h"
#include "app/request_list.h"
#include "dos/file.h"
#include "dos/memory.h"
#include "dos/stream.h"
#include "fuzz_support.h"

namespace {

// The list that `write` writes, read back.
template <class Write>
std::string written(Write write) {
    static const std::string path = scratch() + "/list.txt";
    int h = dos_open(path.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TRUNC | DOS_BINARY, DOS_DENYALL);
    dos_stream* out = dos_fdopen(h, "wb");
    dos_setvbuf(out, 2048);
    write(out);
    if (dos_fclose(out) != 0) std::abort();
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

std::string write_list(const dos_huge& table, const list_order& order, std::uint16_t count = total_dirs) {
    return written([&](dos_stream* out) {
        write_list_header(out, false);
        write_request_list(out, table, order, count);
    });
}

// The table's unsorted list, and the left-out count, against the same
// file read with its lines written as they are read.
void compare_lines(const std::string& path, const area_filter& filter, const std::string& unsorted,
                   std::uint16_t left_out) {
    // A file older than its clock's tick, whose lines are written as read.
    files_settled = true;
    int h = dos_open(path.c_str(), DOS_RDONLY | DOS_BINARY, DOS_DENYNONE);
    if (h < 0) std::abort();
    dir_table lines;
    const std::string list = written([&](dos_stream* out) {
        write_list_header(out, false);
        lines = read_file_cnf(h, path.c_str(), filter, out);
    });
    dos_close(h);
    files_settled = false;
    if (!lines.lines || list != unsorted) std::abort();
    show_left_out(lines);
    // Those that break their line are left out too.
    if (lines.left_out < left_out) std::abort();
    dos_huge_free(lines.paths);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (install_seam(), true);
    (void)ready;
    static const std::string path = scratch() + "/FILE.CNF";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();

    int h = dos_open(path.c_str(), DOS_RDONLY | DOS_BINARY, DOS_DENYNONE);
    if (h < 0) std::abort();
    dos_huge table;
    try {
        table = read_file_cnf(h, path.c_str()).paths;
    } catch (const process_ended&) {  // cut or unreadable: no table, nothing listed
        dos_close(h);
        return 0;
    }
    dos_close(h);
    compare_lines(path, {}, write_list(table, {}), 0);
    list_order order = sort_dirs(table, total_dirs);
    for (std::size_t i = 1; i < total_dirs; ++i) {
        path_copy a, b;
        if (path_order(dir_path(table, listed_record(order, i - 1), a), dir_path(table, listed_record(order, i), b)) > 0)
            std::abort();
    }
    write_list(table, order);
    free_order(order);
    dos_huge_free(table);

    // Again with areas left out: those of the list and those left out are
    // every directory, and each part is written and told.
    static char pattern[] = "*\\A*";
    static char* patterns[] = {pattern};
    const area_filter filter{patterns, 1, true};
    h = dos_open(path.c_str(), DOS_RDONLY | DOS_BINARY, DOS_DENYNONE);
    if (h < 0) std::abort();
    dir_table dirs = read_file_cnf(h, path.c_str(), filter);  // read whole above, so again
    dos_close(h);
    if (dirs.listed + dirs.left_out != total_dirs) std::abort();
    show_left_out(dirs);
    compare_lines(path, filter, write_list(dirs.paths, {}, dirs.listed), dirs.left_out);
    order = sort_by_path(dirs.paths, dirs.listed);
    write_list(dirs.paths, order, dirs.listed);
    free_order(order);
    dos_huge_free(dirs.paths);
    return 0;
}
