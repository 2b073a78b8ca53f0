// Arbitrary bytes as tolmiran-srif's SRIF: the request's and the response's
// paths are each a whole value of their line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "srif/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    srif_info s = read_srif(text);
    for (const std::string& path : {s.request_list, s.response_list}) {
        if (path.find_first_of("\r\n") != std::string::npos) std::abort();
        if (!path.empty() && (path.front() == ' ' || path.back() == ' ')) std::abort();
    }
    return 0;
}
