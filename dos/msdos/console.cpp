// The console on MS-DOS: the text screen written directly, as the system
// always wrote it. Characters and attributes go into the video memory of
// the active page; the BIOS cursor is read before and set after each
// write, so that the console and standard output (which DOS writes through
// the BIOS) follow one another. Bytes show as the code page 437 glyphs
// they are; the bell goes to the BIOS.
#include "dos/console.h"

#include <cstdint>

#include "dos/host.h"  // dos_host_cputs
#include "int86.h"

namespace {

struct screen {
    bool found = false;
    std::uint16_t segment = 0xB800;
    std::uint16_t start = 0;  // the active page's offset in video memory
    std::uint8_t page = 0;
    unsigned columns = 80, rows = 25;
    std::uint8_t background = 0;  // found under the cursor at start, blink off
    std::uint8_t plain = 0x07;    // the attribute found there, blink off
    std::uint8_t attribute = 0x07;
    unsigned row = 0, column = 0;
};

screen g_screen;

constexpr std::uint16_t kBios = 0x40;

screen& found_screen() {
    screen& s = g_screen;
    if (s.found) return s;
    s.found = true;
    s.segment = dos_peek8(kBios, 0x49) == 7 ? 0xB000 : 0xB800;
    s.columns = dos_peek16(kBios, 0x4A);
    s.start = dos_peek16(kBios, 0x4E);
    s.page = dos_peek8(kBios, 0x62);
    unsigned last_row = dos_peek8(kBios, 0x84);
    s.rows = last_row ? last_row + 1 : 25;
    if (s.columns == 0) s.columns = 80;
    dos_regs r;
    r.ax = 0x0800;
    r.bx = std::uint32_t{s.page} << 8;
    dos_int<0x10>(r);
    s.plain = static_cast<std::uint8_t>((r.ax >> 8) & 0x7F);
    s.background = static_cast<std::uint8_t>(s.plain & 0x70);
    s.attribute = s.plain;
    return s;
}

void read_cursor(screen& s) {
    dos_regs r;
    r.ax = 0x0300;
    r.bx = std::uint32_t{s.page} << 8;
    dos_int<0x10>(r);
    s.row = (r.dx >> 8) & 0xFF;
    s.column = r.dx & 0xFF;
}

void set_cursor(const screen& s) {
    dos_regs r;
    r.ax = 0x0200;
    r.bx = std::uint32_t{s.page} << 8;
    r.dx = s.row << 8 | s.column;
    dos_int<0x10>(r);
}

// Moves every line up one, the new last line blank in the screen's colours.
void scroll_up(const screen& s) {
    dos_regs r;
    r.ax = 0x0601;
    r.bx = std::uint32_t{s.plain} << 8;
    r.dx = (s.rows - 1) << 8 | (s.columns - 1);
    dos_int<0x10>(r);
}

void next_line(screen& s) {
    if (s.row + 1 < s.rows)
        ++s.row;
    else
        scroll_up(s);
}

void put_cell(const screen& s, char c) {
    std::uint16_t at = static_cast<std::uint16_t>(s.start + (s.row * s.columns + s.column) * 2);
    dos_poke16(s.segment, at, static_cast<std::uint16_t>(s.attribute << 8 | static_cast<unsigned char>(c)));
}

}  // namespace

void dos_clrscr() {
    screen& s = found_screen();
    s.attribute = s.plain;
    for (unsigned i = 0; i < s.rows * s.columns; ++i)
        dos_poke16(s.segment, static_cast<std::uint16_t>(s.start + i * 2), static_cast<std::uint16_t>(s.plain << 8 | ' '));
    s.row = s.column = 0;
    set_cursor(s);
}

void dos_textcolor(int color) {
    screen& s = found_screen();
    s.attribute = static_cast<std::uint8_t>(s.background | (color & 0x0F) | (color & DOS_BLINK));
}

void dos_host_cputs(const char* text, std::size_t len) {
    screen& s = found_screen();
    read_cursor(s);
    for (std::size_t i = 0; i < len; ++i) {
        char c = text[i];
        switch (c) {
            case '\r': s.column = 0; break;
            case '\n': next_line(s); break;
            case '\b':
                if (s.column > 0) --s.column;
                break;
            case '\a': {
                dos_regs r;
                r.ax = 0x0E07;
                r.bx = std::uint32_t{s.page} << 8;
                dos_int<0x10>(r);
                break;
            }
            default:
                put_cell(s, c);
                if (++s.column == s.columns) {
                    s.column = 0;
                    next_line(s);
                }
        }
    }
    set_cursor(s);
}
