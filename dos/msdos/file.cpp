// Files over DOS's own calls (INT 21h): the host's calls of dos/host.h.
//
// DOS decides here what the other hosts' files make up: the sharing mode
// goes to DOS with the open, and DOS refuses a read-only file, a directory
// or a conflicting open itself, with its own error codes. One case DOS
// without SHARE (and DOSBox) lets pass: a deny-all open of a file that
// this process already holds open, or any open of a file it holds
// deny-all. The layer would then cut a file that is still being read, so
// each open notes the file's canonical name (TRUENAME, AH=60h), and such
// an open is refused as SHARE would refuse it, with error 5. Two names can
// still be one file (two drive letters of a network drive or a redirector
// for one folder): an open for writing is refused too where DOS tells of
// it what it tells of a file we are reading, its size, date and time and
// first bytes.
//
// A cut is checked by the length that DOS gives afterwards: where it is not
// 0 (DOSBox, after a write that found the disk full, moves nowhere on a
// seek that it answers with success), the file is made empty again by its
// name.
#include "dos/host.h"

#include <cstring>

#include "dos/keyboard.h"
#include "int86.h"

namespace {

std::uint16_t g_error = 0;  // DOS's code for the last failure

int failed(const dos_regs& r) {
    g_error = static_cast<std::uint16_t>(r.ax);
    return -1;
}

// The canonical names of our open disk files, by handle.
struct held_file {
    int handle = -1;
    unsigned mode = 0;  // DOS's open mode: the access and the sharing mode
    bool made = false;  // by its open: no file that another handle had open
    bool written = false;  // DOS holds bytes of ours for it
    char name[128] = {};
};
held_file g_held[12];

bool canonical_name(const char* name, char (&out)[128]) {
    dos_regs r;
    r.ax = 0x6000;
    r.si = reinterpret_cast<std::uintptr_t>(name);
    r.di = reinterpret_cast<std::uintptr_t>(out);
    return !dos_int21(r);
}

constexpr unsigned kShareBits = 0x70, kAccessBits = 0x03;

bool conflicts(const char* name, int share) {
    for (const held_file& h : g_held)
        if (h.handle >= 0 && std::strcmp(h.name, name) == 0 &&
            (share == DOS_DENYALL || (h.mode & kShareBits) == DOS_DENYALL))
            return true;
    return false;
}

held_file* held(int handle) {
    for (held_file& h : g_held)
        if (h.handle == handle) return &h;
    return nullptr;
}

void note(int handle, unsigned mode, bool made, const char (&name)[128]) {
    if (held_file* h = held(-1)) {
        h->handle = handle;
        h->mode = mode;
        h->made = made;
        h->written = false;
        std::memcpy(h->name, name, sizeof name);
    }
}

void forget(int handle) {
    if (held_file* h = held(handle)) h->handle = -1;
}

int open_file(const char* name, unsigned mode) {
    dos_regs r;
    r.ax = 0x3D00 | mode;
    r.dx = reinterpret_cast<std::uintptr_t>(name);
    return dos_int21(r) ? failed(r) : static_cast<int>(r.ax & 0xFFFF);
}

int close_file(int handle) {
    dos_regs r;
    r.ax = 0x3E00;
    r.bx = static_cast<std::uint32_t>(handle);
    return dos_int21(r) ? failed(r) : 0;
}

// Makes the missing file `name` (DOS 3.0's create-new, which fails when it
// exists) and closes it again, for the open with its sharing mode.
bool make_file(const char* name) {
    dos_regs r;
    r.ax = 0x5B00;
    r.dx = reinterpret_cast<std::uintptr_t>(name);
    if (dos_int21(r)) {
        if ((r.ax & 0xFFFF) == 80) return true;  // made meanwhile by someone else
        failed(r);
        return false;
    }
    close_file(static_cast<int>(r.ax & 0xFFFF));
    return true;
}

// The handles opened to append: DOS has no such mode, so each write of
// theirs is put at the end of the file first.
std::uint32_t g_append = 0;
constexpr int kSeekEnd = 2;  // DOS's own origin beside DOS_SEEK_SET and DOS_SEEK_CUR

bool appends(int handle) { return handle >= 0 && handle < 32 && (g_append >> handle & 1); }

// A read or write of a buffer that DOS can reach, in pieces of at most
// 127 sectors: in our segment or in conventional memory beyond it, where
// DOS moves the bytes itself; through a piece of our segment where the
// buffer lies in extended memory.
char g_bounce[1024];
constexpr std::size_t kMostAtOnce = 127 * 512;

long transfer(unsigned function, int handle, dos_far_address at, std::size_t count) {
    dos_regs r;
    r.ax = function << 8;
    r.bx = static_cast<std::uint32_t>(handle);
    r.cx = count;
    r.dx = at.offset;
    if (dos_int21_ds(r, at.segment)) return failed(r);
    return static_cast<long>(r.ax & 0xFFFF);
}

long transfer_all(unsigned function, int handle, char* buf, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        std::size_t n = count - done < kMostAtOnce ? count - done : kMostAtOnce;
        dos_far_address at;
        const bool reached = dos_real_address(buf + done, n, at);
        if (!reached) {
            if (n > sizeof g_bounce) n = sizeof g_bounce;
            dos_real_address(g_bounce, n, at);
            if (function == 0x40) std::memcpy(g_bounce, buf + done, n);
        }
        long got = transfer(function, handle, at, n);
        if (got < 0) return -1;
        if (!reached && function == 0x3F) std::memcpy(buf + done, g_bounce, static_cast<std::size_t>(got));
        done += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < n) {
            if (function == 0x40) {  // the disk is full: DOS's own code for it
                g_error = 0x27;
                return -1;
            }
            break;  // the end of the file
        }
    }
    return static_cast<long>(done);
}

// The first bytes of the file that `handle` reads, its position kept; -1
// when they cannot be read.
long first_bytes(int handle, char* buf, std::size_t count) {
    long long at = dos_host_seek(handle, 0, DOS_SEEK_CUR);
    if (at < 0 || dos_host_seek(handle, 0, DOS_SEEK_SET) != 0) return -1;
    long got = transfer_all(0x3F, handle, buf, count);
    return dos_host_seek(handle, at, DOS_SEEK_SET) == at ? got : -1;
}

// Whether the file `name`, just opened as `handle` for writing, is one that
// another of our handles reads: the same size, date and time, and first
// bytes. Its first bytes are read through an open of its own, which a DOS
// whose SHARE refuses it answers itself.
bool read_by_us(int handle, const char* name) {
    dos_file_stamp mine;
    if (dos_host_stamp(handle, mine) != 0) return false;
    constexpr std::size_t kCompared = sizeof g_bounce / 2;
    char* theirs = g_bounce + kCompared;
    for (const held_file& h : g_held) {
        dos_file_stamp other;
        if (h.handle < 0 || h.handle == handle || (h.mode & kAccessBits) != 0) continue;
        if (dos_host_stamp(h.handle, other) != 0 || !same_version(other, mine)) continue;
        long n = first_bytes(h.handle, theirs, kCompared);
        int reader = n < 0 ? -1 : open_file(name, DOS_DENYNONE);
        if (reader < 0) continue;
        long m = transfer_all(0x3F, reader, g_bounce, kCompared);
        close_file(reader);
        if (m == n && std::memcmp(g_bounce, theirs, static_cast<std::size_t>(n)) == 0) return true;
    }
    return false;
}

// DOS cuts a file where a write of no bytes is made: true when DOS then
// gives it a length of 0.
bool cut_in_place(int handle) {
    if (dos_host_seek(handle, 0, DOS_SEEK_SET) < 0) return false;
    dos_regs r;
    r.ax = 0x4000;
    r.bx = static_cast<std::uint32_t>(handle);
    if (dos_int21(r)) {
        failed(r);
        return false;
    }
    return dos_host_seek(handle, 0, kSeekEnd) == 0;
}

// Puts the open file of `fresh` in `handle`'s place (AH=46h, which closes
// what `handle` had open) and closes `fresh`: true when `handle` then
// holds it, and it is empty.
bool takes_place_empty(int fresh, int handle) {
    dos_regs r;
    r.ax = 0x4600;
    r.bx = static_cast<std::uint32_t>(fresh);
    r.cx = static_cast<std::uint32_t>(handle);
    bool moved = !dos_int21(r);
    close_file(fresh);
    return moved && dos_host_seek(handle, 0, kSeekEnd) == 0;
}

// Empties the file of `handle` by its name instead: the handle is closed,
// the file made anew (AH=3Ch cuts it) and opened again as before, in the
// same handle's place (AH=46h), so that the hold and the later close stay
// as they were.
bool empty_by_name(int handle) {
    held_file* h = held(handle);
    if (!h) return false;
    close_file(handle);
    dos_regs r;
    r.ax = 0x3C00;
    r.cx = 0;
    r.dx = reinterpret_cast<std::uintptr_t>(h->name);
    if (dos_int21(r)) {
        failed(r);
        return false;
    }
    close_file(static_cast<int>(r.ax & 0xFFFF));
    int again = open_file(h->name, h->mode);
    return again >= 0 && takes_place_empty(again, handle);
}

// Empties the file of `handle`, not yet written through it, in one DOS
// call: the file made anew by its name beside the handle (AH=3Ch cuts it
// and writes its directory entry with the FAT, where a write of no bytes
// may leave the FAT freed on the disk under the old entry until the
// commit), and the new handle takes the old one's place (AH=46h). False,
// with the handle as it was, where DOS refuses the second open (SHARE,
// which our own deny-all open meets). A handle written through is not
// made anew: closing it in the new one's place would write its entry
// back over the new.
bool made_anew(int handle) {
    held_file* h = held(handle);
    if (!h || h->written) return false;
    dos_regs r;
    r.ax = 0x4300;
    r.dx = reinterpret_cast<std::uintptr_t>(h->name);
    if (dos_int21(r)) return false;
    r.ax = 0x3C00;
    r.cx &= 0x26;  // archive, system, hidden: what the file had
    r.dx = reinterpret_cast<std::uintptr_t>(h->name);
    return !dos_int21(r) && takes_place_empty(static_cast<int>(r.ax & 0xFFFF), handle);
}

// What tells an open disk file apart from the others: the drive and the
// directory entry's place, where DOS's System File Table notes them
// (MS-DOS 4 and later, FreeDOS: the entry's sector at 1Bh, its place in
// the sector at 1Fh); else (DOSBox, which keeps no place, DOS 3, a network
// drive) the name that the table gives (at 20h, as an FCB has it), with
// the size, date and time.
struct file_key {
    std::uint32_t size, modified;
    std::uint8_t drive;
    std::uint8_t entry[16];  // the place, 5 bytes, then the name, as the table has them
};
constexpr std::size_t kPlaceBytes = 5;

// The table's entry of `handle`, read into `key`: INT 2Fh AX=1220h gives
// its number in our handle table, AX=1216h its address. True where its
// place is noted; nothing is read where DOS gives no entry, nor on a DOS
// before 4, whose entry has another layout.
bool read_entry(int handle, file_key& key) {
    dos_regs r;
    r.ax = 0x3000;
    dos_int21(r);
    if ((r.ax & 0xFF) < 4) return false;
    r.ax = 0x1220;
    r.bx = static_cast<std::uint32_t>(handle);
    std::uint16_t seg, off;
    if (dos_int2f_far(r, seg, off)) return false;
    r.ax = 0x1216;
    r.bx = dos_peek8(seg, off);  // FFh, a closed handle, is beyond every table
    if (dos_int2f_far(r, seg, off)) return false;
    std::uint16_t info = dos_peek16(seg, static_cast<std::uint16_t>(off + 0x05));
    key.drive = info & 0x3F;
    bool placed = false;
    for (std::uint16_t i = 0; i < sizeof key.entry; ++i) {
        key.entry[i] = dos_peek8(seg, static_cast<std::uint16_t>(off + 0x1B + i));
        placed = placed || (i < kPlaceBytes && key.entry[i] != 0);
    }
    return placed && !(info & 0x8080);  // a device (bit 7) or a remote file (bit 15) has none
}

// The key of the disk file `handle`, and whether its place is noted; false
// for a device or a handle that is not open.
bool key_of(int handle, file_key& key, bool& placed) {
    key = {};
    dos_host_file file;
    dos_file_stamp stamp;
    if (dos_host_stat(handle, file) != 0 || file.kind != dos_host_kind::disk || dos_host_stamp(handle, stamp) != 0)
        return false;
    key.size = static_cast<std::uint32_t>(stamp.size);
    key.modified = static_cast<std::uint32_t>(stamp.modified);
    placed = read_entry(handle, key);
    return true;
}

}  // namespace

dos_err dos_host_error() {
    switch (g_error) {
        case 5:   // access denied
        case 12:  // invalid access code
        case 32:  // sharing violation
        case 33:  // lock violation
        case 65:  // network access denied
            return dos_err::access_refused;
        case 2:   // file not found
        case 3:   // path not found
        case 15:  // invalid drive
            return dos_err::not_found;
        case 4: return dos_err::no_handle;
        default: return dos_err::other;
    }
}

bool dos_host_error_is_permission() { return false; }

const char* dos_host_name(const char* path, bool, std::string&) { return path; }

int dos_host_open(const char* name, const dos_host_access& access) {
    unsigned mode = static_cast<unsigned>(access.share) | (access.read && access.write ? 2 : access.write ? 1 : 0);
    char canonical[128];
    bool known = canonical_name(name, canonical);
    if (known && conflicts(canonical, access.share)) {
        g_error = 5;
        return -1;
    }
    int handle = open_file(name, mode);
    bool made = false;  // by this open: no file that we read
    if (handle < 0 && g_error == 2 && access.create) {
        if (!make_file(name)) return -1;
        made = true;
        handle = open_file(name, mode);
    }
    if (handle < 0) return -1;
    dos_host_file file;
    bool disk = dos_host_stat(handle, file) == 0 && file.kind == dos_host_kind::disk;
    if (disk && access.write && !made && read_by_us(handle, name)) {
        close_file(handle);
        g_error = 5;
        return -1;
    }
    if (known && disk) note(handle, mode, made, canonical);
    if (access.append) {
        if (handle >= 32) {  // beyond what the set below holds
            dos_host_close(handle);
            g_error = 4;
            return -1;
        }
        g_append |= 1u << handle;
    }
    return handle;
}

int dos_host_stat(int handle, dos_host_file& file) {
    dos_regs r;
    r.ax = 0x4400;
    r.bx = static_cast<std::uint32_t>(handle);
    if (dos_int21(r)) return failed(r);
    file.kind = (r.dx & 0x80) ? dos_host_kind::device : dos_host_kind::disk;
    file.read_only = false;  // DOS refused the open already
    return 0;
}

namespace {

// Seconds since midnight of DOS's packed time.
long seconds_of(std::uint32_t time) { return (time >> 11) * 3600l + (time >> 5 & 63) * 60 + (time & 31) * 2; }

// DOS's clock now, packed as DOS packs a file's date << 16 | time.
std::uint32_t packed_now() {
    dos_regs d, t;
    d.ax = 0x2A00;
    dos_int21(d);
    t.ax = 0x2C00;
    dos_int21(t);
    std::uint32_t date = ((d.cx & 0xFFFF) - 1980) << 9 | (d.dx >> 8 & 0xFF) << 5 | (d.dx & 0xFF);
    std::uint32_t time = (t.cx >> 8 & 0xFF) << 11 | (t.cx & 0xFF) << 5 | (t.dx >> 8 & 0xFF) / 2;
    return date << 16 | time;
}

}  // namespace

// The same place of the same drive where DOS notes both; else the same
// name, size, date and time, where a file that our open made is no file
// that standard output had open.
bool dos_host_is_std_output(int handle) {
    file_key mine, theirs;
    bool my_place, their_place;
    if (!key_of(handle, mine, my_place)) return false;
    const held_file* ours = held(handle);
    for (int std_handle = 1; std_handle <= 2; ++std_handle) {
        if (!key_of(std_handle, theirs, their_place)) continue;
        bool same = my_place && their_place
                        ? mine.drive == theirs.drive && std::memcmp(mine.entry, theirs.entry, kPlaceBytes) == 0
                        : !(ours && ours->made) && mine.size == theirs.size && mine.modified == theirs.modified &&
                              std::memcmp(mine.entry + kPlaceBytes, theirs.entry + kPlaceBytes,
                                          sizeof mine.entry - kPlaceBytes) == 0;
        if (same) return true;
    }
    return false;
}

// DOS gives the size by a seek to the end, from which the position is put back.
int dos_host_stamp(int handle, dos_file_stamp& stamp) {
    long long here = dos_host_seek(handle, 0, DOS_SEEK_CUR), end = dos_host_seek(handle, 0, kSeekEnd);
    if (here < 0 || end < 0 || dos_host_seek(handle, here, DOS_SEEK_SET) < 0) return -1;
    dos_regs r;
    r.ax = 0x5700;
    r.bx = static_cast<std::uint32_t>(handle);
    if (dos_int21(r)) return failed(r);
    std::uint32_t modified = (r.dx & 0xFFFF) << 16 | (r.cx & 0xFFFF), now = packed_now();
    stamp = {static_cast<unsigned long long>(end), modified, 0, 0, 0, false};
    // DOS's clock ticks every 2 s: within 4 s on the same day, or later; in
    // the first 4 s of a day, any time of an earlier one (a change in the
    // last tick before midnight), which costs no more than a second read.
    const long since_midnight = seconds_of(now & 0xFFFF);
    stamp.recent = modified >> 16 == now >> 16 ? since_midnight < seconds_of(modified & 0xFFFF) + 4
                                               : modified > now || since_midnight < 4;
    return 0;
}

// DOS holds the sharing mode itself.
int dos_host_hold(int, int) { return 0; }

long dos_host_read(int handle, void* buf, std::size_t count) {
    return transfer_all(0x3F, handle, static_cast<char*>(buf), count);
}

long dos_host_write(int handle, const char* buf, std::size_t count) {
    if (count == 0) return 0;  // a write of nothing would cut the file
    if (appends(handle) && dos_host_seek(handle, 0, kSeekEnd) < 0) return -1;
    if (held_file* h = held(handle)) h->written = true;
    return transfer_all(0x40, handle, const_cast<char*>(buf), count);
}

long long dos_host_seek(int handle, long long offset, int whence) {
    if (offset < 0 ? whence == DOS_SEEK_SET : offset > 0xFFFFFFFFll) {
        g_error = 0x19;  // seek error
        return -1;
    }
    dos_regs r;
    r.ax = 0x4200 | static_cast<unsigned>(whence);
    r.bx = static_cast<std::uint32_t>(handle);
    std::uint32_t to = static_cast<std::uint32_t>(offset);
    r.cx = to >> 16;
    r.dx = to & 0xFFFF;
    if (dos_int21(r)) return failed(r);
    return static_cast<long long>((r.dx & 0xFFFF) << 16 | (r.ax & 0xFFFF));
}

namespace {

// AH=68h: DOS writes out the file's buffers, its directory entry and the
// FAT. True where DOS refused.
bool commit_to_disk(int handle, dos_regs& r) {
    r.ax = 0x6800;
    r.bx = static_cast<std::uint32_t>(handle);
    return dos_int21(r);
}

}  // namespace

// A file is committed only when it is whole (dos/stream.h): from then on
// Ctrl+C lets the run end as it would have.
int dos_host_commit(int handle) {
    dos_regs r;
    if (commit_to_disk(handle, r)) return failed(r);
    dos_let_break_pass();
    return 0;
}

// The cut goes to the disk at once, in one call where the file can be
// made anew (made_anew), and committed (commit_to_disk): a power lost
// afterwards finds the file empty, never its old size over clusters that
// DOS has freed and may give to another file. A DOS before 3.3 has no
// commit, and a cut in place stays as DOS left it.
int dos_host_cut(int handle) {
    if (!made_anew(handle) && !cut_in_place(handle) && !empty_by_name(handle)) return -1;
    dos_regs r;
    commit_to_disk(handle, r);
    return 0;
}

// A write of no bytes cuts the file where the handle is; where DOS does
// not, its length says so.
int dos_host_cut_at(int handle, long long length) {
    if (dos_host_seek(handle, length, DOS_SEEK_SET) != length) return -1;
    dos_regs r;
    r.ax = 0x4000;
    r.bx = static_cast<std::uint32_t>(handle);
    if (dos_int21(r)) return failed(r);
    return dos_host_seek(handle, 0, kSeekEnd) == length ? 0 : -1;
}

int dos_host_close(int handle) {
    forget(handle);
    if (appends(handle)) g_append &= ~(1u << handle);
    return close_file(handle);
}

int dos_stdin_byte() {
    unsigned char c;
    long got = transfer_all(0x3F, 0, reinterpret_cast<char*>(&c), 1);
    return got == 1 ? c : DOS_EOF;
}

bool dos_host_stdout_write(const char* text, std::size_t len) {
    return len == 0 || transfer_all(0x40, 1, const_cast<char*>(text), len) == static_cast<long>(len);
}
