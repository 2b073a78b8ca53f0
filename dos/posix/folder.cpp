// The files of a host folder on POSIX (dos/folder.h): readdir for the
// names, with the type the folder gives where it gives one, and a look at
// a name only when it is asked for.
#include "dos/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string>

struct dos_folder {
    DIR* dir;
    dos_folder_identity id;
};

const char dos_host_separator = '/';

bool dos_is_host_absolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

dos_folder* dos_folder_open(const std::string& host_dir) {
    int fd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    DIR* dir = fstat(fd, &st) == 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        ::close(fd);
        return nullptr;
    }
    dos_folder* folder = new (std::nothrow) dos_folder{dir, {st.st_dev, st.st_ino}};
    if (!folder) {
        closedir(dir);
        throw std::bad_alloc();
    }
    return folder;
}

dos_folder_identity dos_folder_id(const dos_folder* folder) { return folder->id; }

const char* dos_folder_next(dos_folder* folder) {
    while (dirent* e = readdir(folder->dir)) {
        if (e->d_type == DT_DIR) continue;
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        return n;
    }
    return nullptr;
}

namespace {

// The last component of the link `name`'s target, as the link holds it;
// empty when it cannot be read.
std::string target_name(int fd, const char* name) {
    char link[PATH_MAX];
    ssize_t n = readlinkat(fd, name, link, sizeof link - 1);
    if (n <= 0) return {};
    std::string_view target(link, static_cast<std::size_t>(n));
    std::size_t slash = target.find_last_of('/');
    return std::string(slash == std::string_view::npos ? target : target.substr(slash + 1));
}

// Whether the link `name` leads to a regular file that lies in the folder
// itself: the entry its target names is, in this folder and unfollowed,
// that same file. A link to a link, or out of the folder, is not.
bool serves_link(int fd, const char* name, struct stat& st) {
    struct stat beside;
    std::string base = target_name(fd, name);
    return !base.empty() && fstatat(fd, name, &st, 0) == 0 &&
           fstatat(fd, base.c_str(), &beside, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(beside.st_mode) &&
           beside.st_dev == st.st_dev && beside.st_ino == st.st_ino;
}

}  // namespace

dos_serving dos_folder_serves(const dos_folder* folder, const char* name, dos_served& facts) {
    struct stat st;
    int fd = dirfd(folder->dir);
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return dos_serving::no;
    if (S_ISLNK(st.st_mode) && !serves_link(fd, name, st)) return dos_serving::no;
    if (!S_ISREG(st.st_mode)) return dos_serving::no;
    // Opened as the mailer will open it, without waiting on what may have
    // taken its place meanwhile (a FIFO): it must still be that file.
    int file = openat(fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return errno == EACCES || errno == EPERM ? dos_serving::unreadable : dos_serving::no;
    struct stat opened;
    bool same = fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == st.st_dev &&
                opened.st_ino == st.st_ino;
    ::close(file);
    if (!same) return dos_serving::no;
    facts = {static_cast<std::uint64_t>(opened.st_size), static_cast<std::int64_t>(opened.st_mtim.tv_sec)};
    return dos_serving::yes;
}

void dos_folder_close(dos_folder* folder) {
    closedir(folder->dir);
    delete folder;
}

void dos_pause(unsigned milliseconds) {
    timespec t{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}
