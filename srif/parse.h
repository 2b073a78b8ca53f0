// The three texts that tolmiran-srif reads, each as bytes: the mailer's
// request information file (SRIF), the request itself (.REQ) and the list.
// Nothing here touches a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// One line of a request: "name [!password] [+time|-time]".
struct freq_line {
    std::string_view text;  // the line as asked
    std::string_view name;
    freq_when when = freq_when::any;
    std::int64_t time = 0;      // seconds since 1970, for `newer` and `older`
    const char* refused = nullptr;  // why the line is refused, or nullptr
};

// The request's lines, up to a ^Z; lines end in CR, LF or CR LF, and an
// empty line asks for nothing.
std::vector<freq_line> read_request(std::string_view bytes);

// Whether `name` is a bare file name: no "/", "\", ":" nor control byte,
// and not "." or "..".
bool is_bare_name(std::string_view name);

// The list's lines that end in a line end (CR LF, LF or CR), as they are;
// a last line without one is cut, and no line.
std::vector<std::string_view> list_lines(std::string_view bytes);
