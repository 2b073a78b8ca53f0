#include "srif/budget.h"

#include <algorithm>
#include <cstdint>

#include "srif/parse.h"

namespace {

std::string_view take_word(std::string_view& s) {
    std::size_t end = s.find(' ');
    std::string_view word = s.substr(0, end);
    s.remove_prefix(end == s.npos ? s.size() : end + 1);
    return word;
}

}  // namespace

bool read_seconds(std::string_view text, std::uint64_t& n) {
    return read_count(text, n) && n <= static_cast<std::uint64_t>(INT64_MAX);
}

std::vector<budget_entry> read_budget(std::string_view text) {
    std::vector<budget_entry> entries;
    while (!text.empty() && entries.size() < kMostCallers) {
        std::size_t end = text.find('\n');
        if (end == text.npos) break;  // a line cut while written
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        budget_entry e;
        std::uint64_t start;
        e.address.assign(take_word(line));
        if (!e.address.empty() && read_seconds(take_word(line), start) && read_count(take_word(line), e.files) &&
            read_count(take_word(line), e.bytes) && line.empty()) {
            e.start = static_cast<std::int64_t>(start);
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

std::string budget_text(const std::vector<budget_entry>& entries) {
    std::string text;
    for (const budget_entry& e : entries)
        text.append(e.address).append(" ").append(std::to_string(e.start)).append(" ").append(std::to_string(e.files))
            .append(" ").append(std::to_string(e.bytes)).append("\n");
    return text;
}

budget_entry& caller_entry(std::vector<budget_entry>& entries, std::string_view address, std::int64_t now,
                           std::int64_t window) {
    std::erase_if(entries, [&](const budget_entry& e) { return e.start > now || now - e.start >= window; });
    auto own = std::find_if(entries.begin(), entries.end(), [&](const budget_entry& e) { return e.address == address; });
    if (own != entries.end()) return *own;
    if (entries.size() >= kMostCallers) {
        auto oldest = std::min_element(entries.begin(), entries.end(),
                                       [](const budget_entry& x, const budget_entry& y) { return x.start < y.start; });
        entries.erase(oldest);
    }
    entries.push_back({std::string(address), now, 0, 0});
    return entries.back();
}
