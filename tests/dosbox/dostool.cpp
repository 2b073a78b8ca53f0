// DOSTOOL.COM, the DOS tests' helper (DOSBox, FreeDOS in QEMU), run in the
// same DOS session as the program under test:
//   DOSTOOL KEYS XXXX ...   puts keys in the BIOS keyboard buffer (INT 16h
//                           AH=05h), each as four hex digits: scan code,
//                           then the character (1C0D is Enter)
//   DOSTOOL PAINT XX        gives every cell of the screen the attribute
//                           XX (two hex digits), as a user's colours would
//   DOSTOOL SCREEN FILE     writes the text screen to FILE: its columns,
//                           rows, cursor row and column (a byte each),
//                           then each cell's character and attribute
//   DOSTOOL FREE            DOS's largest free block, in bytes, on a line
//                           of standard output
//   DOSTOOL READONLY FILE   gives FILE the read-only attribute
//   DOSTOOL ARM KIND N      arms BREAKER.COM, resident: at the Nth DOS call
//                           of the next program it puts Ctrl+C (KIND C) or
//                           Ctrl+Break (KIND B) into the keyboard, or
//                           powers QEMU off (KIND P, QEMU's status 3);
//                           N 0 only counts
//   DOSTOOL CALLS           the DOS calls BREAKER.COM counted of that
//                           program, the one that set its Ctrl+C handler
//                           (INT 23h), the last one that committed a file
//                           and the first (0: none), on a line
//   DOSTOOL OFF N           powers QEMU off through its isa-debug-exit
//                           device at port F4h, QEMU's status 2N+1
// Status 0, or 1 when a key did not fit, FILE could not be written or
// changed, or BREAKER.COM is not resident.
#include <cstdint>
#include <string_view>

#include "dos/console.h"
#include "dos/file.h"
#include "dos/msdos/int86.h"

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

int put_keys(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        std::uint32_t key = 0;
        for (const char* p = argv[i]; *p; ++p) key = key << 4 | static_cast<std::uint32_t>(hex_digit(*p));
        dos_regs r;
        r.ax = 0x0500;
        r.cx = key & 0xFFFF;
        dos_int<0x16>(r);
        if (r.ax & 0xFF) return 1;  // the buffer is full
    }
    return 0;
}

// The text screen's page as the BIOS data area describes it.
struct screen {
    std::uint16_t columns, start, segment;
    std::uint8_t page;
    unsigned rows;
};

screen this_screen() {
    std::uint8_t last_row = dos_peek8(0x40, 0x84);
    return {dos_peek16(0x40, 0x4A), dos_peek16(0x40, 0x4E),
            static_cast<std::uint16_t>(dos_peek8(0x40, 0x49) == 7 ? 0xB000 : 0xB800), dos_peek8(0x40, 0x62),
            last_row ? last_row + 1u : 25u};
}

int paint(const char* hex) {
    unsigned attribute = static_cast<unsigned>(hex_digit(hex[0]) << 4 | hex_digit(hex[1]));
    screen s = this_screen();
    for (unsigned i = 0; i < s.columns * s.rows; ++i) {
        auto at = static_cast<std::uint16_t>(s.start + 2 * i);
        dos_poke16(s.segment, at, static_cast<std::uint16_t>(attribute << 8 | (dos_peek16(s.segment, at) & 0xFF)));
    }
    return 0;
}

int dump_screen(const char* name) {
    screen sc = this_screen();
    std::uint16_t columns = sc.columns, start = sc.start, segment = sc.segment;
    std::uint8_t page = sc.page;
    unsigned rows = sc.rows;
    dos_regs r;
    r.ax = 0x0300;
    r.bx = std::uint32_t{page} << 8;
    dos_int<0x10>(r);
    static char cells[4 + 2 * 132 * 60];
    if (columns * rows > 132 * 60) return 1;
    cells[0] = static_cast<char>(columns);
    cells[1] = static_cast<char>(rows);
    cells[2] = static_cast<char>(r.dx >> 8);
    cells[3] = static_cast<char>(r.dx);
    std::size_t n = 4;
    for (unsigned i = 0; i < columns * rows; ++i) {
        std::uint16_t cell = dos_peek16(segment, static_cast<std::uint16_t>(start + 2 * i));
        cells[n++] = static_cast<char>(cell);
        cells[n++] = static_cast<char>(cell >> 8);
    }
    int h = dos_open(name, DOS_WRONLY | DOS_CREAT | DOS_TRUNC | DOS_BINARY, DOS_DENYALL);
    if (h < 0) return 1;
    bool ok = dos_write(h, cells, n) == static_cast<long>(n);
    return dos_close(h) == 0 && ok ? 0 : 1;
}

int free_block() {
    dos_regs r;
    r.ax = 0x4800;
    r.bx = 0xFFFF;  // more than there is: DOS answers with the largest block
    dos_int21(r);
    dos_printf("%lu\n", static_cast<unsigned long>(r.bx & 0xFFFF) * 16);
    return 0;
}

int make_read_only(const char* name) {
    dos_regs r;
    r.ax = 0x4301;
    r.cx = 0x01;
    r.dx = reinterpret_cast<std::uintptr_t>(name);
    return dos_int21(r) ? 1 : 0;
}

// BREAKER.COM's state, at the start of its resident part (breaker.S),
// found through the INT 21h vector that it holds.
struct breaker {
    std::uint16_t segment;
    bool resident;
};
constexpr std::uint16_t kSignature = 0x103, kArmed = 0x10A, kCount = 0x10B, kTarget = 0x10F, kKind = 0x113,
                        kCommitAt = 0x115, kBreakAt = 0x119, kFirstCommit = 0x121;

breaker find_breaker() {
    std::uint16_t segment = dos_peek16(0, 0x21 * 4 + 2);
    const char* sign = "TOLMBRK";
    for (std::uint16_t i = 0; i < 7; ++i)
        if (dos_peek8(segment, static_cast<std::uint16_t>(kSignature + i)) != static_cast<std::uint8_t>(sign[i]))
            return {segment, false};
    return {segment, true};
}

unsigned long number(const char* text) {
    unsigned long n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) n = n * 10 + static_cast<unsigned long>(*text - '0');
    return n;
}

void poke32(std::uint16_t seg, std::uint16_t off, unsigned long v) {
    dos_poke16(seg, off, static_cast<std::uint16_t>(v));
    dos_poke16(seg, static_cast<std::uint16_t>(off + 2), static_cast<std::uint16_t>(v >> 16));
}

unsigned long peek32(std::uint16_t seg, std::uint16_t off) {
    return dos_peek16(seg, off) | static_cast<unsigned long>(dos_peek16(seg, static_cast<std::uint16_t>(off + 2))) << 16;
}

int arm(const char* kind, const char* n) {
    breaker b = find_breaker();
    if (!b.resident) return 1;
    poke32(b.segment, kTarget, number(n));
    poke32(b.segment, kCommitAt, 0);
    poke32(b.segment, kBreakAt, 0);
    poke32(b.segment, kFirstCommit, 0);
    dos_poke16(b.segment, kKind, static_cast<std::uint16_t>(kind[0] == 'B' || kind[0] == 'P' ? kind[0] : 'C'));  // and "ended" 0
    poke32(b.segment, kCount, 0);
    // Armed last, with the byte before it (the signature's) as it was.
    dos_poke16(b.segment, kArmed - 1, static_cast<std::uint16_t>(1 << 8 | dos_peek8(b.segment, kArmed - 1)));
    return 0;
}

int calls() {
    breaker b = find_breaker();
    if (!b.resident) return 1;
    dos_printf("%lu %lu %lu %lu\n", peek32(b.segment, kCount), peek32(b.segment, kBreakAt),
               peek32(b.segment, kCommitAt), peek32(b.segment, kFirstCommit));
    return 0;
}

[[noreturn]] void power_off(const char* n) {
    std::uint8_t value = static_cast<std::uint8_t>(number(n));
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(std::uint16_t{0xF4}));
    for (;;) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "KEYS") return put_keys(argc, argv);
    if (what == "SCREEN" && argc == 3) return dump_screen(argv[2]);
    if (what == "PAINT" && argc == 3) return paint(argv[2]);
    if (what == "FREE") return free_block();
    if (what == "READONLY" && argc == 3) return make_read_only(argv[2]);
    if (what == "ARM" && argc == 4) return arm(argv[2], argv[3]);
    if (what == "CALLS") return calls();
    if (what == "OFF" && argc == 3) power_off(argv[2]);
    return 2;
}
