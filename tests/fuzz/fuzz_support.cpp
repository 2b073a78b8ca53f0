#include "fuzz_support.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "dos/file.h"
#include "dos/seam.h"

namespace {

std::set<int> open_handles() {
    std::set<int> fds;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
    fds.erase(dirfd(d));
    closedir(d);
    return fds;
}

std::set<int>& known_handles() {
    static std::set<int> fds = open_handles();
    return fds;
}

bool inside_scratch(const char* host) {
    std::string path = host;
    if (path == "/dev/null") return true;  // a sink, harmless
    std::string parent = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
    char real[PATH_MAX];
    if (!realpath(parent.c_str(), real)) return false;
    std::string r = real;
    return r == scratch() || r.rfind(scratch() + "/", 0) == 0;
}

long guard(dos_call call, const char* path, std::size_t access) {
    if (call == dos_call::open && (access & (DOS_WRONLY | DOS_RDWR)) && !inside_scratch(path)) return -1;
    if (call == dos_call::stamp && files_settled) return 0;
    return DOS_SEAM_PASS;
}

[[noreturn]] void end_run(int status) { throw process_ended{status}; }

}  // namespace

bool files_settled = false;

const std::string& scratch() {
    // Never destroyed: the clean-up at exit still needs it.
    static const std::string* dir = [] {
        char tmpl[] = "/tmp/tolmiran-fuzz-XXXXXX";
        char real[PATH_MAX];
        if (!mkdtemp(tmpl) || !realpath(tmpl, real)) std::abort();
        std::atexit([] { std::filesystem::remove_all(scratch()); });
        return new std::string(real);
    }();
    return *dir;
}

void install_seam() {
    scratch();
    known_handles();
    dos_seam.fault = guard;
    dos_seam.exit = end_run;
}

working_in_scratch::working_in_scratch() {
    if (!getcwd(before, sizeof before) || chdir(scratch().c_str()) != 0) std::abort();
}

working_in_scratch::~working_in_scratch() {
    if (chdir(before) != 0) std::abort();
}

void close_new_handles() {
    for (int fd : open_handles())
        if (!known_handles().count(fd)) close(fd);
}
