#include "dos/stream.h"

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dos/file.h"
#include "dos/text.h"

struct dos_stream {
    int handle = -1;
    char* buf = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;
    long long flushed = 0;  // the bytes written to the file
    bool failed = false;    // a write fell short: the file lacks bytes
};

namespace {

// The handles (plus one: 0 is a free slot) of the streams not yet closed,
// in plain slots that a signal handler may read at any moment.
volatile std::sig_atomic_t g_unfinished[8];

bool remember(int handle) {
    for (auto& slot : g_unfinished)
        if (slot == 0) {
            slot = handle + 1;
            return true;
        }
    return false;
}

void forget(int handle) {
    for (auto& slot : g_unfinished)
        if (slot == handle + 1) slot = 0;
}

void put(dos_stream* s, const char* p, std::size_t n) {
    if (n == 0) return;
    if (dos_write(s->handle, p, n) != static_cast<long>(n)) s->failed = true;
    s->flushed += static_cast<long long>(n);
}

void flush(dos_stream* s) {
    put(s, s->buf, s->used);
    s->used = 0;
}

}  // namespace

dos_stream* dos_fdopen(int handle, const char* mode) {
    if (handle < 0 || !mode || mode[0] != 'w') return nullptr;
    static const bool cut_at_exit = std::atexit(dos_cut_unfinished_streams) == 0;
    if (!cut_at_exit) return nullptr;
    dos_stream* s = new (std::nothrow) dos_stream;
    if (!s) return nullptr;
    if (!remember(handle)) {
        delete s;
        return nullptr;
    }
    s->handle = handle;
    return s;
}

int dos_setvbuf(dos_stream* s, std::size_t size) {
    char* b = new (std::nothrow) char[size + kStreamSpill];
    if (!b) return -1;
    flush(s);
    delete[] s->buf;
    s->buf = b;
    s->size = size;
    return 0;
}

void dos_fwrite(dos_stream* s, const void* data, std::size_t len) {
    if (len == 0) return;  // nothing to copy, and a stream without a buffer has no place to copy it to
    const char* p = static_cast<const char*>(data);
    if (s->used + len > s->size) flush(s);
    if (len > s->size) {
        put(s, p, len);
        return;
    }
    std::memcpy(s->buf + s->used, p, len);
    s->used += len;
}

char* dos_stream_room(dos_stream* s, std::size_t len) {
    if (len > s->size) return nullptr;
    if (s->used + len > s->size) flush(s);
    return s->buf + s->used;
}

void dos_stream_took(dos_stream* s, std::size_t len) { s->used += len; }

long long dos_ftell(const dos_stream* s) { return s->flushed + static_cast<long long>(s->used); }

void dos_fback(dos_stream* s, long long at) {
    if (at >= s->flushed) {
        s->used = static_cast<std::size_t>(at - s->flushed);
        return;
    }
    s->used = 0;
    if (dos_cut_back(s->handle, at) != 0) s->failed = true;
    s->flushed = at;
}

void dos_fprintf(dos_stream* s, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    dos_vformat(format, ap, [s](const char* text, std::size_t len) { dos_fwrite(s, text, len); });
    va_end(ap);
}

int dos_fclose(dos_stream* s) {
    flush(s);
    bool ok = !s->failed && dos_commit(s->handle) == 0;
    if (!ok) dos_cut_to_zero(s->handle);
    forget(s->handle);
    if (dos_close(s->handle) != 0) ok = false;
    delete[] s->buf;
    delete s;
    return ok ? 0 : -1;
}

void dos_cut_unfinished_streams() {
    for (auto& slot : g_unfinished) {
        int handle = slot;
        if (handle) dos_cut_to_zero(handle - 1);
    }
}
