// The few C library functions the program uses, the near heap, and the
// C++ runtime's memory and error entry points: no hosted library exists
// for real-mode DOS. A string instruction in 16-bit code counts in CX and
// addresses through SI and DI, and goes wrong on any block beyond 64 KiB:
// the copy, the fill, the compare and the search take them only with the
// address-size prefix (addr32), which makes them count in ECX and address
// through ESI and EDI; everything else is plain loops.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <cstdio>

#include "dos/guard.h"
#include "runtime.h"

extern "C" {

// A word at a time, then the last bytes: ES is our segment, as DS, and
// the direction flag clear, as the calling convention has it.
void* memcpy(void* dst, const void* src, std::size_t n) {
    std::uint32_t d = reinterpret_cast<std::uintptr_t>(dst), s = reinterpret_cast<std::uintptr_t>(src);
    std::uint32_t words = n / 4, bytes = n % 4;
    asm volatile("addr32 rep movsl\n\tmovl %[bytes], %%ecx\n\taddr32 rep movsb"
                 : "+D"(d), "+S"(s), "+c"(words)
                 : [bytes] "rm"(bytes)
                 : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, std::size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    auto* s = static_cast<const unsigned char*>(src);
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    for (; n >= 4; n -= 4)
        *reinterpret_cast<std::uint32_t*>(d + n - 4) = *reinterpret_cast<const std::uint32_t*>(s + n - 4);
    for (volatile unsigned char* v = d; n--;) v[n] = s[n];
    return dst;
}

void* memset(void* dst, int c, std::size_t n) {
    std::uint32_t d = reinterpret_cast<std::uintptr_t>(dst);
    std::uint32_t w = 0x01010101u * static_cast<unsigned char>(c), words = n / 4, bytes = n % 4;
    asm volatile("addr32 rep stosl\n\tmovl %[bytes], %%ecx\n\taddr32 rep stosb"
                 : "+D"(d), "+c"(words)
                 : "a"(w), [bytes] "rm"(bytes)
                 : "memory");
    return dst;
}

// Byte by byte to the first that differs: ZF tells whether there was one,
// CF which of the two is below.
int memcmp(const void* a, const void* b, std::size_t n) {
    if (n == 0) return 0;
    std::uint32_t x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    bool same, below;
    asm volatile("addr32 repe cmpsb"
                 : "+S"(x), "+D"(y), "+c"(n), "=@ccz"(same), "=@ccb"(below)
                 :
                 : "memory");
    return same ? 0 : below ? -1 : 1;
}

// Under their C names; <cstring> declares only C++ overloads of these two.
void* c_memchr(const void* p, int c, std::size_t n) __asm__("memchr");
char* c_strchr(const char* s, int c) __asm__("strchr");

// To the first byte that is `c`: ZF tells whether one was.
void* c_memchr(const void* p, int c, std::size_t n) {
    if (n == 0) return nullptr;
    std::uint32_t at = reinterpret_cast<std::uintptr_t>(p);
    bool found;
    asm volatile("addr32 repne scasb"
                 : "+D"(at), "+c"(n), "=@ccz"(found)
                 : "a"(c)
                 : "memory");
    return found ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(at - 1)) : nullptr;
}

std::size_t strlen(const char* s) {
    const char* e = s;
    while (*e) ++e;
    return static_cast<std::size_t>(e - s);
}

int strcmp(const char* a, const char* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    return x == y ? 0 : x < y ? -1 : 1;
}

char* c_strchr(const char* s, int c) {
    for (;; ++s) {
        if (*s == static_cast<char>(c)) return const_cast<char*>(s);
        if (!*s) return nullptr;
    }
}

}  // extern "C"

namespace {

// The formatted output of vsnprintf: the flags, width, precision and
// lengths that the program's formats use (%s %c %d %u %x %%, "-", "0",
// "*", l, z). Numbers are 32-bit: the 386 divides no wider by itself.
struct sink {
    char* buf;
    std::size_t size;
    std::size_t len = 0;
    void put(char c) {
        if (len + 1 < size) buf[len] = c;
        ++len;
    }
};

void put_padded(sink& out, const char* text, std::size_t n, int width, bool left, char pad) {
    std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    if (!left)
        for (std::size_t i = n; i < w; ++i) out.put(pad);
    for (std::size_t i = 0; i < n; ++i) out.put(text[i]);
    if (left)
        for (std::size_t i = n; i < w; ++i) out.put(' ');
}

void put_number(sink& out, unsigned long v, bool negative, unsigned base, bool upper, int width, bool left,
                char pad) {
    char digits[24];
    std::size_t n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = set[v % base];
        v /= base;
    } while (v);
    if (negative) {
        if (pad == '0') {
            out.put('-');
            --width;
        } else {
            digits[n++] = '-';
        }
    }
    char text[24];
    for (std::size_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    put_padded(out, text, n, width, left, pad);
}

}  // namespace

extern "C" int vsnprintf(char* buf, std::size_t size, const char* f, va_list ap) {
    sink out{buf, size};
    for (; *f; ++f) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        ++f;
        bool left = false;
        char pad = ' ';
        for (;; ++f) {
            if (*f == '-') left = true;
            else if (*f == '0') pad = '0';
            else break;
        }
        int width = 0;
        if (*f == '*') {
            width = va_arg(ap, int);
            ++f;
        } else {
            while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        }
        int precision = -1;
        if (*f == '.') {
            ++f;
            precision = 0;
            if (*f == '*') {
                precision = va_arg(ap, int);
                ++f;
            } else {
                while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
            }
        }
        int longs = 0;
        for (; *f == 'l' || *f == 'z'; ++f) ++longs;
        if (longs > 1) return -1;  // long long: a length the program never uses
        if (left) pad = ' ';
        switch (*f) {
            case 'd':
            case 'i': {
                long v = longs ? va_arg(ap, long) : va_arg(ap, int);
                unsigned long m = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
                put_number(out, m, v < 0, 10, false, width, left, pad);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                unsigned long v = longs ? va_arg(ap, unsigned long) : va_arg(ap, unsigned);
                put_number(out, v, false, *f == 'u' ? 10 : 16, *f == 'X', width, left, pad);
                break;
            }
            case 'c': {
                char c = static_cast<char>(va_arg(ap, int));
                put_padded(out, &c, 1, width, left, ' ');
                break;
            }
            case 's': {
                const char* s = va_arg(ap, const char*);
                if (!s) s = "(null)";
                std::size_t n = 0;
                while ((precision < 0 || n < static_cast<std::size_t>(precision)) && s[n]) ++n;
                put_padded(out, s, n, width, left, ' ');
                break;
            }
            case '%': out.put('%'); break;
            default: return -1;  // a conversion the program never uses
        }
    }
    if (size) buf[out.len < size ? out.len : size - 1] = '\0';
    return static_cast<int>(out.len);
}

extern "C" int snprintf(char* buf, std::size_t size, const char* f, ...) {
    va_list ap;
    va_start(ap, f);
    int n = vsnprintf(buf, size, f, ap);
    va_end(ap);
    return n;
}

// ---- The near heap ----
// What is left of our segment between the data and the stack: blocks with
// a size word before them, first fit, neighbours joined when freed. The
// program's own small blocks live here; dos_calloc (dos/msdos/memory.cpp)
// gives its large tables from the memory beyond the segment. The layer's
// read-ahead block of 64 KiB never fits here, so that on DOS every read
// goes to DOS, which keeps sector buffers of its own, and all the memory
// beyond is the directory table's.

namespace {

struct block {
    std::size_t size;  // bytes after this header; the low bit: in use
    block* next;       // the next block in address order
};
constexpr std::size_t kUsed = 1;
block* g_heap = nullptr;

std::size_t size_of(const block* b) { return b->size & ~kUsed; }

}  // namespace

void dos_heap_init(char* start, char* end) {
    g_heap = reinterpret_cast<block*>(start);
    g_heap->size = static_cast<std::size_t>(end - start) - sizeof(block);
    g_heap->next = nullptr;
}

extern "C" void* malloc(std::size_t n) {
    if (n > 0xFFFF) return nullptr;
    n = (n + 7) & ~std::size_t{7};
    for (block* b = g_heap; b; b = b->next) {
        if ((b->size & kUsed) || b->size < n) continue;
        if (b->size >= n + sizeof(block) + 16) {  // the rest makes a free block
            block* rest = reinterpret_cast<block*>(reinterpret_cast<char*>(b + 1) + n);
            rest->size = b->size - n - sizeof(block);
            rest->next = b->next;
            b->next = rest;
            b->size = n;
        }
        b->size |= kUsed;
        return b + 1;
    }
    return nullptr;
}

extern "C" void free(void* p) {
    if (!p) return;
    block* b = static_cast<block*>(p) - 1;
    b->size &= ~kUsed;
    for (block* a = g_heap; a; a = a->next)  // join every run of free blocks
        while (!(a->size & kUsed) && a->next && !(a->next->size & kUsed)) {
            a->size += sizeof(block) + size_of(a->next);
            a->next = a->next->next;
        }
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    if (size && count > 0xFFFF / size) return nullptr;
    void* p = malloc(count * size);
    if (p) memset(p, 0, count * size);
    return p;
}

// ---- The C++ runtime ----

void* operator new(std::size_t n) {
    if (void* p = malloc(n ? n : 1)) return p;
    dos_out_of_memory();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }

namespace std {
const nothrow_t nothrow{};
[[noreturn]] void __throw_bad_alloc() { dos_out_of_memory(); }
[[noreturn]] void __throw_bad_array_new_length() { dos_out_of_memory(); }
[[noreturn]] void __throw_length_error(const char*) { dos_out_of_memory(); }
[[noreturn]] void __throw_logic_error(const char*) { abort(); }
[[noreturn]] void __throw_out_of_range(const char*) { abort(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { abort(); }
}  // namespace std

// Destructors of static objects run at the exit, as atexit's handlers.
void* __dso_handle = nullptr;
namespace {
struct destructor {
    void (*f)(void*);
    void* arg;
};
destructor g_destructors[16];
int g_destructor_count = 0;
void run_destructors() {
    while (g_destructor_count > 0) {
        destructor& d = g_destructors[--g_destructor_count];
        d.f(d.arg);
    }
}
}  // namespace
extern "C" int __cxa_atexit(void (*f)(void*), void* arg, void*) {
    if (g_destructor_count == 0 && atexit(run_destructors) != 0) return -1;
    if (g_destructor_count == 16) return -1;
    g_destructors[g_destructor_count++] = {f, arg};
    return 0;
}
extern "C" void __cxa_pure_virtual() { abort(); }
