// Arbitrary bytes as FILE.CNF, through the reader and the list writer,
// unsorted and sorted.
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

void write_list(const dos_huge& table, const list_order& order) {
    int h = dos_open("\\dev\\null", DOS_WRONLY | DOS_BINARY, DOS_DENYALL);
    dos_stream* out = dos_fdopen(h, "wb");
    dos_setvbuf(out, 2048);
    write_request_list(out, table, order, total_dirs);
    if (dos_fclose(out) != 0) std::abort();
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
    write_list(table, {});
    list_order order = sort_dirs(table, total_dirs);
    for (std::size_t i = 1; i < total_dirs; ++i) {
        path_copy a, b;
        if (path_order(dir_path(table, listed_record(order, i - 1), a), dir_path(table, listed_record(order, i), b)) > 0)
            std::abort();
    }
    write_list(table, order);
    free_order(order);
    dos_huge_free(table);
    return 0;
}
