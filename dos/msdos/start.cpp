// The start of TOLMIRAN.COM: the processor check, our segment made to
// reach all memory, the C++ start-up, the command line, and the end.
#include <cstdint>
#include <cstdlib>

#include "dos/guard.h"
#include "int86.h"
#include "runtime.h"

int main(int argc, char** argv);

extern "C" {
extern char __bss_end[];  // from the linker script: the end of our data
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
[[noreturn]] void dos_start();
}

// Entry at 100h. A processor older than the 386 runs none of our code:
// the check is in plain 8086 instructions, and refuses with status 1.
// On an 8086 FLAGS bits 12-15 cannot be cleared; on a 286 in real mode
// they cannot be set.
asm(R"(
    .section .startup,"ax"
    .code16
    .globl _start
_start:
    pushfw
    popw %ax
    movw %ax, %cx
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je 1f
    orw $0xF000, %cx
    pushw %cx
    popfw
    pushfw
    popw %ax
    testw $0xF000, %ax
    jz 1f
    jmp 2f
1:  movw $cpu_message, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
2:  .code16gcc
    movl $0xFFFC, %esp
    xorl %ebp, %ebp
    movl $__bss_start, %edi
3:  cmpl $__bss_end, %edi
    jae 4f
    movb $0, (%edi)
    incl %edi
    jmp 3b
4:  calll dos_start

    .section .rodata
cpu_message:
    .ascii "TOLMIRAN needs an 80386 or later processor.\r\n$"

    .text
    .code16gcc
)");

// One jump record of dos_guard: the registers that a C++ call keeps, the
// stack pointer and where to go on.
asm(R"(
    .text
    .globl dos_guard_set
dos_guard_set:
    movl 4(%esp), %eax
    movl %ebx, (%eax)
    movl %esi, 4(%eax)
    movl %edi, 8(%eax)
    movl %ebp, 12(%eax)
    leal 4(%esp), %ecx
    movl %ecx, 16(%eax)
    movl (%esp), %ecx
    movl %ecx, 20(%eax)
    xorl %eax, %eax
    retl

    .globl dos_guard_jump
dos_guard_jump:
    movl 4(%esp), %edx
    movl (%edx), %ebx
    movl 4(%edx), %esi
    movl 8(%edx), %edi
    movl 12(%edx), %ebp
    movl 16(%edx), %esp
    movl $1, %eax
    jmpl *20(%edx)
)");

namespace {

struct jump_record {
    std::uint32_t regs[6];
};

extern "C" int dos_guard_set(jump_record*) __attribute__((returns_twice));
extern "C" [[noreturn]] void dos_guard_jump(jump_record*);

jump_record* g_guard = nullptr;  // the innermost guarded body's

// The descriptor that the segments take for the moment in protected mode:
// our own base, a limit of 4 GiB, 16-bit.
struct __attribute__((packed)) gdt_pointer {
    std::uint16_t limit;
    std::uint32_t base;
};
std::uint64_t g_gdt[2];
gdt_pointer g_gdtr;

void go_flat() {
    std::uint32_t base = dos_our_base();
    g_gdt[1] = 0x008F92000000FFFFull | (std::uint64_t{base & 0xFFFFFF} << 16) | (std::uint64_t{base >> 24} << 56);
    g_gdtr = {sizeof g_gdt - 1, base + static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(g_gdt))};
    std::uint16_t seg = dos_our_segment();
    asm volatile(R"(
        pushfl
        cli
        lgdtl %0
        movl %%cr0, %%eax
        orb $1, %%al
        movl %%eax, %%cr0
        jmp 1f
    1:  movw $8, %%dx
        movw %%dx, %%ds
        movw %%dx, %%es
        movw %%dx, %%fs
        movw %%dx, %%gs
        movw %%dx, %%ss
        andb $0xFE, %%al
        movl %%eax, %%cr0
        jmp 2f
    2:  movw %1, %%ds
        movw %1, %%es
        movw %1, %%fs
        movw %1, %%gs
        movw %1, %%ss
        popfl
    )" : : "m"(g_gdtr), "r"(seg) : "eax", "edx", "memory", "cc");
}

bool in_v86() {
#if defined(DOS_TEST_AS_V86)
    return true;
#else
    std::uint16_t msw;
    asm volatile("smsw %0" : "=r"(msw));
    return (msw & 1) != 0;
#endif
}

// DOS gives a .COM all the memory there is: it keeps its 64 KiB, so that
// the rest is there for DOS to give out.
bool keep_our_segment() {
    dos_regs r;
    r.ax = 0x4A00;
    r.bx = 0x1000;
    return !dos_int21(r);
}

// The command tail (PSP:80h) split as DOS C runtimes split it: at blanks
// and tabs, a pair of double quotes holding blanks together.
char g_tail[128];
char* g_argv[64];

int split_tail() {
    std::uint16_t psp = dos_our_segment();
    std::size_t len = dos_peek8(psp, 0x80);
    if (len > 126) len = 126;
    int argc = 1;
    g_argv[0] = const_cast<char*>("TOLMIRAN");
    std::size_t in = 0, out = 0;
    while (in < len && argc < 63) {
        char c = static_cast<char>(dos_peek8(psp, static_cast<std::uint16_t>(0x81 + in)));
        if (c == ' ' || c == '\t' || c == '\r') {
            ++in;
            continue;
        }
        g_argv[argc++] = &g_tail[out];
        bool quoted = false;
        while (in < len) {
            c = static_cast<char>(dos_peek8(psp, static_cast<std::uint16_t>(0x81 + in)));
            if (c == '\r') break;
            if (!quoted && (c == ' ' || c == '\t')) break;
            ++in;
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            g_tail[out++] = c;
        }
        g_tail[out++] = '\0';
    }
    g_argv[argc] = nullptr;
    return argc;
}

void (*g_at_exit[32])();
int g_at_exit_count = 0;

}  // namespace

bool dos_flat = false;

std::uint16_t dos_our_segment() {
    std::uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

void dos_refresh_flat() {
    if (dos_flat) go_flat();
}

bool dos_run_guarded(void (*body)(void*), void* context) {
    jump_record here;
    jump_record* outer = g_guard;
    if (dos_guard_set(&here) != 0) {
        g_guard = outer;
        return false;
    }
    g_guard = &here;
    body(context);
    g_guard = outer;
    return true;
}

void dos_out_of_memory() {
    if (g_guard) dos_guard_jump(g_guard);
    std::abort();  // no guarded body is running: a fault of the program
}

extern "C" int atexit(void (*f)()) noexcept {
    if (g_at_exit_count == 32) return -1;
    g_at_exit[g_at_exit_count++] = f;
    return 0;
}

extern "C" [[noreturn]] void exit(int status) noexcept {
    while (g_at_exit_count > 0) g_at_exit[--g_at_exit_count]();
    dos_terminate(status);
}

namespace {

// Shows `message` (ended by "$", as DOS's AH=09h takes it) and ends.
[[noreturn]] void end_saying(const char* message, int status) {
    dos_regs r;
    r.ax = 0x0900;
    r.dx = reinterpret_cast<std::uintptr_t>(message);
    dos_int21(r);
    dos_terminate(status);
}

}  // namespace

extern "C" [[noreturn]] void abort() noexcept { end_saying("Abnormal program termination\r\n$", 3); }

void dos_terminate(int status) {
    dos_release_far_memory();
    dos_regs r;
    r.ax = 0x4C00 | (static_cast<unsigned>(status) & 0xFF);
    dos_int21(r);
    for (;;) {
    }
}

extern "C" [[noreturn]] void dos_start() {
    if (!keep_our_segment()) end_saying("Not enough memory\r\n$", 1);
    if (!in_v86()) {
        go_flat();
        dos_flat = true;
    }
    dos_heap_init(__bss_end, reinterpret_cast<char*>(0xFFFC - 0x2800));
    for (auto* f = __init_array_start; f != __init_array_end; ++f) (*f)();
    int argc = split_tail();
    exit(main(argc, g_argv));
}
