#include "dos/read_ahead.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "dos/file.h"
#include "dos/host.h"
#include "dos/seam.h"

namespace {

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

}  // namespace

void dos_read_ahead_open(int handle) {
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

void dos_read_ahead_close(int handle) {
    if (read_ahead* s = slot_of(handle)) {
        std::free(s->block);
        *s = {};
    }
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
