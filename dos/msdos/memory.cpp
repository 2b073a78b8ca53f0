// The directory table's memory on MS-DOS: conventional memory from DOS
// where the block fits, else extended memory from the XMS driver, locked
// and reached through our 4 GiB segment limits. Under a V86 monitor our
// pointers reach no further than our own segment: small blocks come from
// its heap, and a large table from conventional memory beyond it, reached
// through GS a piece at a time.
#include "dos/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "int86.h"
#include "runtime.h"

namespace {

enum class source { dos, xms };

struct far_block {
    void* at = nullptr;  // nullptr: the slot is free
    source from = source::dos;
    std::uint16_t id = 0;  // the DOS segment, or the XMS handle
};

far_block g_blocks[8];

struct far_entry {
    std::uint16_t offset, segment;
};
far_entry g_xms{0, 0};
bool g_xms_looked = false;
bool g_xms3 = false;
bool g_a20 = false;

// Calls the XMS driver: AH the function. Returns AX (1 for success).
std::uint16_t xms(std::uint32_t& ax, std::uint32_t& bx, std::uint32_t& dx) {
    asm volatile("push %%ebp\n\tlcallw *%[entry]\n\tpop %%ebp"
                 : "+a"(ax), "+b"(bx), "+d"(dx)
                 : [entry] "m"(g_xms)
                 : "ecx", "esi", "edi", "cc", "memory");
    dos_refresh_flat();
    return static_cast<std::uint16_t>(ax);
}

bool find_xms() {
    if (g_xms_looked) return g_xms.segment != 0;
    g_xms_looked = true;
    dos_regs r;
    r.ax = 0x4300;
    dos_int<0x2F>(r);
    if ((r.ax & 0xFF) != 0x80) return false;
    r.ax = 0x4310;
    std::uint16_t es;
    asm volatile("pushw %%es\n\tint $0x2F\n\tmov %%es, %0\n\tpopw %%es" : "=r"(es), "+a"(r.ax), "+b"(r.bx) : : "cc", "memory");
    g_xms = {static_cast<std::uint16_t>(r.bx), es};
    std::uint32_t ax = 0, bx = 0, dx = 0;
    xms(ax, bx, dx);
    g_xms3 = (ax & 0xFFFF) >= 0x300;
    return true;
}

void* from_dos(std::uint32_t bytes, far_block& b) {
    dos_regs r;
    r.ax = 0x4800;
    r.bx = (bytes + 15) / 16;
    if (bytes > 0xFFFF0 || dos_int21(r)) return nullptr;
    b = {dos_linear((r.ax & 0xFFFF) << 4), source::dos, static_cast<std::uint16_t>(r.ax)};
    return b.at;
}

void* from_xms(std::uint32_t bytes, far_block& b) {
    if (!find_xms()) return nullptr;
    std::uint32_t kb = (bytes + 1023) / 1024;
    if (!g_xms3 && kb > 0xFFFF) return nullptr;
    std::uint32_t ax = g_xms3 ? 0x8900 : 0x0900, bx = 0, dx = kb;
    if (xms(ax, bx, dx) != 1) return nullptr;
    std::uint16_t handle = static_cast<std::uint16_t>(dx);
    ax = 0x0C00;
    if (xms(ax, bx, dx = handle) != 1) {
        ax = 0x0A00;
        xms(ax, bx, dx = handle);
        return nullptr;
    }
    std::uint32_t linear = (dx & 0xFFFF) << 16 | (bx & 0xFFFF);
    if (!g_a20) {
        ax = 0x0500;
        g_a20 = xms(ax, bx, dx) == 1;
    }
    b = {dos_linear(linear), source::xms, handle};
    return b.at;
}

void give_back_to_dos(std::uint16_t segment) {
    std::uint32_t ax = 0x4900;
    asm volatile("pushw %%es\n\tmov %w1, %%es\n\tint $0x21\n\tpopw %%es" : "+a"(ax) : "r"(segment) : "cc", "memory");
}

void give_back(far_block& b) {
    if (b.from == source::dos) {
        give_back_to_dos(b.id);
    } else {
        std::uint32_t ax = 0x0D00, bx = 0, dx = b.id;
        xms(ax, bx, dx);
        ax = 0x0A00;
        dx = b.id;
        xms(ax, bx, dx);
    }
    b = {};
}

// Far blocks lie below 1 MiB: GS takes the paragraph of a linear address,
// and a piece of up to 32 KiB is reached from the remaining offset (0-15),
// inside the 64 KiB that a V86 monitor lets a segment reach.
constexpr std::size_t kFarPiece = 0x8000;

// Loads GS for the piece from `linear` on and returns the piece's offset.
std::uint32_t far_piece(std::uint32_t linear) {
    asm volatile("mov %w0, %%gs" : : "r"(static_cast<std::uint16_t>(linear >> 4)) : "memory");
    return linear & 15;
}

std::size_t piece_of(std::size_t bytes) { return bytes < kFarPiece ? bytes : kFarPiece; }

// A piece by the string instructions with 32-bit addresses (ECX, ESI,
// EDI), a word at a time, then its last bytes: a path of a sort's compare,
// a record of its moves. The far side is GS's; a store goes through ES,
// which is ours again after.
void get_piece(std::uint32_t at, char* out, std::size_t n) {
    std::uint32_t to = reinterpret_cast<std::uintptr_t>(out), words = n / 4;
    asm volatile("addr32 rep movsl %%gs:(%%esi), %%es:(%%edi)\n\tmovl %%edx, %%ecx\n\t"
                 "addr32 rep movsb %%gs:(%%esi), %%es:(%%edi)"
                 : "+S"(at), "+D"(to), "+c"(words)
                 : "d"(n % 4)
                 : "memory");
}

void put_piece(std::uint32_t at, const char* in, std::size_t n) {
    std::uint32_t from = reinterpret_cast<std::uintptr_t>(in), words = n / 4;
    asm volatile("pushw %%es\n\tmovw %%gs, %%ax\n\tmovw %%ax, %%es\n\taddr32 rep movsl\n\t"
                 "movl %%edx, %%ecx\n\taddr32 rep movsb\n\tpopw %%es"
                 : "+S"(from), "+D"(at), "+c"(words)
                 : "d"(n % 4)
                 : "eax", "memory");
}

void zero_piece(std::uint32_t at, std::size_t n) {
    std::uint32_t words = n / 4;
    asm volatile("pushw %%es\n\tmovw %%gs, %%dx\n\tmovw %%dx, %%es\n\txorl %%eax, %%eax\n\t"
                 "addr32 rep stosl\n\tmovl %%ebx, %%ecx\n\taddr32 rep stosb\n\tpopw %%es"
                 : "+D"(at), "+c"(words)
                 : "b"(n % 4)
                 : "eax", "edx", "memory");
}

// Calls body(offset, done, n) for each piece of the far bytes from
// `linear` on, GS loaded for it: `done` bytes lie before it.
template <class Body>
void for_each_piece(std::uint32_t linear, std::size_t bytes, Body body) {
    for (std::size_t done = 0; done < bytes;) {
        std::size_t n = piece_of(bytes - done);
        body(far_piece(linear + done), done, n);
        done += n;
    }
}

void far_zero(std::uint32_t linear, std::uint32_t bytes) {
    for_each_piece(linear, bytes, [](std::uint32_t at, std::size_t, std::size_t n) { zero_piece(at, n); });
}

}  // namespace

void dos_far_get(std::uint32_t linear, void* to, std::size_t bytes) {
    char* out = static_cast<char*>(to);
    for_each_piece(linear, bytes, [out](std::uint32_t at, std::size_t done, std::size_t n) { get_piece(at, out + done, n); });
}

void dos_far_put(std::uint32_t linear, const void* from, std::size_t bytes) {
    const char* in = static_cast<const char*>(from);
    for_each_piece(linear, bytes, [in](std::uint32_t at, std::size_t done, std::size_t n) { put_piece(at, in + done, n); });
}

// Through a piece of our stack: one segment register reaches one place.
void dos_far_move(std::uint32_t to, std::uint32_t from, std::size_t bytes) {
    char piece[256];
    while (bytes) {
        std::size_t n = bytes < sizeof piece ? bytes : sizeof piece;
        dos_far_get(from, piece, n);
        dos_far_put(to, piece, n);
        to += n;
        from += n;
        bytes -= n;
    }
}

dos_huge dos_huge_alloc(std::size_t count, std::size_t size) {
    if (dos_flat) return {static_cast<char*>(dos_calloc(count, size))};
    if (size && count > UINT32_MAX / size) return {};
    std::uint32_t bytes = count * size;
    dos_regs r;
    r.ax = 0x4800;
    r.bx = (bytes + 15) / 16;
    if (bytes <= 0xFFFF0 && !dos_int21(r)) {
        std::uint32_t linear = (r.ax & 0xFFFF) << 4;
        far_zero(linear, bytes);
        return {nullptr, linear};
    }
    return {static_cast<char*>(std::calloc(count, size))};
}

void dos_huge_free(dos_huge& block) {
    if (block.at)
        dos_free(block.at);
    else if (block.linear)
        give_back_to_dos(static_cast<std::uint16_t>(block.linear >> 4));
    block = {};
}

void* dos_calloc(std::size_t count, std::size_t size) {
    if (size && count > UINT32_MAX / size) return nullptr;
    std::uint32_t bytes = count * size;
    if (!dos_flat) return std::calloc(count, size);
    for (far_block& b : g_blocks) {
        if (b.at) continue;
        void* p = from_dos(bytes, b);
        if (!p) p = from_xms(bytes, b);
        if (!p) return std::calloc(count, size);
        std::memset(p, 0, bytes);
        return p;
    }
    return std::calloc(count, size);
}

void dos_free(void* p) {
    if (!p) return;
    for (far_block& b : g_blocks)
        if (b.at == p) return give_back(b);
    std::free(p);
}

void dos_release_far_memory() {
    for (far_block& b : g_blocks)
        if (b.at) give_back(b);
    if (g_a20) {
        std::uint32_t ax = 0x0600, bx = 0, dx = 0;
        xms(ax, bx, dx);
        g_a20 = false;
    }
}
