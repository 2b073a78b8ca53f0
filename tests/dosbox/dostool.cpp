// DOSTOOL.COM, the DOSBox tests' helper, run in the same DOS session as
// the program under test:
//   DOSTOOL KEYS XXXX ...   puts keys in the BIOS keyboard buffer (INT 16h
//                           AH=05h), each as four hex digits: scan code,
//                           then the character (1C0D is Enter)
//   DOSTOOL PAINT XX        gives every cell of the screen the attribute
//                           XX (two hex digits), as a user's colours would
//   DOSTOOL SCREEN FILE     writes the text screen to FILE: its columns,
//                           rows, cursor row and column (a byte each),
//                           then each cell's character and attribute
// Status 0, or 1 when a key did not fit or FILE could not be written.
#include <cstdint>
#include <string_view>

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

}  // namespace

int main(int argc, char** argv) {
    std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "KEYS") return put_keys(argc, argv);
    if (what == "SCREEN" && argc == 3) return dump_screen(argv[2]);
    if (what == "PAINT" && argc == 3) return paint(argv[2]);
    return 2;
}
