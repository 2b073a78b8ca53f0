// Arbitrary bytes as a request (.REQ): every name that is not refused is a
// bare file name, and nothing is read past a ^Z.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "srif/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t end = bytes.find('\x1A');
    for (const freq_line& line : read_request(bytes)) {
        if (line.name.empty() || line.text.empty()) std::abort();
        if (end != std::string_view::npos && line.text.data() + line.text.size() > bytes.data() + end) std::abort();
        if (!line.refused && !is_bare_name(line.name)) std::abort();
        if (line.text.find_first_of("\r\n") != std::string_view::npos) std::abort();
    }
    return 0;
}
