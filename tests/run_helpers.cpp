// The parts of the test runner that every platform shares.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "run_helpers.h"

temp_dir::temp_dir() {
    static std::mt19937_64 rng(std::random_device{}());
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto p = base / ("tolmiran-" + std::to_string(rng() % 1000000000000ull));
        if (std::filesystem::create_directory(p)) {
            path = p.string();
            return;
        }
    }
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // Read-only files and folders must not stop the clean-up.
    for (auto& e : std::filesystem::recursive_directory_iterator(path, ec))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    std::filesystem::remove_all(path, ec);
}

run_result run_tool(const std::vector<std::string>& args, const run_options& opt) {
    started_run s = start_tool(args, opt);
    if (opt.meanwhile) opt.meanwhile(s.pid);
    return finish_tool(s);
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string dos_form(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string host_form(std::string path) {
#ifdef _WIN32
    for (char& c : path)
        if (c == '/') c = '\\';
#else
    for (char& c : path)
        if (c == '\\') c = '/';
#endif
    return path;
}
