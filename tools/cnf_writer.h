// Builds FILE.CNF images byte by byte from the BBS's record layout, for the
// tests, the bundled example and the benchmark.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cnf {

inline constexpr std::size_t kHead = 152;
inline constexpr std::size_t kDirSection = 8;  // sections counted from 0
inline constexpr std::array<std::size_t, 10> kRecordSize = {125, 125, 125, 166, 166, 472, 80, 194, 579, 107};

struct layout {
    std::array<std::uint16_t, 10> counts{};  // counts[kDirSection] is taken from dirs
    std::vector<std::string> dirs;           // directory records, 579 bytes each
    unsigned char head_fill = 0;
    std::string trailer;                     // bytes after the last section
};

// A directory record: `path` at offset 306 (cut to 64 bytes, no NUL added
// when it fills them), the other fields filled as a BBS would.
std::string dir_record(std::string_view path, std::uint16_t lib = 0, std::string_view name = "Files");

// Where dir_record's text fields lie that decide whether an area is listed,
// and their widths.
struct text_field {
    std::size_t offset, width;
};
inline constexpr text_field kCode = {69, 9}, kAr = {142, 41}, kDlAr = {224, 41};

// The record with `field` holding `text` (cut to the field, no NUL added
// when it fills it) and NULs after it.
std::string with_text(std::string record, text_field field, std::string_view text);

std::string build(const layout& l);

// Byte offset of the count of section k (0-based) in an image with these counts.
std::size_t count_offset(const std::array<std::uint16_t, 10>& counts, std::size_t k);

// The bundled example: a dozen directories in three libraries.
layout example();

// Writes `bytes` to the file at `path` (UTF-8), replacing it.
bool write_file(const std::string& path, std::string_view bytes);

}  // namespace cnf
