#include "dos/stream.h"

#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

#include "dos/file.h"
#include "dos/text.h"

struct dos_stream {
    int handle = -1;
    char* buf = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;
    bool failed = false;  // a write fell short: the file lacks bytes
};

namespace {

void put(dos_stream* s, const char* p, std::size_t n) {
    if (n == 0) return;
    if (dos_write(s->handle, p, n) != static_cast<long>(n)) s->failed = true;
}

void flush(dos_stream* s) {
    put(s, s->buf, s->used);
    s->used = 0;
}

}  // namespace

dos_stream* dos_fdopen(int handle, const char* mode) {
    if (handle < 0 || !mode || mode[0] != 'w') return nullptr;
    dos_stream* s = new (std::nothrow) dos_stream;
    if (s) s->handle = handle;
    return s;
}

int dos_setvbuf(dos_stream* s, std::size_t size) {
    char* b = new (std::nothrow) char[size];
    if (!b) return -1;
    flush(s);
    delete[] s->buf;
    s->buf = b;
    s->size = size;
    return 0;
}

void dos_fwrite(dos_stream* s, const void* data, std::size_t len) {
    const char* p = static_cast<const char*>(data);
    if (s->used + len > s->size) flush(s);
    if (len > s->size) {
        put(s, p, len);
        return;
    }
    std::memcpy(s->buf + s->used, p, len);
    s->used += len;
}

void dos_fprintf(dos_stream* s, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = dos_vformat(format, ap);
    va_end(ap);
    dos_fwrite(s, text.data(), text.size());
}

int dos_fclose(dos_stream* s) {
    flush(s);
    bool ok = !s->failed;
    if (dos_close(s->handle) != 0) ok = false;
    delete[] s->buf;
    delete s;
    return ok ? 0 : -1;
}
