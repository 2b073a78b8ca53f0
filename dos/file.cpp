// Files as DOS has them, over the host's calls (dos/host.h): the access
// code, the text mode, the read-only and directory rules, the sharing hold
// taken before the file is cut, the replacement that a file written anew is
// written to where the host has one, the read-ahead of a file read, and
// the last error.
#include "dos/file.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/guard.h"
#include "dos/host.h"
#include "dos/seam.h"
#include "dos/text.h"

namespace {

dos_err g_last_error = dos_err::none;
bool g_denied = false;

// The handles opened in text mode, which the host does not keep: a byte a
// handle, 1 for text. (A string's code is in every build already; that of
// a vector<bool> would take 2 KB of the DOS program's 64 KiB.)
std::string g_text;

// The files written to a replacement: its handle and the held file it
// replaces, each plus one (0: a free slot), in plain slots that a signal
// handler may read at any moment.
struct replacing {
    volatile std::sig_atomic_t replacement, held;
};
replacing g_replacing[4];

replacing* replacing_of(int handle) {
    if (!dos_host_replaces) return nullptr;
    for (replacing& r : g_replacing)
        if (r.replacement == handle + 1) return &r;
    return nullptr;
}

// The handle that writes `held`, named `name`: a replacement where the host
// has one (and a slot is free to note it), else `held` itself. A host that
// has none defines none of the calls on a replacement: they are left out by
// `if constexpr`, so that a build at any optimisation (-O0) links.
int writer_for(int held, const char* name) {
    if constexpr (!dos_host_replaces) {
        static_cast<void>(name);
        return held;
    } else {
        replacing* free_slot = replacing_of(-1);
        if (!free_slot) return held;
        int replacement = dos_host_open_replacement(held, name);
        if (replacement < 0) return held;
        free_slot->held = held + 1;
        free_slot->replacement = replacement + 1;
        return replacement;
    }
}

// Notes the error, and whether the host's permissions refused the call.
int fail(dos_err e, bool denied = false) {
    g_last_error = e;
    g_denied = denied;
    return -1;
}

bool text_mode(int h) { return h >= 0 && static_cast<std::size_t>(h) < g_text.size() && g_text[h] == 1; }

// False when there is no memory to note it.
bool set_text_mode(int h, bool on) {
    if (h < 0) return true;
    std::size_t i = static_cast<std::size_t>(h);
    if (i >= g_text.size()) {
        if (!on) return true;
        if (!dos_guard_memory([i] { g_text.resize(i + 1, 0); })) return false;
    }
    g_text[i] = on ? 1 : 0;
    return true;
}

// Closes `handle` and, for a replacement, the file it replaces; false
// when either close failed.
bool close_host(int handle) {
    bool ok = dos_host_close(handle) == 0;
    if (replacing* r = replacing_of(handle)) {
        int held = r->held - 1;
        r->replacement = 0;
        r->held = 0;
        if (dos_host_close(held) != 0) ok = false;
    }
    return ok;
}

// Undoes an open that the layer refuses after the host made it.
int fail_closing(int handle, dos_err e, bool denied = false) {
    set_text_mode(handle, false);
    close_host(handle);
    return fail(e, denied);
}

// The host's error is read before the closes, which may change it.
int fail_closing_for_host(int handle) {
    return fail_closing(handle, dos_host_error(), dos_host_error_is_permission());
}

// Notes why the host call that has just failed failed, and returns -1.
int dos_fail_host() { return fail(dos_host_error(), dos_host_error_is_permission()); }

// ---- The read-ahead of a file opened read-only ----
// DOS never went to the disk for each small read: it served them from its
// sector buffers. We do the same for a disk file opened read-only: a read
// is served from a block of the file held in memory, which one large host
// read refills when the read needs more than it holds. A read or a seek
// gives exactly the bytes and the position that it would give without the
// block. A handle that may write, a device or a pipe reads straight from
// the host.

// The block of one handle. It holds the bytes of the file from position
// `start` on, `fill` of them, and the handle's position is `start + at`.
// The host's own position is always `start + fill`, where the next refill
// reads.
struct read_ahead {
    int handle = -1;  // -1: the slot is free
    char* block = nullptr;
    long long start = 0;
    std::size_t fill = 0;
    std::size_t at = 0;
};

// A program holds few files open for reading at once; a handle beyond
// these reads straight from the host.
read_ahead g_slots[4];

read_ahead* slot_of(int handle) {
    if (handle < 0) return nullptr;
    for (read_ahead& s : g_slots)
        if (s.handle == handle) return &s;
    return nullptr;
}

long host_read(int handle, void* buf, std::size_t count) {
    if (!dos_seam_allows(dos_call::host_read, count)) return -1;
    long got = dos_host_read(handle, buf, count);
    return got < 0 ? dos_fail_host() : got;
}

long long host_seek(int handle, long long offset, int whence) {
    long long now = dos_host_seek(handle, offset, whence);
    return now < 0 ? dos_fail_host() : now;
}

// Keeps the bytes not yet given at the front of the block and reads more
// behind them. Returns what the host read returned.
long top_up(read_ahead& s) {
    std::size_t rest = s.fill - s.at;
    std::memmove(s.block, s.block + s.at, rest);
    s.start += static_cast<long long>(s.at);
    s.fill = rest;
    s.at = 0;
    long got = host_read(s.handle, s.block + rest, DOS_READ_AHEAD - rest);
    if (got > 0) s.fill += static_cast<std::size_t>(got);
    return got;
}

// The read as the host gives it from the handle's position, the block let
// go. A read that the block could not serve, because it is larger than
// the block or because a refill failed, costs no more than this.
long read_direct(read_ahead& s, void* buf, std::size_t count) {
    long long here = s.start + static_cast<long long>(s.at);
    if (s.fill != s.at && host_seek(s.handle, here, DOS_SEEK_SET) != here) return -1;
    s.start = here;
    s.fill = s.at = 0;
    long got = host_read(s.handle, buf, count);
    if (got > 0) s.start += got;
    return got;
}

long read_buffered(read_ahead& s, void* buf, std::size_t count) {
    if (count > DOS_READ_AHEAD) return read_direct(s, buf, count);
    while (s.fill - s.at < count) {
        long got = top_up(s);
        if (got < 0) return read_direct(s, buf, count);
        if (got == 0) break;  // the end of the file
    }
    std::size_t n = count < s.fill - s.at ? count : s.fill - s.at;
    std::memcpy(buf, s.block + s.at, n);
    s.at += n;
    return static_cast<long>(n);
}

long long seek_buffered(read_ahead& s, long long offset, int whence) {
    long long here = s.start + static_cast<long long>(s.at);
    if (whence == DOS_SEEK_CUR && offset > 0 && here > LLONG_MAX - offset) return -1;
    long long to = whence == DOS_SEEK_CUR ? here + offset : offset;
    if (to >= s.start && to <= s.start + static_cast<long long>(s.fill)) {
        s.at = static_cast<std::size_t>(to - s.start);
        return to;
    }
    long long now = host_seek(s.handle, to, DOS_SEEK_SET);
    if (now < 0) return -1;
    s.start = now;
    s.fill = s.at = 0;
    return now;
}

void read_ahead_open(int handle) {
    read_ahead* free_slot = nullptr;
    for (read_ahead& s : g_slots)
        if (s.handle < 0) {
            free_slot = &s;
            break;
        }
    if (!free_slot || handle < 0) return;
    char* block = static_cast<char*>(std::malloc(DOS_READ_AHEAD));
    if (block) *free_slot = {handle, block, 0, 0, 0};
}

void read_ahead_close(int handle) {
    if (read_ahead* s = slot_of(handle)) {
        std::free(s->block);
        *s = {};
    }
}

}  // namespace

dos_err dos_last_error() { return g_last_error; }

bool dos_last_error_denied() { return g_denied; }

int dos_open(const char* path, int access, int share) {
    dos_host_access asked{false, false, (access & DOS_APPEND) != 0, (access & DOS_CREAT) != 0, share,
                          (access & DOS_NODEVICE) != 0};
    switch (access & DOS_ACCMODE) {
        case DOS_RDONLY: asked.read = true; break;
        case DOS_WRONLY: asked.write = true; break;
        case DOS_RDWR: asked.read = asked.write = true; break;
        default: return fail(dos_err::access_refused);  // DOS: invalid access code
    }
    std::string room;
    const char* name = dos_host_name(path, (access & DOS_NODEVICE) == 0, room);
    if (!name) return fail(dos_err::other);  // no memory to spell the host's name
    long seam = dos_seam_ask(dos_call::open, name, static_cast<std::size_t>(access));
    if (seam == -1) return fail(dos_err::other);
    if (seam == DOS_SEAM_REFUSE) return fail(dos_err::access_refused);

    int handle = dos_host_open(name, asked);
    if (handle < 0) return dos_fail_host();
    dos_host_file file;
    if (dos_host_stat(handle, file) != 0) return fail_closing(handle, dos_err::other);
    if (file.kind == dos_host_kind::directory) return fail_closing(handle, dos_err::access_refused);
    // Refused as DOS refuses it, whoever runs us: root too.
    if (file.read_only && asked.write) return fail_closing(handle, dos_err::access_refused);
    if (file.kind == dos_host_kind::disk) {
        // Written over in place, the file that standard output or error
        // appends to (a log, `>> LOG`) would lose what is in it and take the
        // run's messages among the list's lines: refused as a held file is.
        if (asked.write && !asked.append && dos_host_is_std_output(handle))
            return fail_closing(handle, dos_err::access_refused);
        // Nothing is changed before the hold is taken: a refused open leaves the file as it was.
        if (dos_host_hold(handle, share) != 0) return fail_closing_for_host(handle);
        // Written anew: to a replacement that takes the name once whole, the
        // file keeping its bytes meanwhile for those who read it; else cut.
        int writer = asked.write && (access & DOS_TRUNC) && !asked.append ? writer_for(handle, name) : handle;
        if ((access & DOS_TRUNC) && writer == handle && dos_host_cut(handle) != 0) return fail_closing_for_host(handle);
        if (!asked.write) read_ahead_open(handle);
        handle = writer;
    }
    if (!set_text_mode(handle, (access & DOS_TEXT) != 0)) return fail_closing(handle, dos_err::other);
    g_last_error = dos_err::none;
    return handle;
}

long dos_write(int handle, const void* buf, std::size_t count) {
    if (!dos_seam_allows(dos_call::write, count)) return fail(dos_err::other);
    const char* p = static_cast<const char*>(buf);
    if (!text_mode(handle)) return dos_host_write(handle, p, count) < 0 ? dos_fail_host() : static_cast<long>(count);
    bool whole = dos_text_mode(p, count, [handle](const char* piece, std::size_t n) {
        return dos_host_write(handle, piece, n) >= 0;
    });
    return whole ? static_cast<long>(count) : dos_fail_host();
}

int dos_commit(int handle) {
    if (dos_seam_ask(dos_call::commit, nullptr, 0) == -1) return fail(dos_err::other);
    dos_host_file file;
    if (dos_host_stat(handle, file) != 0) return dos_fail_host();
    if (file.kind != dos_host_kind::disk) return 0;  // devices and pipes hold nothing back
    // A replacement is made durable and put in place: the file is whole.
    int done;
    if constexpr (dos_host_replaces) {
        replacing* r = replacing_of(handle);
        done = r ? dos_host_put_in_place(handle, r->held - 1) : dos_host_commit(handle);
    } else {
        done = dos_host_commit(handle);
    }
    return done == 0 ? 0 : dos_fail_host();
}

int dos_cut_to_zero(int handle) {
    dos_host_file file;
    if (dos_host_stat(handle, file) != 0) return -1;
    if (file.kind != dos_host_kind::disk) return 0;  // devices and pipes are left alone
    // A replacement is emptied and takes the name as a whole one would, so
    // that a reader of the old file reads it to its end; where it cannot,
    // the old file is cut.
    if constexpr (dos_host_replaces)
        if (replacing* r = replacing_of(handle)) {
            int held = r->held - 1;
            if (dos_host_put_empty_in_place(handle, held) == 0) return 0;
            dos_host_drop_replacement(handle);
            handle = held;
        }
    return dos_host_cut(handle) == 0 ? 0 : -1;
}

int dos_cut_back(int handle, long long length) {
    return dos_host_cut_at(handle, length) == 0 ? 0 : dos_fail_host();
}

bool dos_writes_unseen_until_commit(int handle) {
    if (dos_is_device(handle)) return false;
    if constexpr (dos_host_shows_committed_size) return true;
    return replacing_of(handle) != nullptr;
}

bool dos_is_device(int handle) {
    dos_host_file file;
    return dos_host_stat(handle, file) == 0 && file.kind != dos_host_kind::disk;
}

int dos_stamp(int handle, dos_file_stamp& stamp) {
    static dos_file_stamp last;  // for the seam's clock that has not ticked
    const long seam = dos_seam_ask(dos_call::stamp, nullptr, 0);
    if (seam == -1) return fail(dos_err::other);
    if (dos_host_stamp(handle, stamp) < 0) return dos_fail_host();
    if (seam == 1) {
        stamp.modified = last.modified;
        stamp.changed = last.changed;
    }
    if (seam == 0 || seam == 1) stamp.recent = false;
    last = stamp;
    return 0;
}

int dos_close(int handle) {
    read_ahead_close(handle);
    set_text_mode(handle, false);
    bool refused = dos_seam_ask(dos_call::close, nullptr, 0) == -1;
    if (!close_host(handle)) return dos_fail_host();
    return refused ? fail(dos_err::other) : 0;
}

long dos_read(int handle, void* buf, std::size_t count) {
    if (!dos_seam_allows(dos_call::read, count)) return -1;
    read_ahead* s = slot_of(handle);
    return s ? read_buffered(*s, buf, count) : host_read(handle, buf, count);
}

long long dos_seek(int handle, long long offset, int whence) {
    if (dos_seam_ask(dos_call::seek, nullptr, 0) == -1) return -1;
    read_ahead* s = slot_of(handle);
    return s ? seek_buffered(*s, offset, whence) : host_seek(handle, offset, whence);
}

long long dos_seek_afresh(int handle, long long offset) {
    if (dos_seam_ask(dos_call::seek, nullptr, 0) == -1) return -1;
    long long now = host_seek(handle, offset, DOS_SEEK_SET);
    if (read_ahead* s = slot_of(handle); s && now >= 0) {
        s->start = now;
        s->fill = s->at = 0;
    }
    return now;
}
