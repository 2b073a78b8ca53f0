// A stored path's text in its 64-byte field, and the line-break rule of
// the list, asked of every path of a run.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/file_cnf.h"

// The bytes of a word asked all at once: the high bit of each byte that
// is 0 and, at most, of some above such a byte, as a word less one in each
// byte borrows a high bit only from a byte that was 0 or from one above
// it; the lowest bit set marks the first 0 exactly.
template <class Word>
constexpr Word zero_bytes(Word w) {
    constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF;
    return (w - ones) & ~w & (ones * 0x80);
}

// The same for the bytes that are CR or LF: a byte of w ^ b is 0 where w has b.
constexpr std::uint64_t line_break_bytes(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    return zero_bytes(w ^ ones * '\r') | zero_bytes(w ^ ones * '\n');
}

// Whether the path holds a CR or an LF. No DOS name does; in the list such
// a path would end its line early and make of its rest a line of its own,
// which could grant a whole drive ("C:\FILES\" CR LF "C:\").
bool breaks_line(std::string_view path);

// A path's text in its slot: up to its first NUL, or all 64 bytes; and
// whether it breaks its line. Asked of every path of the list: with SSE2,
// all 64 at once; else, on a host of 64-bit words, eight bytes at a time, each word asked at
// once where its first 0 is and whether a byte before it is CR or LF
// (zero_bytes, line_break_bytes); the first 0 is the lowest byte that
// the question finds.
struct slot_text {
    std::string_view path;
    bool breaks;
};

inline slot_text text_of(const char* slot) {
#if defined(__SSE2__)
    // All 64 bytes at once, in four pieces of 16, with no branch: a mask of
    // the bytes that are 0 and one of those that are CR or LF; the path ends
    // at the lowest 0 (countr_zero gives 64 where there is none), and
    // breaks its line where a break lies below it. A branch on where the
    // path ends would be guessed wrong at most paths.
    static_assert(kPathBytes == 64);
    const __m128i nul = _mm_setzero_si128(), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    std::uint64_t zeros = 0, breaks = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot + 16 * i));
        const __m128i breaking = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
        zeros |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nul)))} << (16 * i);
        breaks |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(breaking))} << (16 * i);
    }
    const std::uint64_t below_end = (zeros & (~zeros + 1)) - 1;
    return {{slot, static_cast<std::size_t>(std::countr_zero(zeros))}, (breaks & below_end) != 0};
#else
    if constexpr (sizeof(std::uint64_t) <= sizeof(void*) && std::endian::native == std::endian::little) {
        for (std::size_t at = 0; at < kPathBytes; at += 8) {
            std::uint64_t w;
            std::memcpy(&w, slot + at, 8);
            std::uint64_t breaks = line_break_bytes(w);
            const std::uint64_t zero = zero_bytes(w);
            if (zero) {
                const std::uint64_t first = zero & (~zero + 1);
                breaks &= first - 1;
                return {{slot, at + static_cast<std::size_t>(std::countr_zero(first)) / 8}, breaks != 0};
            }
            if (breaks) return {field_text(slot, kPathBytes), true};
        }
        return {{slot, kPathBytes}, false};
    } else {
        const std::string_view path = field_text(slot, kPathBytes);
        return {path, breaks_line(path)};
    }
#endif
}

// A line of the list: a path and CR LF.
constexpr std::size_t kLineBytes = kPathBytes + 2;

// Puts the line of the path in `slot`, whose text is `size` bytes, at `at`,
// which has room for kLineBytes: the slot's 64 bytes in one copy of a
// fixed size, which costs no call, then CR LF after its text; the bytes
// past the line's end fall where the next line goes. Returns the line's
// length.
inline std::size_t put_line(char* at, const char* slot, std::size_t size) {
    std::memcpy(at, slot, kPathBytes);
    at[size] = '\r';
    at[size + 1] = '\n';
    return size + 2;
}
