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
// A file written anew is written to a replacement in its own folder (the
// target's, for a symbolic link): a file of no name (O_TMPFILE) where the
// file system has them, else one of a hidden name of ours, linked or
// renamed to the file's name once it is whole and committed, and the folder
// committed after. It is held with an exclusive flock lock from the start,
// so the name stays held after the rename. A run killed before its new file
// is in place may leave it under a name of ours (a file of no name, only
// in the moment between its link and the rename): the next run in that
// folder removes the names of ours whose process is gone. A folder that
// takes no new file, another file system, or a file mounted on its own (a
// bind) has no replacement: the file is written in place.
//
// No write permission bit on a regular file is the read-only attribute. A
// file that the open itself creates is not read-only whatever the umask:
// when the umask left it no write bit, it gets its owner's, so that this
// open and later ones may write it.
#include "dos/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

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

// A replacement: its folder, the name it is to take there, and its own
// name there while it has one. Plain slots, which a signal handler may read.
struct replacement {
    volatile std::sig_atomic_t fd = -1;  // -1: a free slot
    int folder = -1;
    std::string target;
    // Spelt at the open, so that a signal handler may put it in place.
    char hidden[128] = "";
    char proc[40] = "";                     // its path in /proc, while it has no name
    volatile std::sig_atomic_t named = 0;   // `hidden` is on the disk
    volatile std::sig_atomic_t placed = 0;  // it has taken `target`
};
replacement g_replacements[4];

replacement* replacement_of(int fd) {
    for (replacement& r : g_replacements)
        if (r.fd == fd) return &r;
    return nullptr;
}

// Runs `step` with every signal held back, so that a handler finds a
// replacement's name noted exactly when it is on the disk.
template <class Step>
bool unsignalled(Step step) {
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    bool ok = step();
    int e = errno;
    sigprocmask(SIG_SETMASK, &was, nullptr);
    errno = e;
    return ok;
}

// A file that is mounted on its own cannot be renamed over.
bool mounted_alone(int fd) {
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx sx;
    return statx(fd, "", AT_EMPTY_PATH, 0, &sx) == 0 && (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
           (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
#else
    (void)fd;
    return false;
#endif
}

// The folder of the file that `name` leads to, and its name there.
bool split_target(const char* name, std::string& folder, std::string& target) {
    char* real = realpath(name, nullptr);
    if (!real) return false;
    bool ok = false;
    try {
        std::string path = real;
        std::size_t slash = path.rfind('/');
        folder = slash == 0 ? "/" : path.substr(0, slash);
        target = path.substr(slash + 1);
        ok = true;
    } catch (const std::bad_alloc&) {
    }
    std::free(real);
    return ok;
}

// The start of the hidden names of this machine's runs, ".tolmiran-HOST-",
// which a run's process number follows: a folder shared with another
// machine (where files of no name are missing: NFS) holds its runs' too.
const char* ours() {
    static char start[96];
    if (!start[0]) {
        char host[64] = "";
        if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
        for (char& c : host)
            if (c == '/') c = '_';
        std::snprintf(start, sizeof start, ".tolmiran-%s-", host);
    }
    return start;
}

// Whether we hold the capability `cap` (linux/capability.h).
bool capable(int cap) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return syscall(SYS_capget, &header, data) == 0 && (data[cap / 32].effective & (1u << (cap % 32))) != 0;
}

// Gives a replacement a name, when it has none: the file of no name is
// linked to a hidden one (by its descriptor, which needs a privilege, or
// through /proc).
bool give_name(replacement& r, int fd) {
    if (r.named) return true;
    return unsignalled([&] {
        unlinkat(r.folder, r.hidden, 0);  // left by a killed run that had our process number
        r.named = linkat(fd, "", r.folder, r.hidden, AT_EMPTY_PATH) == 0 ||
                  linkat(AT_FDCWD, r.proc, r.folder, r.hidden, AT_SYMLINK_FOLLOW) == 0;
        return r.named != 0;
    });
}

// Whether the file of no name `fd` can be given one (give_name), which
// cannot be tried without spending it: by its descriptor with a privilege,
// or through its path in /proc, which a sandbox or a chroot may lack.
// (Later kernels link by the descriptor without the privilege too.)
bool linkable(int fd, const char* proc) {
    struct stat by_path, by_fd;
    return capable(CAP_DAC_READ_SEARCH) || (stat(proc, &by_path) == 0 && fstat(fd, &by_fd) == 0 &&
                                            by_path.st_dev == by_fd.st_dev && by_path.st_ino == by_fd.st_ino);
}

// A new file in `r.folder`: of no name where the file system has them and
// it can be named, else of a hidden name noted in `r`.
int open_new_file(replacement& r) {
    int fd = openat(r.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        std::snprintf(r.hidden, sizeof r.hidden, "%s%ld-linked", ours(), static_cast<long>(getpid()));
        std::snprintf(r.proc, sizeof r.proc, "/proc/self/fd/%d", fd);
        if (linkable(fd, r.proc)) return fd;
        ::close(fd);
    }
    static unsigned made = 0;
    for (int tries = 0; tries < 8; ++tries) {
        std::snprintf(r.hidden, sizeof r.hidden, "%s%ld-%u", ours(), static_cast<long>(getpid()), made++);
        unsignalled([&] {
            fd = openat(r.folder, r.hidden, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
            r.named = fd >= 0;
            return fd >= 0;
        });
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}


// The names of the extended attributes of `fd`, each ended by a NUL, into
// `names`; false when they cannot be had. A file system without them has none.
bool attribute_names(int fd, std::vector<char>& names) {
    for (;;) {
        ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) size = 0;
        if (size < 0) return false;
        names.resize(static_cast<std::size_t>(size));
        if (size == 0) return true;
        size = flistxattr(fd, names.data(), names.size());
        if (size >= 0) {
            names.resize(static_cast<std::size_t>(size));
            return true;
        }
        if (errno != ERANGE) return false;  // grown meanwhile: asked again
    }
}

// The value of the attribute `name` of `fd` into `value`; false when it has none.
bool attribute(int fd, const char* name, std::vector<char>& value) {
    for (;;) {
        ssize_t size = fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        size = fgetxattr(fd, name, value.data(), value.size());
        if (size >= 0) {
            value.resize(static_cast<std::size_t>(size));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

bool listed(const std::vector<char>& names, const char* name) {
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1)
        if (std::strcmp(names.data() + at, name) == 0) return true;
    return false;
}

// Gives the new file `fd` exactly the extended attributes of `held`, its
// ACL among them: those that the folder gave it and `held` lacks go, and
// those it has already (a security label) are left; false when one cannot be.
bool copy_attributes(int held, int fd) {
    try {
        std::vector<char> wanted, had, value, present;
        if (!attribute_names(held, wanted) || !attribute_names(fd, had)) return false;
        for (std::size_t at = 0; at < had.size(); at += std::strlen(had.data() + at) + 1)
            if (!listed(wanted, had.data() + at) && fremovexattr(fd, had.data() + at) != 0) return false;
        for (std::size_t at = 0; at < wanted.size(); at += std::strlen(wanted.data() + at) + 1) {
            const char* name = wanted.data() + at;
            if (!attribute(held, name, value)) return false;
            if (attribute(fd, name, present) && present == value) continue;
            if (fsetxattr(fd, name, value.data(), value.size(), 0) != 0) return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Gives the new file `fd` what the held one `held_fd` has of its own: its
// owner and group, its extended attributes, then its permission bits,
// which a change of owner may have cleared; false when any of them cannot
// be set. An owner or group that we may not give (a list of the mailer's
// user that ours may write through its group) would take the list from
// whoever reads it by them. The owner is changed only where it differs: a
// sandbox that forbids the call (the systemd unit of examples/) ends the
// process at it.
bool take_over_from(int fd, int held_fd, const struct stat& held) {
    struct stat made;
    if (fstat(fd, &made) != 0) return false;
    if ((made.st_uid != held.st_uid || made.st_gid != held.st_gid) && fchown(fd, held.st_uid, held.st_gid) != 0)
        return false;
    return copy_attributes(held_fd, fd) && fchmod(fd, held.st_mode & 07777) == 0;
}

// Whether the folder would refuse to let the new file take the list's name,
// or to let a hidden one go: append-only or immutable, or sticky (as /tmp)
// with a list that neither we nor the folder's owner own, unless we may
// act for any owner.
bool refuses_rename(int folder, const struct stat& dir, const struct stat& held) {
    int flags = 0;
    if (ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) return true;
    uid_t me = geteuid();
    return (dir.st_mode & S_ISVTX) != 0 && held.st_uid != me && dir.st_uid != me && !capable(CAP_FOWNER);
}

// Reads at `p` a number as printf spells it (digits, no leading 0) up to
// `most`; false when there is none.
bool read_number(const char*& p, unsigned long most, unsigned long& n) {
    if (*p < '0' || *p > '9' || (p[0] == '0' && p[1] >= '0' && p[1] <= '9')) return false;
    for (n = 0; *p >= '0' && *p <= '9'; ++p) {
        unsigned long digit = static_cast<unsigned long>(*p - '0');
        if (n > (most - digit) / 10) return false;
        n = n * 10 + digit;
    }
    return true;
}

// The process number of the run of this machine that made the hidden name
// `name`, exactly as open_new_file() and give_name() spell them: ours()
// then PID-N or PID-linked; 0 for any other name.
long run_of(const char* name) {
    std::size_t prefix = std::strlen(ours());
    if (std::strncmp(name, ours(), prefix) != 0) return 0;
    const char* p = name + prefix;
    unsigned long pid, made;
    if (!read_number(p, INT_MAX, pid) || pid == 0 || *p++ != '-') return 0;
    if (std::strcmp(p, "linked") == 0 || (read_number(p, UINT_MAX, made) && *p == 0)) return static_cast<long>(pid);
    return 0;
}

// Takes away the new files of runs on this machine that were killed before
// theirs was put in place (between the two steps, or on a file system
// without files of no name): names of ours whose process is gone.
void remove_leftovers(int folder) {
    int copy = dup(folder);
    DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!d) {
        if (copy >= 0) ::close(copy);
        return;
    }
    while (const dirent* e = readdir(d)) {
        long pid = run_of(e->d_name);
        if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            unlinkat(folder, e->d_name, 0);
    }
    closedir(d);
}

void free_replacement(replacement& r) {
    dos_host_drop_replacement(r.fd);
    if (r.folder >= 0) ::close(r.folder);
    r.folder = -1;
    r.target.clear();
    r.placed = 0;
    r.fd = -1;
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

bool dos_host_error_is_permission() { return errno == EACCES || errno == EPERM || errno == EROFS; }

const char* dos_host_name(const char* path, bool devices, std::string& room) {
    try {
        if (devices) room = host_device(path);
        if (!devices || room.empty()) room = host_path(path);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return room.c_str();
}

int dos_host_open(const char* name, const dos_host_access& access) {
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= access.read && access.write ? O_RDWR : access.write ? O_WRONLY : O_RDONLY;
    if (access.append) flags |= O_APPEND;
    if (access.no_wait) flags |= O_NONBLOCK;
    bool created;
    int fd = open_or_create(name, flags, access.create, created);
    if (fd >= 0 && access.no_wait) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

bool dos_host_is_std_output(int handle) {
    struct stat mine;
    if (fstat(handle, &mine) != 0) return false;
    for (int std_handle : {1, 2}) {
        struct stat st;
        if (fstat(std_handle, &st) == 0 && st.st_dev == mine.st_dev && st.st_ino == mine.st_ino) return true;
    }
    return false;
}

int dos_host_stamp(int handle, dos_file_stamp& stamp) {
    struct stat st;
    timespec now;
    if (fstat(handle, &st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
    auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    stamp = {static_cast<unsigned long long>(st.st_size), ns(st.st_mtim), ns(st.st_ctim), st.st_dev, st.st_ino, false};
    stamp.recent = (stamp.modified > stamp.changed ? stamp.modified : stamp.changed) > ns(now) - 4000000000ll;
    return 0;
}

int dos_host_hold(int handle, int share) {
    int op = (share == DOS_DENYALL) ? LOCK_EX : LOCK_SH;
    while (flock(handle, op | LOCK_NB) != 0)
        if (errno != EINTR) return -1;
    // A list that another run put a new file in place of between our open
    // and the hold has no name left: the hold is on nothing that others
    // open, so it is refused, and the open tried again.
    struct stat st;
    if (op == LOCK_EX && fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
        flock(handle, LOCK_UN);
        errno = EWOULDBLOCK;
        return -1;
    }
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

int dos_host_cut_at(int handle, long long length) {
    while (ftruncate(handle, static_cast<off_t>(length)) != 0)
        if (errno != EINTR) return -1;
    return lseek(handle, static_cast<off_t>(length), SEEK_SET) == length ? 0 : -1;
}

int dos_host_close(int handle) {
    if (replacement* r = replacement_of(handle)) free_replacement(*r);
    return ::close(handle);
}

int dos_host_open_replacement(int handle, const char* name) {
    replacement* r = replacement_of(-1);
    struct stat held, folder;
    std::string where;
    if (!r || fstat(handle, &held) != 0 || mounted_alone(handle) || !split_target(name, where, r->target)) return -1;
    r->folder = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int fd = -1;
    if (r->folder >= 0 && fstat(r->folder, &folder) == 0 && folder.st_dev == held.st_dev) {
        remove_leftovers(r->folder);
        if (!refuses_rename(r->folder, folder, held)) fd = open_new_file(*r);
    }
    r->fd = fd;
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || !take_over_from(fd, handle, held)) {
        int e = errno;
        if (fd >= 0) ::close(fd);
        free_replacement(*r);
        errno = e;
        return -1;
    }
    return fd;
}

// Whether the name that the replacement is to take is still the held file,
// not another put there meanwhile (a symbolic link swapped in, say).
bool still_named(const replacement& r, int held) {
    struct stat named, ours;
    return fstatat(r.folder, r.target.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(held, &ours) == 0 &&
           named.st_dev == ours.st_dev && named.st_ino == ours.st_ino;
}

int dos_host_put_in_place(int replacement_fd, int held) {
    replacement* r = replacement_of(replacement_fd);
    if (!r || dos_host_commit(replacement_fd) != 0) return -1;
    if (!still_named(*r, held)) {
        errno = ESTALE;
        return -1;
    }
    if (!give_name(*r, replacement_fd)) return -1;
    bool moved = unsignalled([&] {
        bool done = renameat(r->folder, r->hidden, r->folder, r->target.c_str()) == 0;
        if (done) {
            r->named = 0;
            r->placed = 1;
        }
        return done;
    });
    return moved ? dos_host_commit(r->folder) : -1;
}

int dos_host_put_empty_in_place(int replacement_fd, int held) {
    replacement* r = replacement_of(replacement_fd);
    if (!r) return -1;
    if (r->placed) return 0;  // whole in place: cut, it would be cut under its readers
    return dos_host_cut(replacement_fd) == 0 ? dos_host_put_in_place(replacement_fd, held) : -1;
}

void dos_host_drop_replacement(int replacement_fd) {
    replacement* r = replacement_of(replacement_fd);
    if (!r || !r->named) return;
    unlinkat(r->folder, r->hidden, 0);
    r->named = 0;
}
