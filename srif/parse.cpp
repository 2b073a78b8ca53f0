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

freq_line read_freq_line(std::string_view text) {
    freq_line line;
    line.text = trimmed(text);
    std::string_view rest = line.text;
    line.name = take_word(rest);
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
    if (!is_bare_name(line.name)) line.refused = "not a bare file name";
    return line;
}

}  // namespace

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

bool is_bare_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

std::vector<freq_line> read_request(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1A'));
    std::vector<freq_line> lines;
    std::size_t at = 0;
    bool ended = true;
    while (at < bytes.size()) {
        std::string_view text = next_line(bytes, at, ended);
        if (!trimmed(text).empty()) lines.push_back(read_freq_line(text));
    }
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
