// Files on POSIX descriptors, with DOS sharing modes built on flock(2):
// the host's calls of dos/host.h.
//
// Sharing: every open of a regular file takes a whole-file flock lock that
// stands for its sharing mode: deny-all takes it exclusive, deny-none and
// deny-write take it shared. flock locks belong to the open file, so two
// opens in one process conflict just as two processes do, and scripts that
// hold a file with `flock -s` or `flock -x` take part. The rule this gives:
// a deny-all open is refused while any other open exists and refuses every
// other open while it is held; readers opened deny-none or deny-write share
// freely; a deny-write reader keeps every deny-all writer out. A writer
// opened deny-none or deny-write (which this system never makes) is not
// told apart from a reader: it shares with readers as they do.
//
// Devices, FIFOs and sockets are not shared files, as on DOS: they take no
// lock and are never truncated. NUL and CON name the null device and the
// terminal, as on DOS (host_path.h).
//
// No write permission bit on a regular file is the read-only attribute. A
// file that the open itself creates is not read-only whatever the umask:
// when the umask left it no write bit, it gets its owner's, so that this
// open and later ones may write it.
#include "dos/host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "host_path.h"

namespace {

// Opens `name`, making it when `create` is asked and it is missing;
// `created` tells whether this open made it.
int open_or_create(const char* name, int flags, bool create, bool& created) {
    created = false;
    int fd = ::open(name, flags);
    if (fd >= 0 || errno != ENOENT || !create) return fd;
    fd = ::open(name, flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        created = true;
        return fd;
    }
    if (errno != EEXIST) return -1;
    // Made meanwhile by another process, or a dangling symbolic link, whose
    // target O_CREAT makes: neither is known to be ours.
    return ::open(name, flags | O_CREAT, 0666);
}

// A file just made under a umask that left it no write bit gets its owner's.
void keep_writable(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        fchmod(fd, (st.st_mode & 07777) | S_IWUSR);
}

}  // namespace

dos_err dos_host_error() {
    switch (errno) {
        case EACCES:
        case EPERM:
        case EROFS:
        case EWOULDBLOCK:
        case ETXTBSY:
        case EISDIR:
            return dos_err::access_refused;
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ENXIO:  // a device that is not there, such as CON without a terminal
        case ENODEV:
            return dos_err::not_found;
        case EMFILE:
        case ENFILE:
            return dos_err::no_handle;
        default:
            return dos_err::other;
    }
}

const char* dos_host_name(const char* path, std::string& room) {
    try {
        room = host_device(path);
        if (room.empty()) room = host_path(path);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return room.c_str();
}

int dos_host_open(const char* name, const dos_host_access& access) {
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= access.read && access.write ? O_RDWR : access.write ? O_WRONLY : O_RDONLY;
    if (access.append) flags |= O_APPEND;
    bool created;
    int fd = open_or_create(name, flags, access.create, created);
    if (fd >= 0 && created) keep_writable(fd);
    return fd;
}

int dos_host_stat(int handle, dos_host_file& file) {
    struct stat st;
    if (fstat(handle, &st) != 0) return -1;
    file.kind = S_ISREG(st.st_mode)   ? dos_host_kind::disk
                : S_ISDIR(st.st_mode) ? dos_host_kind::directory
                                      : dos_host_kind::device;
    file.read_only = S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
    return 0;
}

int dos_host_hold(int handle, int share) {
    int op = (share == DOS_DENYALL) ? LOCK_EX : LOCK_SH;
    while (flock(handle, op | LOCK_NB) != 0)
        if (errno != EINTR) return -1;
    return 0;
}

long dos_host_read(int handle, void* buf, std::size_t count) {
    for (;;) {
        ssize_t r = ::read(handle, buf, count);
        if (r >= 0) return static_cast<long>(r);
        if (errno != EINTR) return -1;
    }
}

long dos_host_write(int handle, const char* buf, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t w = ::write(handle, buf + done, count - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<std::size_t>(w);
    }
    return static_cast<long>(done);
}

long long dos_host_seek(int handle, long long offset, int whence) {
    return lseek(handle, static_cast<off_t>(offset), whence == DOS_SEEK_CUR ? SEEK_CUR : SEEK_SET);
}

int dos_host_commit(int handle) {
    while (fsync(handle) != 0)
        if (errno != EINTR) return -1;
    return 0;
}

int dos_host_cut(int handle) {
    while (ftruncate(handle, 0) != 0)
        if (errno != EINTR) return -1;
    return 0;
}

int dos_host_close(int handle) { return ::close(handle); }
