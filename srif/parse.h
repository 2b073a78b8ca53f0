// The three texts that tolmiran-srif reads, each as bytes: the mailer's
// request information file (SRIF), the request itself (.REQ) and the list.
// Nothing here touches a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/folder.h"

// What the SRIF tells: one "Keyword value" a line, keywords in any case.
struct srif_info {
    std::string request_list;   // the request's path; empty when not given
    std::string response_list;  // where the answer goes; empty when not given
    bool protected_session = false;  // RemoteStatus PROTECTED
    std::string aka;      // the caller's first address (AKA); empty when not given
    std::string our_aka;  // the address it called (OurAKA); empty when not given
    std::string sysop;    // the caller's sysop (Sysop)
};

srif_info read_srif(std::string_view text);

enum class freq_when { any, newer, older };

// The most of a request line that is kept: the longest name a folder entry
// can have, and room for a password and a time. A longer line fits no file.
inline constexpr std::size_t kLongestLine = dos_longest_name + 64;

// One line of a request: "name [!password] [+time|-time]".
struct freq_line {
    std::string text;          // the line as asked, without the blanks around it, each run of "*" as one; cut at kLongestLine
    std::uint64_t length = 0;  // the bytes of the whole line
    std::string name;          // the name asked for
    freq_when when = freq_when::any;
    std::int64_t time = 0;          // seconds since 1970, for `newer` and `older`
    const char* refused = nullptr;  // why the line is refused, or nullptr
    bool too_long = false;          // longer than any name can be: it fits no file, and is not matched
};

// A request read as it arrives, in blocks of any size: only the line being
// read is held, at most kLongestLine bytes of it, so that what a caller
// sends costs no memory beyond one line.
struct request_reader {
    std::string line;          // the line so far, each run of "*" as one
    bool cut = false;          // it had more than kLongestLine bytes so
    std::uint64_t length = 0;  // the line's bytes so far, kept or not
    bool after_cr = false;
    bool at_end = false;  // a ^Z was met: nothing after it is read
};

// The line `kept` (each run of "*" as one), of `length` bytes as sent;
// `cut` when it was longer than kLongestLine: it fits no file.
freq_line read_freq_line(std::string_view kept, std::uint64_t length, bool cut);

// Hands each line of `block` that asks for something to `take(freq_line&&)`.
// Lines end in CR, LF or CR LF, a ^Z ends the request, and an empty line
// asks for nothing.
template <class Take>
void read_request_block(request_reader& r, std::string_view block, Take take) {
    for (char c : block) {
        if (r.at_end) return;
        const bool lf_of_crlf = c == '\n' && r.after_cr;
        r.after_cr = c == '\r';
        if (lf_of_crlf) continue;
        if (c == '\r' || c == '\n' || c == '\x1A') {
            if (r.length) take(read_freq_line(r.line, r.length, r.cut));
            r.line.clear();
            r.length = 0;
            r.cut = false;
            r.at_end = c == '\x1A';
            continue;
        }
        if (r.length == 0 && (c == ' ' || c == '\t')) continue;  // the blanks before a line
        ++r.length;
        if (c == '*' && !r.line.empty() && r.line.back() == '*') continue;  // a run of "*" fits as one does
        if (r.line.size() < kLongestLine)
            r.line += c;
        else
            r.cut = true;
    }
}

// The request's last line, which needs no line end.
template <class Take>
void end_request(request_reader& r, Take take) {
    read_request_block(r, "\n", take);
}

// A count in decimal, at most 19 digits (an option's value, a field of the
// state file).
bool read_count(std::string_view text, std::uint64_t& n);

// The whole request at once.
std::vector<freq_line> read_request(std::string_view bytes);

// Whether `name` is a bare file name, one that may be served by that name
// on every host: not empty, no longer than dos_longest_name, no "\ / : * ?
// < > | \"" nor control byte, not "." or "..", and no dot or blank at its
// end (which Windows drops, so that "A.TXT." opens A.TXT).
bool is_bare_name(std::string_view name);

// Whether `name` may be asked for: a bare name where "*" and "?" may stand
// for characters, and a dot at its end asks for a name without an
// extension ("NAME.", "*.").
bool is_request_name(std::string_view name);

// The list's lines that end in a line end (CR LF, LF or CR), as they are;
// a last line without one is cut, and no line.
std::vector<std::string_view> list_lines(std::string_view bytes);
