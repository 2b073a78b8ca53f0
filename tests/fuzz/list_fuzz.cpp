// Arbitrary bytes as the list, with its drive D: mapped to the scratch
// folder: every line taken had its line end, and every directory taken is
// an absolute path of this machine.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dos/folder.h"
#include "fuzz_support.h"
#include "srif/answer.h"
#include "srif/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (install_seam(), true);
    (void)ready;
    static dos_drive_map drives = [] {
        dos_drive_map m{};
        static const std::string mapping = "D=" + scratch();
        if (!dos_map_drive(m, mapping)) std::abort();
        return m;
    }();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> lines = list_lines(bytes);
    for (std::string_view line : lines) {
        const char* after = line.data() + line.size();
        if (after >= bytes.data() + bytes.size() || (*after != '\r' && *after != '\n')) std::abort();
    }
    for (const std::string& dir : listed_dirs(lines, drives))
        if (!dos_is_host_absolute(dir)) std::abort();
    return 0;
}
