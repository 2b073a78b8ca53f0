// Calls of DOS and BIOS interrupts, and bytes outside our own segment.
//
// The program is one tiny-model segment (CS = DS = ES = SS, the .COM's
// own): our pointers are offsets in it. Memory elsewhere below 1 MiB (the
// screen, the BIOS data, our environment) is reached through FS, which
// works in every mode a 386 runs DOS in, V86 included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/msdos/runtime.h"

struct dos_regs {
    std::uint32_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

// Issues interrupt N with the registers; DS and ES are our segment. Returns
// the carry flag, which DOS sets on failure (AX then holds its error code).
template <int N>
inline bool dos_int(dos_regs& r) {
    std::uint8_t carry;
    asm volatile("push %%ebp\n\tint %[n]\n\tpop %%ebp\n\tsetc %[carry]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), [carry] "=qm"(carry)
                 : [n] "i"(N)
                 : "cc", "memory");
    return carry != 0;
}

// Issues one of DOS's internal calls (INT 2Fh, AH=12h) that answers with a
// far pointer in ES:DI, which it gives as `seg` and `off`: the registers
// in `r` go in as AX and BX, and BX comes back. ES is ours again after.
inline bool dos_int2f_far(dos_regs& r, std::uint16_t& seg, std::uint16_t& off) {
    std::uint32_t carry, es, di;
    asm volatile("push %%ebp\n\tpushw %%es\n\tint $0x2f\n\tsbb %%ecx, %%ecx\n\tmov %%es, %%edx\n\tpopw %%es\n\tpop %%ebp"
                 : "+a"(r.ax), "+b"(r.bx), "=c"(carry), "=d"(es), "=D"(di)
                 :
                 : "esi", "cc", "memory");
    seg = static_cast<std::uint16_t>(es);
    off = static_cast<std::uint16_t>(di);
    return carry != 0;
}

// A DOS call may reach a disk cache (SMARTDRV) whose moves of extended
// memory put our segments' limits back to 64 KiB: they are raised again
// before our next access beyond 64 KiB would fault.
inline bool dos_int21(dos_regs& r) {
    bool carry = dos_int<0x21>(r);
    dos_refresh_flat();
    return carry;
}

// The real-mode segment of our program, and the linear address of offset 0.
std::uint16_t dos_our_segment();
inline std::uint32_t dos_our_base() { return std::uint32_t{dos_our_segment()} << 4; }

inline std::uint8_t dos_peek8(std::uint16_t seg, std::uint16_t off) {
    std::uint8_t v;
    asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(seg), "b"(std::uint32_t{off}) : "memory");
    return v;
}

inline std::uint16_t dos_peek16(std::uint16_t seg, std::uint16_t off) {
    std::uint16_t v;
    asm volatile("mov %w1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(seg), "b"(std::uint32_t{off}) : "memory");
    return v;
}

inline void dos_poke16(std::uint16_t seg, std::uint16_t off, std::uint16_t v) {
    asm volatile("mov %w0, %%fs\n\tmovw %w1, %%fs:(%2)" : : "r"(seg), "r"(v), "b"(std::uint32_t{off}) : "memory");
}

// Whether the processor can reach all memory through our pointers: real
// mode, where the start-up raised our segments' limits to 4 GiB. Under a
// V86 monitor (EMM386, a Windows DOS box) it could not.
extern bool dos_flat;

// A pointer of ours to the linear address `linear`: valid only where our
// segment's limit reaches it (see dos/msdos/start.cpp).
inline void* dos_linear(std::uint32_t linear) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(linear - dos_our_base()));
}

// Whether [p, p + n) lies inside our own 64 KiB segment, where DOS can
// take it as DS:DX.
inline bool dos_near(const void* p, std::size_t n) {
    std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    return a <= 0xFFFF && n <= 0x10000 - a;
}

// The real-mode address of [p, p + n), where DOS can take it as DS:DX: in
// our own segment, or in conventional memory beyond it (a block from DOS,
// reached through our pointers in flat mode), below 1 MiB. False for
// extended memory.
struct dos_far_address {
    std::uint16_t segment, offset;
};
inline bool dos_real_address(const void* p, std::size_t n, dos_far_address& at) {
    if (dos_near(p, n)) {
        at = {dos_our_segment(), static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p))};
        return true;
    }
    std::uint32_t linear = dos_our_base() + static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
    if (!dos_flat || linear < dos_our_base() || linear >= 0x100000 || n > 0x100000 - linear) return false;
    at = {static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 15)};
    return true;
}

// Issues INT 21h with DS the segment `ds`, for a call that takes a buffer
// as DS:DX (AH=3Fh, 40h) beyond our own segment. SI carries the segment in.
inline bool dos_int21_ds(dos_regs& r, std::uint16_t ds) {
    std::uint8_t carry;
    r.si = ds;
    asm volatile("push %%ebp\n\tpushw %%ds\n\tmovw %%si, %%ds\n\tint $0x21\n\tpopw %%ds\n\tpop %%ebp\n\tsetc %[carry]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), [carry] "=qm"(carry)
                 :
                 : "cc", "memory");
    dos_refresh_flat();
    return carry != 0;
}

