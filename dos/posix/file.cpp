// Files on POSIX descriptors, with DOS sharing modes built on flock(2).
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
// No write permission bit is the read-only attribute. A file that the open
// itself creates is not read-only whatever the umask: when the umask left it
// no write bit, it gets its owner's, so that this open and later ones may
// write it.
#include "dos/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "dos/read_ahead.h"
#include "dos/seam.h"
#include "dos/text.h"
#include "host_path.h"

namespace {

dos_err g_last = dos_err::none;

// Per-handle flags that the host descriptor does not keep.
std::vector<bool> g_text;

int fail(dos_err e) {
    g_last = e;
    return -1;
}

dos_err from_errno(int e) {
    switch (e) {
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

int fail_errno() { return fail(from_errno(errno)); }

int fail_closing(int fd, dos_err e) {
    close(fd);
    return fail(e);
}

bool writes(int access) { return (access & (DOS_WRONLY | DOS_RDWR)) != 0; }

bool text_mode(int h) { return h >= 0 && static_cast<std::size_t>(h) < g_text.size() && g_text[h]; }

// False when there is no memory to note it.
bool set_text_mode(int h, bool on) {
    if (h < 0) return true;
    std::size_t i = static_cast<std::size_t>(h);
    if (i >= g_text.size()) {
        if (!on) return true;
        try {
            g_text.resize(i + 1, false);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    g_text[i] = on;
    return true;
}

long write_all(int fd, const char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            fail_errno();
            return -1;
        }
        done += static_cast<std::size_t>(w);
    }
    return static_cast<long>(done);
}

// Opens `host`, making it when `create` is asked and it is missing;
// `created` tells whether this open made it.
int open_or_create(const std::string& host, int flags, bool create, bool& created) {
    created = false;
    int fd = ::open(host.c_str(), flags);
    if (fd >= 0 || errno != ENOENT || !create) return fd;
    fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        created = true;
        return fd;
    }
    if (errno != EEXIST) return -1;
    // Made meanwhile by another process, or a dangling symbolic link, whose
    // target O_CREAT makes: neither is known to be ours.
    return ::open(host.c_str(), flags | O_CREAT, 0666);
}

bool is_disk_file(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

dos_err dos_last_error() { return g_last; }

int dos_open(const char* path, int access, int share) {
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (access & DOS_ACCMODE) {
        case DOS_RDONLY: flags |= O_RDONLY; break;
        case DOS_WRONLY: flags |= O_WRONLY; break;
        case DOS_RDWR: flags |= O_RDWR; break;
        default: return fail(dos_err::access_refused);  // DOS: invalid access code
    }
    if (access & DOS_APPEND) flags |= O_APPEND;
    // Never O_TRUNC: the file is cut only once its lock is held.

    std::string host;
    try {
        host = host_device(path);
        if (host.empty()) host = host_path(path);
    } catch (const std::bad_alloc&) {
        return fail(dos_err::other);  // no memory to spell the host's path
    }
    long seam = dos_seam_ask(dos_call::open, host.c_str(), static_cast<std::size_t>(access));
    if (seam == -1) return fail(dos_err::other);
    if (seam == DOS_SEAM_REFUSE) return fail(dos_err::access_refused);
    bool created;
    int fd = open_or_create(host, flags, (access & DOS_CREAT) != 0, created);
    if (fd < 0) return fail_errno();
    if (!set_text_mode(fd, (access & DOS_TEXT) != 0)) return fail_closing(fd, dos_err::other);

    struct stat st;
    if (fstat(fd, &st) != 0) return fail_closing(fd, dos_err::other);
    if (S_ISDIR(st.st_mode)) return fail_closing(fd, dos_err::access_refused);
    if (S_ISREG(st.st_mode)) {
        bool read_only = (st.st_mode & 0222) == 0;
        if (read_only && created) fchmod(fd, (st.st_mode & 07777) | S_IWUSR);
        else if (read_only && writes(access)) return fail_closing(fd, dos_err::access_refused);  // binds root too
        int op = (share == DOS_DENYALL) ? LOCK_EX : LOCK_SH;
        while (flock(fd, op | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            return fail_closing(fd, errno == EWOULDBLOCK ? dos_err::access_refused : from_errno(errno));
        }
        if ((access & DOS_TRUNC) && ftruncate(fd, 0) != 0) return fail_closing(fd, from_errno(errno));
    }
    if (!writes(access) && S_ISREG(st.st_mode)) dos_read_ahead_open(fd);
    g_last = dos_err::none;
    return fd;
}

long dos_host_read(int handle, void* buf, std::size_t count) {
    for (;;) {
        ssize_t r = ::read(handle, buf, count);
        if (r >= 0) return static_cast<long>(r);
        if (errno != EINTR) return fail_errno();
    }
}

long dos_write(int handle, const void* buf, std::size_t count) {
    if (!dos_seam_allows(dos_call::write, count)) return fail(dos_err::other);
    const char* p = static_cast<const char*>(buf);
    if (!text_mode(handle)) return write_all(handle, p, count);
    bool whole = dos_text_mode(p, count, [handle](const char* piece, std::size_t n) {
        return write_all(handle, piece, n) >= 0;
    });
    return whole ? static_cast<long>(count) : -1;
}

long long dos_host_seek(int handle, long long offset, int whence) {
    off_t r = lseek(handle, static_cast<off_t>(offset), whence == DOS_SEEK_CUR ? SEEK_CUR : SEEK_SET);
    if (r < 0) return fail_errno();
    return r;
}

int dos_commit(int handle) {
    if (dos_seam_ask(dos_call::commit, nullptr, 0) == -1) return fail(dos_err::other);
    if (!is_disk_file(handle)) return 0;
    while (fsync(handle) != 0)
        if (errno != EINTR) return fail_errno();
    return 0;
}

int dos_cut_to_zero(int handle) {
    if (!is_disk_file(handle)) return 0;
    while (ftruncate(handle, 0) != 0)
        if (errno != EINTR) return -1;
    return 0;
}

int dos_close(int handle) {
    dos_read_ahead_close(handle);
    set_text_mode(handle, false);
    bool refused = dos_seam_ask(dos_call::close, nullptr, 0) == -1;
    if (::close(handle) != 0) return fail_errno();
    return refused ? fail(dos_err::other) : 0;
}
