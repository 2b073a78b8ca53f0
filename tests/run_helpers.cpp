// The parts of the test runner that every platform shares.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "cnf_writer.h"
#include "expected.h"
#include "run_helpers.h"

std::filesystem::path utf8_path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
    std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

temp_dir::temp_dir() {
    static std::mt19937_64 rng(std::random_device{}());
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto p = base / ("tolmiran-" + std::to_string(rng() % 1000000000000ull));
        if (std::filesystem::create_directory(p)) {
            path = utf8_of(p);
            return;
        }
    }
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // Read-only files and folders must not stop the clean-up.
    for (std::filesystem::recursive_directory_iterator e(utf8_path(path), ec), end; !ec && e != end; e.increment(ec))
        std::filesystem::permissions(e->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    std::filesystem::remove_all(utf8_path(path), ec);
}

std::string temp_dir::put(const std::string& name, std::string_view bytes) const {
    std::string p = *this / name;
    if (!cnf::write_file(p, bytes)) ADD_FAILURE() << "cannot write " << p;
    return p;
}

std::string temp_dir::get(const std::string& name) const { return read_file(*this / name); }

std::string temp_dir::dos(const std::string& name) const { return dos_form(*this / name); }

run_result run_tool(const std::vector<std::string>& args, const run_options& opt) {
    started_run s = start_tool(args, opt);
    if (opt.meanwhile) opt.meanwhile(s.pid);
    return finish_tool(s);
}

std::string read_file(const std::string& path) {
    std::ifstream f(utf8_path(path), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(utf8_path(path), ec));
}

std::string crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string plain_lines(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\a') out += c;
#ifdef _WIN32
    return crlf(out);
#else
    return out;
#endif
}

std::string dos_form(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string host_form(std::string path) {
#ifdef _WIN32
    return dos_form(path);
#else
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
#endif
}

std::string cnf_image(const std::vector<std::string>& paths, const section_counts& counts) {
    cnf::layout l;
    l.counts = counts;
    for (std::size_t i = 0; i < paths.size(); ++i)
        l.dirs.push_back(cnf::dir_record(paths[i], static_cast<std::uint16_t>(i)));
    return cnf::build(l);
}

void write_cnf(const std::string& file, const std::vector<std::string>& paths, const section_counts& counts) {
    if (!cnf::write_file(file, cnf_image(paths, counts))) ADD_FAILURE() << "cannot write " << file;
}

std::vector<std::string> numbered(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back("E:\\FILES\\AREA" + std::to_string(i) + "\\");
    return paths;
}

std::string list_of(const std::vector<std::string>& paths) {
    std::string s = expected::list_header;
    for (const std::string& p : paths) s += p + "\r\n";
    return s;
}

bbs::bbs(std::vector<std::string> dirs, const std::string& ctrl, const section_counts& c)
    : paths(std::move(dirs)), counts(c), image(cnf_image(paths, counts)) {
    std::filesystem::create_directories(utf8_path(dir / ctrl));
    dir.put(ctrl + "/FILE.CNF", image);
}

run_result bbs::run(const std::vector<std::string>& args, run_options opt) const {
    opt.cwd = dir.path;
    return run_tool(args, opt);
}

std::size_t bbs::first_record() const { return cnf::count_offset(counts, cnf::kDirSection) + 2; }
