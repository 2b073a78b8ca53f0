// Running the real program in a temporary directory, on pipes or on a
// pseudo-terminal, for the end-to-end tests.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct run_result {
    int status = -1;  // exit status, or -1 when the process was killed by a signal
    int signal = 0;
    std::string out;  // standard output bytes
    std::string err;  // standard error (the console) bytes
};

struct run_options {
    std::string cwd;                  // empty: the test's own
    std::vector<std::string> env;     // extra NAME=value entries; NAME= alone removes NAME
    unsigned long address_limit = 0;  // RLIMIT_AS in bytes, 0 for none
    std::string input;                // standard input bytes (a pipe), when `piped`
    bool piped = false;               // else standard input is /dev/null
    std::string program;              // empty: tolmiran
    // Called with the process once it runs, before its output is collected
    // (which then follows as usual): to act on it meanwhile.
    std::function<void(std::intptr_t pid)> meanwhile;
    // Standard handles (1, 2) that append to the file `log`, as a shell's
    // `>>` makes them, in place of their pipes.
    std::string log;
    std::vector<int> to_log;
    // POSIX only. The child starts with the ending signals, SIGPIPE and
    // SIGXFSZ at their defaults, and without core dumps, unless told here.
    unsigned long file_size_limit = 0;  // RLIMIT_FSIZE in bytes, 0 for none
    int umask = -1;                     // the child's umask, -1 for the test's own
    std::vector<int> closed;            // standard handles (0, 1, 2) closed in the child
    std::vector<int> dead;              // standard handles (1, 2) on a pipe whose reader has gone
    std::vector<int> ignored;           // signals the child starts with ignored
    bool new_session = false;           // the child has no controlling terminal
    bool unprivileged = false;          // run by root, the child runs as nobody, so that permissions hold for it
};

inline run_options in_dir(const std::string& cwd, std::vector<std::string> env = {}, unsigned long address_limit = 0) {
    run_options o;
    o.cwd = cwd;
    o.env = std::move(env);
    o.address_limit = address_limit;
    return o;
}

// Runs the program with these arguments (not counting its name).
run_result run_tool(const std::vector<std::string>& args, const run_options& opt = {});

// The same in two steps, for runs side by side.
struct started_run {
    std::intptr_t pid, out, err;  // a process and two pipes, in the platform's own terms
};
started_run start_tool(const std::vector<std::string>& args, const run_options& opt = {});
run_result finish_tool(const started_run& run);

#ifndef _WIN32
// Runs the program with all three standard streams on a new
// pseudo-terminal (output processing off, so the bytes are as written).
// `pty_out` gets everything the terminal received.
run_result run_tool_on_pty(const std::vector<std::string>& args, const run_options& opt = {});
#endif

#ifdef _WIN32
// UTF-8 to UTF-16 by the system's own conversion, apart from the program's.
std::wstring wide(const std::string& utf8);
#endif

#ifndef _WIN32
// Starts a command in the background; returns its pid.
int spawn(const std::vector<std::string>& argv);
int wait_for(int pid);  // its exit status, -1 when killed
void stop(int pid);     // ends it and all it started
// Holds `file` with flock(1) in `mode` ("-s" or "-x") until the returned
// pid is stopped; returns once the lock is held.
int hold_with_flock(const std::string& file, const char* mode);
// Whether the process `pid` holds a flock lock on `file`, as /proc/locks
// tells, without taking part: a lock taken to test would itself refuse
// the open of a run just starting.
bool holds_flock(int pid, const std::string& file);
#endif

// A folder of its own for a test, removed with all it holds at the end.
struct temp_dir {
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string path;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // Writes the file `name` (in a folder that exists) with these bytes, or
    // fails the test; returns its path.
    std::string put(const std::string& name, std::string_view bytes) const;
    std::string get(const std::string& name) const;  // the file's bytes
    std::string dos(const std::string& name) const;  // its path as the program takes it
};

// Why an address-space limit (run_options::address_limit) cannot hold for
// the program here, or "" when it can.
std::string no_address_limit();

// Whether the program runs under valgrind (TOLMIRAN_VALGRIND).
bool runs_under_valgrind();

// A file without write permission: read-only, as DOS has it.
void make_read_only(const std::string& path);

// The path with "/" turned into "\", as the program takes it.
std::string dos_form(std::string path);

// The path with the host's separators ("\" on Windows, "/" elsewhere).
std::string host_form(std::string path);

// What standard output (1) or standard error (2) of this process receives
// while it lives, as bytes.
class output_capture {
  public:
    explicit output_capture(int which);
    ~output_capture();
    output_capture(const output_capture&) = delete;
    output_capture& operator=(const output_capture&) = delete;
    std::string take();

  private:
    struct saved;
    temp_dir dir_;
    std::string file_;
    saved* was_;
};

// Paths in the tests are UTF-8 texts, as the program takes them; the C++
// library on Windows would take a narrow text in the ANSI code page.
std::filesystem::path utf8_path(const std::string& path);
std::string utf8_of(const std::filesystem::path& path);

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// The bytes that text-mode standard output makes of `s`: each LF as CR LF.
std::string crlf(const std::string& s);
// What a log of --quiet gets of a text (standard output or the console in
// a file or a pipe): its plain lines, without CR and BEL, each in the
// host's own line end.
std::string plain_lines(const std::string& text);

// The counts of FILE.CNF's ten sections; the directories' own is taken
// from the paths.
using section_counts = std::array<std::uint16_t, 10>;

// FILE.CNF with these directory paths, in this order, each with its own
// library number: its bytes, or written as `file` (a test fails when it
// cannot be written).
std::string cnf_image(const std::vector<std::string>& paths, const section_counts& counts = {});
void write_cnf(const std::string& file, const std::vector<std::string>& paths, const section_counts& counts = {});

// The numbered directories E:\FILES\AREA0\ and on.
std::vector<std::string> numbered(int count);

// Directories enough for a list of three writes of its 128 KiB buffer
// (about 315 KiB), numbered.
constexpr int kDirsOfThreeWrites = 15000;

// The list the program writes of these paths: the header, then each path
// and CR LF.
std::string list_of(const std::vector<std::string>& paths);

// A BBS to run the program in: a temporary folder, which the runs start in,
// whose control directory (ctrl, unless told) holds FILE.CNF with these
// directories and counts.
struct bbs {
    explicit bbs(std::vector<std::string> dirs = numbered(3), const std::string& ctrl = "ctrl",
                 const section_counts& counts = {1, 0, 2, 0, 1, 0, 1, 2, 0, 1});
    temp_dir dir;
    std::vector<std::string> paths;  // the directories' paths, in FILE.CNF order
    section_counts counts;
    std::string image;  // FILE.CNF's bytes
    // Runs the program (or opt.program) in the folder.
    run_result run(const std::vector<std::string>& args, run_options opt = {}) const;
    std::string list(const std::string& name = "list.txt") const { return dir.get(name); }
    std::string unsorted() const { return list_of(paths); }  // the list in FILE.CNF order
    std::size_t first_record() const;  // where FILE.CNF's directory records begin
};
