// Arbitrary bytes as a request (.REQ): every name that is not refused may
// be asked for, no kept line is longer than kLongestLine or holds a line
// end, and the request read in two blocks, split anywhere, reads as the
// whole of it does.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "srif/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<freq_line> whole = read_request(bytes);
    for (const freq_line& line : whole) {
        if (line.name.empty() || line.text.empty() || line.text.size() > kLongestLine) std::abort();
        if (line.length < line.text.size()) std::abort();
        if (!line.refused && !line.too_long && !is_request_name(line.name)) std::abort();
        if (line.text.find_first_of("\r\n\x1A") != std::string_view::npos) std::abort();
    }
    std::vector<freq_line> split;
    request_reader reader;
    auto take = [&](freq_line&& line) { split.push_back(std::move(line)); };
    const std::size_t cut = size ? data[0] % size : 0;
    read_request_block(reader, bytes.substr(0, cut), take);
    read_request_block(reader, bytes.substr(cut), take);
    end_request(reader, take);
    if (split.size() != whole.size()) std::abort();
    for (std::size_t i = 0; i < split.size(); ++i)
        if (split[i].text != whole[i].text || split[i].length != whole[i].length || split[i].name != whole[i].name)
            std::abort();
    return 0;
}
