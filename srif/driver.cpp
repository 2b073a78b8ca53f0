#include "srif/driver.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "dos/console.h"
#include "dos/file.h"
#include "dos/folder.h"
#include "dos/guard.h"
#include "dos/stream.h"
#include "srif/answer.h"
#include "srif/budget.h"
#include "srif/made.h"
#include "srif/magic.h"
#include "srif/parse.h"

namespace {

// What --try shows for the list of files, which it does not make: a run
// makes it beside the response list, under a name of this form.
const char* const kTriedFilesList = "FILESnnn.TXT";

const char* const usage =
    "usage: tolmiran-srif [--drive X=DIR]... [--max-files N] [--max-bytes N]\n"
    "                     [--protected-only] [--no-magic] [--log FILE]\n"
    "                     [--state FILE [--window SECONDS]]\n"
    "                     [--report --address ZONE:NET/NODE[.POINT]] LIST SRIF\n"
    "       tolmiran-srif [--drive X=DIR]... [--max-files N] [--max-bytes N]\n"
    "                     [--no-magic] [--report --address A] --try NAME... LIST\n\n"
    "Answers the file request that the mailer's SRIF names from the directories of\n"
    "LIST, a FREQ list that tolmiran writes, and writes the SRIF's response list.\n"
    "With --try, shows what a request of the lines NAME... would be sent, writing\n"
    "nothing: run it as the mailer's user to check a setup.\n\n"
    "  --drive X=DIR     the list's paths on drive X: are under DIR\n"
    "  --max-files N     send at most N files for one request (100)\n"
    "  --max-bytes N     send at most N bytes for one request (104857600)\n"
    "  --protected-only  send nothing in a session without a password\n"
    "  --log FILE        append the log to FILE as well as standard output\n"
    "  --state FILE      hold the limits for each caller across its requests, with\n"
    "                    the sums kept in FILE\n"
    "  --window SECONDS  how long a caller's sums last (600: one session's worth)\n"
    "  --no-magic        answer no request for FILES with the list of files\n"
    "  --report          send the caller a netmail of what became of each line\n"
    "  --address A       our address, for --report (the SRIF's OurAKA wins)\n"
    "  --try             answer the request lines NAME... instead of an SRIF's\n"
    "  --help            show this text\n"
    "  --version         show the version\n\n"
    "exit status:\n"
    "  0    an answer was written, empty or not\n"
    "  1    an error: the command line, the SRIF, the request, the list, the\n"
    "       response list or the log; the log says why where it can\n\n"
    "The manual: man tolmiran-srif; with the sources, README.md and doc/binkd.md.\n";

// How many names a report tries before it gives up: each one is taken.
constexpr unsigned kReportTries = 4096;

// How long the list may be held by a run of tolmiran before this run gives
// up: tolmiran writes a large list in well under a second.
constexpr unsigned kWaitSteps = 50;
constexpr unsigned kWaitStep = 100;  // milliseconds
// How long a run waits for the state file, which other runs hold while
// they answer: up to 60 s.
constexpr unsigned kStateWaitSteps = 600;

// The value of `--name VALUE` or `--name=VALUE` at argv[i]; nullptr when
// the argument is not that option. A missing value is "".
const char* option_value(int argc, char** argv, int& i, std::string_view name) {
    std::string_view word = argv[i];
    if (word == name) return i + 1 < argc ? argv[++i] : "";
    if (word.size() > name.size() && word.substr(0, name.size()) == name && word[name.size()] == '=')
        return argv[i] + name.size() + 1;
    return nullptr;
}

// Takes the option at argv[i]; false when it is none of ours or its value is bad.
bool take_option(int argc, char** argv, int& i, srif_command& c) {
    std::string_view word = argv[i];
    bool* flag = word == "--protected-only" ? &c.protected_only
                 : word == "--try"            ? &c.try_names
                 : word == "--report"         ? &c.report
                                              : nullptr;
    if (flag) {
        *flag = true;
        return true;
    }
    if (word == "--no-magic") {
        c.magic = false;
        return true;
    }
    if (const char* v = option_value(argc, argv, i, "--address")) return read_address(v, c.address);
    if (const char* v = option_value(argc, argv, i, "--drive")) return dos_map_drive(c.drives, v);
    if (const char* v = option_value(argc, argv, i, "--max-files")) return read_count(v, c.max_files);
    if (const char* v = option_value(argc, argv, i, "--max-bytes")) return read_count(v, c.max_bytes);
    if (const char* v = option_value(argc, argv, i, "--log")) {
        c.log = v;
        return *v != '\0';
    }
    if (const char* v = option_value(argc, argv, i, "--state")) {
        c.state = v;
        return *v != '\0';
    }
    if (const char* v = option_value(argc, argv, i, "--window")) return read_seconds(v, c.window) && c.window > 0;
    return false;
}

// Why an open failed, in the log's words. `waited` is the wait for
// another program's hold, which a permission error does not get: no wait
// helps.
const char* open_failure(bool waited) {
    if (dos_last_error() == dos_err::not_found) return "it is missing";
    if (dos_last_error_denied()) return "permission denied";
    if (dos_last_error() == dos_err::access_refused) return waited ? "it is held by another program" : "access refused";
    return "it cannot be opened";
}

// Whether an open failed for another open's hold, which a wait may end.
bool held_by_another() { return dos_last_error() == dos_err::access_refused && !dos_last_error_denied(); }

// Opens the host file `path` (never a DOS device name) under the hold
// `share`; an open refused for the hold of another is tried again for
// `steps` pauses. -1, with `why` set, when it cannot be had.
int open_host_file(const char* path, int access, int share, unsigned steps, const char*& why) {
    access |= DOS_NODEVICE | DOS_BINARY;
    int h = dos_open(path, access, share);
    for (unsigned i = 0; h == -1 && held_by_another() && i < steps; ++i) {
        dos_pause(kWaitStep);
        h = dos_open(path, access, share);
    }
    // A file that may be made is missing only where its folder is.
    if (h == -1) why = (access & DOS_CREAT) && dos_last_error() == dos_err::not_found ? "its folder is missing" : open_failure(steps > 0);
    return h;
}

// Whether `path` still names the file open on `h`: a run of tolmiran
// that ended while we waited for the hold has put its new list there.
bool still_named(const char* path, int h) {
    int again = dos_open(path, DOS_RDONLY | DOS_BINARY | DOS_NODEVICE, DOS_DENYNONE);
    if (again == -1) return dos_last_error() != dos_err::access_refused;  // gone: ours is read
    dos_file_stamp held, named;
    bool same = dos_stamp(h, held) == 0 && dos_stamp(again, named) == 0 && held.volume == named.volume &&
                held.file == named.file;
    dos_close(again);
    return same;
}

// Opens the list at `path` under the hold `share`; an open refused for
// the hold of another, or whose file the name no longer leads to, is tried
// again for `steps` pauses. -1, with `why` set, when it cannot be had.
int open_held(const char* path, int share, unsigned steps, const char*& why) {
    for (unsigned i = 0;; ++i) {
        int h = dos_open(path, DOS_RDONLY | DOS_BINARY | DOS_NODEVICE, share);
        if (h != -1 && (steps == 0 || still_named(path, h))) return h;
        if (h != -1)
            dos_close(h);
        else if (!held_by_another() || i == steps)
            return why = open_failure(steps > 0), -1;
        if (i == steps) return why = "it is held by another program", -1;
        dos_pause(kWaitStep);
    }
}

// Opens a file that the caller's side names (the SRIF, the request): a
// file on a disk, not a device, FIFO or socket, whose read could wait for
// ever or read what someone types.
int open_caller_file(const char* path, const char*& why) {
    int h = open_host_file(path, DOS_RDONLY, DOS_DENYNONE, 0, why);
    if (h != -1 && dos_is_device(h)) {
        dos_close(h);
        why = "it is not a file";
        return -1;
    }
    return h;
}

// Reads the open file `h` to its end, a block at a time, handing each to
// `take`. False, with `why` set, when it cannot be read whole or memory ran
// out.
template <class Take>
bool read_blocks(int h, const char*& why, Take take) {
    why = nullptr;
    bool guarded = dos_guard_memory([&] {
        char block[16384];
        long n;
        while ((n = dos_read(h, block, sizeof block)) > 0) take(std::string_view(block, static_cast<std::size_t>(n)));
        if (n < 0) why = dos_last_error_denied() ? "permission denied" : "it cannot be read";
    });
    if (!guarded) why = "there is no memory for it";
    return !why;
}

// Reads the open file `h` whole (the SRIF, the list, the state) and closes
// it.
bool read_whole(int h, std::string& bytes, const char*& why) {
    bool read = read_blocks(h, why, [&](std::string_view block) { bytes.append(block); });
    dos_close(h);
    if (!read) bytes.clear();
    return read;
}

// Where the run's lines go: standard output, and the --log file appended
// under a hold that no other run's lines can break into. Each line begins
// with the date and time, the caller's address and the session's kind, so
// that the lines of callers answered side by side can be told apart.
struct run_log {
    const char* file;
    std::string start;  // the start of each line
    std::string text;   // the lines, each ending in "\n"
    bool lost = false;  // a line could not be noted: no memory for it
};

// The start of each log line: the local date and time, the caller's
// address (as the SRIF tells it, at most kShownAddress bytes of it) and
// whether the session has a password. Before the SRIF is read, "-" for both.
constexpr std::size_t kShownAddress = 64;

// The caller's address, as the log and the state file name it.
std::string_view caller_address(const srif_info& srif) {
    std::string_view aka = srif.aka;
    aka = aka.substr(0, std::min(aka.find_first_of(" \t"), kShownAddress));
    return aka.empty() ? std::string_view("-") : aka;
}

std::string line_start(const srif_info* srif) {
    char when[32] = "-";
    std::time_t now = std::time(nullptr);
    if (const std::tm* t = std::localtime(&now)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", t);
    std::string start = when;
    if (!srif) return start + " - - ";
    start.append(" ").append(caller_address(*srif));
    return start.append(srif->protected_session ? " PROTECTED " : " UNPROTECTED ");
}

void note(run_log& log, const std::string& line) {
    if (!dos_guard_memory([&] { log.text.append(line).append("\n"); })) log.lost = true;
}

// Passes the log to `put(text, len)`, each line behind its start, with
// `line_end` for each "\n" and every control shown escaped (dos_put_shown):
// the requester chose the names and the address, and their escape
// sequences must not reach the terminal of whoever reads the log.
template <class Put>
void put_log(const run_log& log, const char* line_end, Put put) {
    auto put_line = [&](std::string_view line) {
        dos_put_shown(log.start, put);
        dos_put_shown(line, put);
        put(line_end, std::char_traits<char>::length(line_end));
    };
    const std::string_view text = log.text;
    for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string_view::npos; from = end + 1)
        put_line(text.substr(from, end - from));
    if (log.lost) put_line("Some lines of this run's log were lost: there was no memory for them");
}

// Collects what put_log passes into blocks of a fixed size, each handed to
// `flush`, so that writing the log asks for no memory.
struct log_block {
    char bytes[4096];
    std::size_t used = 0;
};

template <class Flush>
auto block_writer(log_block& b, Flush flush) {
    return [&b, flush](const char* piece, std::size_t n) {
        while (n) {
            if (b.used == sizeof b.bytes) {
                flush(b.bytes, b.used);
                b.used = 0;
            }
            std::size_t take = std::min(n, sizeof b.bytes - b.used);
            std::memcpy(b.bytes + b.used, piece, take);
            b.used += take;
            piece += take;
            n -= take;
        }
    };
}

bool show_log(const run_log& log) {
    bool whole = true;
    auto flush = [&whole](const char* bytes, std::size_t n) {
        whole = dos_host_printf("%.*s", static_cast<int>(n), bytes) == 0 && whole;
    };
    log_block b;
    put_log(log, "\n", block_writer(b, flush));
    flush(b.bytes, b.used);
    return whole;
}

bool write_log(const run_log& log) {
    bool shown_whole = show_log(log);
    if (!log.file) return shown_whole;
    const char* why = nullptr;
    int h = open_host_file(log.file, DOS_WRONLY | DOS_APPEND | DOS_CREAT, DOS_DENYALL, kWaitSteps, why);
    if (h == -1) {
        dos_print_shown("Error opening the log %s: %s\n", {log.file, why});
        return false;
    }
    bool written = true;
    auto flush = [&](const char* bytes, std::size_t n) {
        written = dos_write(h, bytes, n) == static_cast<long>(n) && written;
    };
    log_block b;
    put_log(log, dos_host_line_end, block_writer(b, flush));
    flush(b.bytes, b.used);
    return dos_close(h) == 0 && written && shown_whole;
}

// `text` with `line_end` for each "\n", and every control shown escaped
// (dos_put_shown), for what the caller gets: the report.
std::string shown_text(const std::string& text, const char* line_end) {
    std::string out;
    auto put = [&](const char* piece, std::size_t n) { out.append(piece, n); };
    for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        dos_put_shown(std::string_view(text).substr(from, end - from), put);
        out += line_end;
    }
    return out;
}

// Writes the response list whole, in place of any that was there: a list
// that cannot be written whole is left empty, which sends nothing.
bool write_response(const char* path, const std::string& text) {
    const char* why = nullptr;
    int h = open_host_file(path, DOS_WRONLY | DOS_CREAT | DOS_TRUNC, DOS_DENYALL, 0, why);
    if (h == -1) return false;
    if (dos_is_device(h)) {  // not a list binkd reads back
        dos_close(h);
        return false;
    }
    dos_stream* out = dos_fdopen(h, "wb");
    if (!out) {
        dos_cut_to_zero(h);
        dos_close(h);
        return false;
    }
    if (!text.empty()) dos_fwrite(out, text.data(), text.size());  // a stream without a buffer takes no empty write
    return dos_fclose(out) == 0;
}

// The end of a run that answers nothing: an empty response list in place
// of any stale one, and the reason in the log.
int fail_closed(run_log& log, const srif_info& srif, const std::string& what, const char* why) {
    const bool emptied = write_response(srif.response_list.c_str(), "");
    note(log, "Nothing sent: " + what + (why ? std::string(": ") + why : std::string()));
    if (!emptied) note(log, "Error writing the response list " + srif.response_list);
    write_log(log);
    return 1;
}

// The list of files, where the request asks for FILES and --no-magic is
// not given: made beside the response list (`response_list`), or with
// --try (no response list) only told of. Its path is empty where a listed
// file named FILES goes in its place, or it cannot be made.
made_list make_files_list(const srif_command& c, const std::vector<freq_line>& request,
                          const std::vector<std::string>& dirs, const std::string& response_list, run_log& log) {
    made_list list;
    if (!c.magic || !asks_for_files(request)) return list;
    const std::int64_t now = std::time(nullptr);
    files_text files = list_of_files(dirs, now);
    if (files.real_file) return list;
    list.size = files.text.size();
    if (response_list.empty()) {
        list.path = kTriedFilesList;
        return list;
    }
    list.path = write_beside(response_list, files_name, static_cast<unsigned>(now), kFilesNames,
                             [&](unsigned) { return files.text; });
    if (list.path.empty()) note(log, "Error: the list of files cannot be made beside the response list " + response_list);
    return list;
}

// With --report, the report to the caller: made beside the response list
// and added to the answer, to be sent and then deleted; `said` is the log's
// line of it, which follows the answer's. None where the SRIF names no
// address of the caller.
void make_report(const srif_command& c, const srif_info& srif, answer& a, std::vector<std::string>& made,
                 std::string& said) {
    if (!c.report) return;
    report_envelope e{};
    if (!read_address(srif.aka, e.to)) {
        said = "No report: the SRIF names no address of the caller (AKA)";
        return;
    }
    if (!read_address(srif.our_aka, e.from)) e.from = c.address;
    e.to_name = shown_text(srif.sysop.empty() ? "Sysop\n" : srif.sysop + "\n", "");
    e.now = std::time(nullptr);
    const std::string body = shown_text(report_text(a, {c.max_files, c.max_bytes}, c.state ? c.window : 0, e.from), "\n");
    std::size_t size = 0;
    std::string path = write_beside(srif.response_list, packet_name, static_cast<unsigned>(e.now), kReportTries,
                                    [&](unsigned n) {
                                        e.serial = n;
                                        std::string packet = report_packet(e, body);
                                        size = packet.size();
                                        return packet;
                                    });
    if (path.empty()) {
        said = "Error: the report cannot be made beside the response list " + srif.response_list;
        return;
    }
    if (holds_blank(path)) {  // the mailer's list would name another file
        remove_made({path});
        said = "No report: its path " + path + " holds a blank or control byte";
        return;
    }
    said = "Report to " + address_text(e.to) + ": " + path;
    a.files.push_back(path);
    a.bytes += size;
    made.push_back(path);
}

// Of the files made for the answer, keeps those it sends; the rest are
// removed at once, since the mailer will not.
void keep_sent(std::vector<std::string>& made, const std::vector<std::string>& sent) {
    std::vector<std::string> unsent;
    for (const std::string& path : made)
        if (std::find(sent.begin(), sent.end(), path) == sent.end()) unsent.push_back(path);
    remove_made(unsent);
    std::erase_if(made, [&](const std::string& path) { return std::find(unsent.begin(), unsent.end(), path) != unsent.end(); });
}

// The request, read as it arrives: only the lines that the answer may take
// are kept.
bool read_request_file(const srif_info& srif, const answer_limits& limits, freq_request& request, const char*& why) {
    int h = open_caller_file(srif.request_list.c_str(), why);
    if (h == -1) return false;
    request_reader reader;
    auto take = [&](freq_line&& line) { take_request_line(request, std::move(line), limits); };
    bool read = read_blocks(h, why, [&](std::string_view block) { read_request_block(reader, block, take); });
    dos_close(h);
    return read && dos_guard_memory([&] { end_request(reader, take); });
}

// The line that sums the request up.
std::string summary(const freq_request& request, const answer& a) {
    return "Request of " + count_of(request.total, "line", "lines") + ": " +
           count_of(a.files.size(), "file sent", "files sent") + ", " +
           std::to_string(a.bytes) + " bytes";
}

// The state file (--state), held alone from before the answer until the
// caller's new sums are in it, so that the runs of a session, and of
// sessions side by side, take their turns.
struct held_state {
    int h = -1;
    std::vector<budget_entry> entries;
    budget_entry* caller = nullptr;
    held_state() = default;
    held_state(const held_state&) = delete;
    held_state& operator=(const held_state&) = delete;
    ~held_state() {
        if (h != -1) dos_close(h);
    }
};

bool open_state(const srif_command& c, const srif_info& srif, held_state& s, const char*& why) {
    s.h = open_host_file(c.state, DOS_RDWR | DOS_CREAT, DOS_DENYALL, kStateWaitSteps, why);
    if (s.h == -1) return false;
    if (dos_is_device(s.h)) {
        why = "it is not a file";
        return false;
    }
    std::string text;
    if (!read_blocks(s.h, why, [&](std::string_view block) { text.append(block); })) return false;
    s.entries = read_budget(text);
    s.caller = &caller_entry(s.entries, caller_address(srif), std::time(nullptr), static_cast<std::int64_t>(c.window));
    return true;
}

// Writes the sums in place of the file's text, and lets it go.
bool save_state(held_state& s) {
    const std::string text = budget_text(s.entries);
    bool saved = dos_seek(s.h, 0, DOS_SEEK_SET) == 0 && dos_cut_to_zero(s.h) == 0 &&
                 (text.empty() || dos_write(s.h, text.data(), text.size()) == static_cast<long>(text.size())) &&
                 dos_commit(s.h) == 0;
    saved = dos_close(s.h) == 0 && saved;
    s.h = -1;
    return saved;
}

// The run once the SRIF is read: every way out of it writes the response list.
int answer_srif(const srif_command& c, const srif_info& srif, run_log& log) {
    answer_limits limits{c.max_files, c.max_bytes};
    freq_request request;
    const char* why = nullptr;
    if (!read_request_file(srif, limits, request, why))
        return fail_closed(log, srif, "the request " + srif.request_list + " cannot be read", why);
    if (c.protected_only && !srif.protected_session) {
        if (!write_response(srif.response_list.c_str(), ""))
            return fail_closed(log, srif, "the response list " + srif.response_list + " cannot be written", nullptr);
        note(log, "Nothing sent: the session has no password (--protected-only); " +
                      count_of(request.total, "request line refused", "request lines refused"));
        return write_log(log) ? 0 : 1;
    }
    std::string list_bytes;
    int h = open_held(c.list, DOS_DENYWRITE, kWaitSteps, why);
    if (h == -1 || !read_whole(h, list_bytes, why))
        return fail_closed(log, srif, std::string("the list ") + c.list + " cannot be read", why);
    if (list_bytes.empty()) return fail_closed(log, srif, std::string("the list ") + c.list + " is empty", nullptr);
    // With --state the limits are the caller's, across its requests: what
    // it was sent within the window is taken off them.
    held_state state;
    if (c.state) {
        if (!open_state(c, srif, state, why))
            return fail_closed(log, srif, std::string("the state file ") + c.state + " cannot be read", why);
        limits.max_files -= std::min(limits.max_files, state.caller->files);
        limits.max_bytes -= std::min(limits.max_bytes, state.caller->bytes);
    }

    std::vector<std::string> made;
    answer a;
    std::string response, report;
    if (!dos_guard_memory([&] {
            std::vector<std::string> dirs = listed_dirs(list_lines(list_bytes), c.drives);
            made_list files_list = make_files_list(c, request.lines, dirs, srif.response_list, log);
            if (!files_list.path.empty()) made.push_back(files_list.path);
            a = answer_request(request, dirs, limits, c.magic ? &files_list : nullptr);
            if (state.caller) {
                state.caller->files += a.files.size();
                state.caller->bytes += a.bytes;
            }
            keep_sent(made, a.files);
            make_report(c, srif, a, made, report);
            response = response_text(a.files, made);
        })) {
        remove_made(made);
        return fail_closed(log, srif, "there is no memory for the answer", nullptr);
    }
    // The caller's sums are kept before its answer goes: a run that cannot
    // keep them sends nothing.
    std::string sums;
    if (state.caller) {
        sums = "; to " + state.caller->address + " within " + std::to_string(c.window) + " s: " +
               count_of(state.caller->files, "file", "files") + ", " + count_of(state.caller->bytes, "byte", "bytes");
        if (!save_state(state)) {
            remove_made(made);
            return fail_closed(log, srif, std::string("the state file ") + c.state + " cannot be written", nullptr);
        }
    }
    if (!write_response(srif.response_list.c_str(), response)) {
        remove_made(made);
        return fail_closed(log, srif, "the response list " + srif.response_list + " cannot be written", nullptr);
    }
    if (!a.log.empty()) note(log, a.log.substr(0, a.log.size() - 1));
    if (!report.empty()) note(log, report);
    note(log, summary(request, a) + sums);
    return write_log(log) ? 0 : 1;
}

int run(const srif_command& c) {
    run_log log{c.log, line_start(nullptr), {}};
    std::string srif_bytes;
    const char* why = nullptr;
    int h = open_caller_file(c.srif, why);
    if (h == -1 || !read_whole(h, srif_bytes, why)) {
        note(log, std::string("Error reading the SRIF ") + c.srif + ": " + why);
        write_log(log);
        return 1;
    }
    srif_info srif = read_srif(srif_bytes);
    log.start = line_start(&srif);
    if (srif.request_list.empty() || srif.response_list.empty()) {
        note(log, std::string("Error: the SRIF ") + c.srif + " names no " +
                      (srif.request_list.empty() ? "RequestList" : "ResponseList"));
        write_log(log);
        return 1;
    }
    // From here on every failure writes the response list empty.
    int status = 1;
    if (!dos_guard_memory([&] { status = answer_srif(c, srif, log); }))
        return fail_closed(log, srif, "there is no memory for the answer", nullptr);
    return status;
}

// --try: the answer that a caller sending the lines `names` would get, on
// standard output, as a session with a password would get it; nothing is
// written, and the status is a run's.
int try_names(const srif_command& c) {
    run_log log{nullptr, {}, {}};
    std::string list_bytes;
    const char* why = nullptr;
    int h = open_held(c.list, DOS_DENYWRITE, kWaitSteps, why);
    if (h == -1 || !read_whole(h, list_bytes, why))
        note(log, std::string("Nothing sent: the list ") + c.list + " cannot be read: " + why);
    else if (list_bytes.empty())
        note(log, std::string("Nothing sent: the list ") + c.list + " is empty");
    if (!log.text.empty()) return write_log(log), 1;

    const answer_limits limits{c.max_files, c.max_bytes};
    answer a;
    std::size_t dirs = 0;
    if (!dos_guard_memory([&] {
            freq_request request;
            request_reader reader;
            auto take = [&](freq_line&& line) { take_request_line(request, std::move(line), limits); };
            for (const char* name : c.names) {
                read_request_block(reader, name, take);
                end_request(reader, take);
            }
            std::vector<std::string> listed = listed_dirs(list_lines(list_bytes), c.drives);
            for (const std::string& dir : listed)
                if (dos_folder* folder = dos_folder_open(dir)) {
                    ++dirs;
                    dos_folder_close(folder);
                }
            made_list files_list = make_files_list(c, request.lines, listed, {}, log);
            a = answer_request(request, listed, limits, c.magic ? &files_list : nullptr);
        })) {
        note(log, "Nothing sent: there is no memory for the answer");
        return write_log(log), 1;
    }
    note(log, std::string("The list ") + c.list + ": " + count_of(dirs, "line is a directory", "lines are directories") +
                  " here" + (dirs ? "" : "; give tolmiran-srif the --drive mappings that tolmiran had"));
    // Run as the mailer's user, the try leaves out what the mailer could
    // not read, as a run does, and says so.
    log.text += a.log;
    // The report's text, each line behind "| ", as --report would send it.
    if (c.report && !dos_guard_memory([&] {
            std::string text = report_text(a, {c.max_files, c.max_bytes}, c.state ? c.window : 0, c.address);
            note(log, "The report to the caller:");
            for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
                log.text += "| " + text.substr(from, end - from + 1);
        }))
        note(log, "No report: there is no memory for it");
    note(log, "Would send " + count_of(a.files.size(), "file", "files") + ", " +
                  std::to_string(a.bytes) + " bytes (tried: nothing was written)");
    return write_log(log) ? 0 : 1;
}

}  // namespace

srif_command read_srif_command(int argc, char** argv) {
    srif_command c;
    std::vector<const char*> paths;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (options && (word == "--help" || word == "--version")) {
            c.what = word == "--help" ? srif_command::action::help : srif_command::action::version;
            return c;
        }
        if (options && word == "--") {
            options = false;
        } else if (options && word.size() > 1 && word[0] == '-') {
            if (!take_option(argc, argv, i, c)) {
                c.fault = argv[i];
                return c;
            }
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (c.report != (c.address.zone != 0)) {
        c.fault = c.report ? "--report (without --address)" : "--address (without --report)";
        return c;
    }
    if (c.try_names && paths.size() >= 2) {
        c.list = paths.back();
        c.names.assign(paths.begin(), paths.end() - 1);
        c.what = srif_command::action::run;
    } else if (!c.try_names && paths.size() == 2) {
        c.list = paths[0];
        c.srif = paths[1];
        c.what = srif_command::action::run;
    } else if (paths.size() > 2) {
        c.fault = paths[2];
    }
    return c;
}

int srif_main(int argc, char** argv) {
    const srif_command c = read_srif_command(argc, argv);
    switch (c.what) {
        case srif_command::action::help: return dos_host_printf("%s", usage) == 0 ? 0 : 1;
        case srif_command::action::version: return dos_host_printf("tolmiran-srif %s\n", TOLMIRAN_VERSION) == 0 ? 0 : 1;
        case srif_command::action::usage:
            if (c.fault) dos_host_printf("Not understood: %s\n", c.fault);
            dos_host_printf("%s", usage);
            return 1;
        case srif_command::action::run: break;
    }
    return c.try_names ? try_names(c) : run(c);
}
