#include "srif/parse.h"

#include "dos/fold.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// The line that starts at `at`, without its end; `at` moves past the end.
// `ended` tells whether the line had one.
std::string_view next_line(std::string_view bytes, std::size_t& at, bool& ended) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    std::string_view line = bytes.substr(at, end - at);
    ended = end < bytes.size();
    if (ended && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
    at = ended ? end + 1 : end;
    return line;
}

// The first word of `s` (up to a blank), taken off it.
std::string_view take_word(std::string_view& s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    std::size_t end = 0;
    while (end < s.size() && !is_blank(s[end])) ++end;
    std::string_view word = s.substr(0, end);
    s.remove_prefix(end);
    return word;
}

// "+time" or "-time": decimal seconds, at most 18 digits.
bool read_time(std::string_view word, freq_line& line) {
    if (word.size() < 2 || word.size() > 19) return false;
    std::int64_t t = 0;
    for (char c : word.substr(1)) {
        if (c < '0' || c > '9') return false;
        t = t * 10 + (c - '0');
    }
    line.when = word[0] == '+' ? freq_when::newer : freq_when::older;
    line.time = t;
    return true;
}

// The bytes of `name` that stand for a byte of the name they fit.
std::size_t fixed_bytes(std::string_view name) {
    std::size_t n = 0;
    for (char c : name) n += c != '*';
    return n;
}

bool is_name_char(char c, bool wildcards) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    if (c == '*' || c == '?') return wildcards;
    for (char bad : {'\\', '/', ':', '<', '>', '|', '"'})
        if (c == bad) return false;
    return true;
}

bool is_name(std::string_view name, bool wildcards) {
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ') return false;
    for (char c : name)
        if (!is_name_char(c, wildcards)) return false;
    return true;
}

}  // namespace

freq_line read_freq_line(std::string_view kept, std::uint64_t length, bool cut) {
    freq_line line;
    const std::string_view text = trimmed(kept);
    line.text.assign(text);
    line.length = length - (kept.size() - text.size());  // the blanks after it are not the line's
    std::string_view rest = text;
    line.name.assign(take_word(rest));
    if (cut) {
        line.too_long = true;
        return line;
    }
    bool timed = false, password = false;
    for (std::string_view word = take_word(rest); !word.empty(); word = take_word(rest)) {
        if (word[0] == '!' && !password) {
            password = true;  // our list carries none: accepted, and not looked at
        } else if ((word[0] == '+' || word[0] == '-') && !timed && read_time(word, line)) {
            timed = true;
        } else {
            line.refused = "not a request (name [!password] [+time|-time])";
            return line;
        }
    }
    if (!is_request_name(line.name))
        line.refused = "not a bare file name";
    else
        line.too_long = fixed_bytes(line.name) > dos_longest_name;
    return line;
}

srif_info read_srif(std::string_view text) {
    srif_info info;
    std::size_t at = 0;
    bool ended = true;
    while (at < text.size()) {
        std::string_view rest = next_line(text, at, ended);
        std::string_view keyword = take_word(rest);
        std::string_view value = trimmed(rest);
        if (dos_same_folded(keyword, "RequestList"))
            info.request_list = value;
        else if (dos_same_folded(keyword, "ResponseList"))
            info.response_list = value;
        else if (dos_same_folded(keyword, "RemoteStatus"))
            info.protected_session = dos_same_folded(value, "PROTECTED");
        else if (dos_same_folded(keyword, "AKA") && info.aka.empty())
            info.aka = value;
        else if (dos_same_folded(keyword, "OurAKA"))
            info.our_aka = value;
        else if (dos_same_folded(keyword, "Sysop"))
            info.sysop = value;
    }
    return info;
}

bool read_count(std::string_view text, std::uint64_t& n) {
    if (text.empty() || text.size() > 19) return false;
    n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

bool is_bare_name(std::string_view name) { return name.size() <= dos_longest_name && is_name(name, false); }

bool is_request_name(std::string_view name) {
    if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);  // "NAME.", "*.": without an extension
    return is_name(name, true);
}

std::vector<freq_line> read_request(std::string_view bytes) {
    std::vector<freq_line> lines;
    request_reader reader;
    auto take = [&](freq_line&& line) { lines.push_back(std::move(line)); };
    read_request_block(reader, bytes, take);
    end_request(reader, take);
    return lines;
}

std::vector<std::string_view> list_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    bool ended = true;
    while (at < bytes.size()) {
        std::string_view line = next_line(bytes, at, ended);
        if (ended) lines.push_back(line);
    }
    return lines;
}
