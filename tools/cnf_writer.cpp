#include "cnf_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace cnf {
namespace {

void put_text(std::string& rec, std::size_t offset, std::size_t width, std::string_view text) {
    std::size_t n = std::min(text.size(), width);
    std::memcpy(rec.data() + offset, text.data(), n);
}

void put_u16(std::string& rec, std::size_t offset, std::uint16_t v) {
    rec[offset] = static_cast<char>(v & 0xFF);
    rec[offset + 1] = static_cast<char>(v >> 8);
}

// A record of another section: a name, then a pattern that tells the
// sections apart, so a reader that lands in the wrong place shows it.
std::string other_record(std::size_t section, std::size_t i) {
    std::string rec(kRecordSize[section], static_cast<char>(0x41 + section));
    std::string name = "SEC" + std::to_string(section) + "-" + std::to_string(i);
    put_text(rec, 0, name.size() + 1, name);
    rec[name.size()] = '\0';
    return rec;
}

}  // namespace

std::string dir_record(std::string_view path, std::uint16_t lib, std::string_view name) {
    std::string rec(579, '\0');
    put_u16(rec, 0, lib);
    put_text(rec, 2, 40, name);                 // lname
    put_text(rec, 43, 25, name.substr(0, 12));  // sname
    put_text(rec, 69, 8, "DIR" + std::to_string(lib));
    put_text(rec, 78, 63, "C:\\SBBS\\DATA\\DIRS\\");
    put_text(rec, 142, 40, "LEVEL 10");
    put_text(rec, 306, 64, path);
    put_text(rec, 370, 63, "C:\\SBBS\\UPLOAD.SEM");
    put_u16(rec, 434, 500);                     // maxfiles
    put_text(rec, 436, 40, "ZIP ARJ LZH");
    rec[477] = '\x0F';                          // misc, low byte
    rec[481] = 'A';                             // seqdev
    put_u16(rec, 524, 365);                     // maxage
    put_u16(rec, 526, 100);                     // up_pct
    put_u16(rec, 528, 10);                      // dn_pct
    std::fill(rec.begin() + 530, rec.end(), '\xEE');  // unused, carried as stored
    return rec;
}

std::string with_text(std::string record, text_field field, std::string_view text) {
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(field.offset), field.width, '\0');
    put_text(record, field.offset, field.width, text);
    return record;
}

std::string build(const layout& l) {
    std::string out(kHead, static_cast<char>(l.head_fill));
    for (std::size_t k = 0; k < 10; ++k) {
        std::uint16_t count = (k == kDirSection) ? static_cast<std::uint16_t>(l.dirs.size()) : l.counts[k];
        out += static_cast<char>(count & 0xFF);
        out += static_cast<char>(count >> 8);
        if (k == kDirSection) {
            for (const std::string& d : l.dirs) out += d;
        } else {
            for (std::size_t i = 0; i < count; ++i) out += other_record(k, i);
        }
    }
    return out + l.trailer;
}

std::size_t count_offset(const std::array<std::uint16_t, 10>& counts, std::size_t k) {
    std::size_t at = kHead;
    for (std::size_t j = 0; j < k; ++j) at += 2 + counts[j] * kRecordSize[j];
    return at;
}

layout example() {
    layout l;
    l.counts = {3, 2, 2, 1, 0, 4, 1, 3, 0, 2};
    l.head_fill = 0;
    const struct {
        std::uint16_t lib;
        const char* name;
        const char* path;
    } dirs[] = {
        {0, "Uploads", "D:\\FILES\\UPLOADS\\"},
        {0, "Sysop Files", "D:\\FILES\\SYSOP\\"},
        {0, "New Arrivals", "d:\\files\\new\\"},
        {1, "MS-DOS Utilities", "E:\\DOS\\Util\\"},
        {1, "MS-DOS Games", "E:\\DOS\\Games\\"},
        {1, "Windows 3.1", "E:\\WIN\\"},
        {1, "OS/2", "E:\\OS2\\"},
        {1, "Programming", "e:\\dos\\prog\\"},
        {2, "FidoNet Nodelists", "F:\\FIDO\\NODELIST\\"},
        {2, "FidoNet Policy", "F:\\FIDO\\POLICY\\"},
        {2, "Echo Lists", "F:\\FIDO\\ECHO_LST\\"},
        {2, "Network Info", "F:\\FIDO\\"},
    };
    // Open to every caller but two: the sysop's own area, and the uploads,
    // which no one may download before the sysop has looked at them.
    for (const auto& d : dirs) {
        std::string rec = with_text(dir_record(d.path, d.lib, d.name), kAr, "");
        if (d.path == std::string_view("D:\\FILES\\SYSOP\\")) rec = with_text(rec, kAr, "LEVEL 90");
        if (d.path == std::string_view("D:\\FILES\\UPLOADS\\")) rec = with_text(rec, kDlAr, "LEVEL 60");
        l.dirs.push_back(rec);
    }
    return l;
}

bool write_file(const std::string& path, std::string_view bytes) {
    // A UTF-8 path: on Windows a narrow one would be taken as ANSI.
    std::ofstream f(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f.flush());
}

}  // namespace cnf
