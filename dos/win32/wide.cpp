#include "dos/win32/wide.h"

#include <windows.h>

#include <new>

#include "dos/utf8.h"

namespace {

bool high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool starts_with(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// The full form of `path` behind "\\?\", for a path that is long.
void long_form(std::wstring& path) {
    DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0 || (need <= MAX_PATH && path.size() < MAX_PATH)) return;  // the open tells what is wrong
    std::wstring full(need, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return;
    full.resize(got);
    if (full.size() < MAX_PATH || starts_with(full, L"\\\\.\\") || starts_with(full, L"\\\\?\\"))
        path = full;  // short once resolved, or a device
    else if (starts_with(full, L"\\\\"))
        path = L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
    else
        path = L"\\\\?\\" + full;
}

}  // namespace

bool to_utf16(std::string_view utf8, std::wstring& out) {
    try {
        out.clear();
        out.reserve(utf8.size());
        bool after_high = false;
        for (std::size_t i = 0; i < utf8.size();) {
            char32_t c = static_cast<unsigned char>(utf8[i]);
            std::size_t len = c < 0x80 ? 1 : utf8_sequence(utf8.substr(i), c, true);
            if (len == 0 || (after_high && low_surrogate(c))) return false;
            after_high = high_surrogate(c);
            wchar_t units[2];
            out.append(units, put_utf16(units, c));
            i += len;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::size_t put_utf16(wchar_t* out, char32_t c) {
    if (c < 0x10000) {
        out[0] = static_cast<wchar_t>(c);
        return 1;
    }
    c -= 0x10000;
    out[0] = static_cast<wchar_t>(0xD800 + (c >> 10));
    out[1] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    return 2;
}

std::size_t to_utf8(std::wstring_view utf16, char* out, std::size_t size) {
    std::size_t whole = 0, kept = 0;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (high_surrogate(c) && i + 1 < utf16.size() && low_surrogate(utf16[i + 1]))
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        char bytes[4];
        std::size_t n = put_utf8(bytes, c);
        if (kept == whole && kept + n < size) {
            for (std::size_t b = 0; b < n; ++b) out[kept++] = bytes[b];
        }
        whole += n;
    }
    if (size) out[kept] = '\0';
    return whole;
}

std::string to_utf8(std::wstring_view utf16) {
    std::string s(to_utf8(utf16, nullptr, 0), '\0');
    to_utf8(utf16, s.data(), s.size() + 1);
    return s;
}

bool host_path(const char* path, std::wstring& out) {
    if (!to_utf16(path, out)) return false;
    if (starts_with(out, L"\\\\?\\")) return true;  // the system's own form already
    try {
        long_form(out);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool file_name_form(const char* path, std::string& out) {
    std::wstring wide;
    if (!to_utf16(path, wide) || starts_with(wide, L"\\\\?\\") || starts_with(wide, L"\\\\.\\")) return false;
    const std::size_t cut = wide.find_last_of(L"\\/");
    const std::wstring name = cut == std::wstring::npos ? wide : wide.substr(cut + 1);
    std::wstring dir = cut == std::wstring::npos ? L"." : wide.substr(0, cut + 1);
    if (name.empty() || name == L"." || name == L"..") return false;
    if (cut == std::wstring::npos && wide.size() >= 2 && wide[1] == L':') return false;  // "C:NAME", from C:'s own folder
    DWORD need = GetFullPathNameW(dir.c_str(), 0, nullptr, nullptr);
    if (need == 0) return false;
    std::wstring full(need, L'\0');
    DWORD got = GetFullPathNameW(dir.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return false;
    full.resize(got);
    if (full.empty() || full.back() != L'\\') full += L'\\';
    if (starts_with(full, L"\\\\?\\") || starts_with(full, L"\\\\.\\")) return false;
    full = starts_with(full, L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
    out = to_utf8(full + name);
    return true;
}

std::wstring without_long_prefix(const std::wstring& host) {
    if (starts_with(host, L"\\\\?\\UNC\\")) return L"\\" + host.substr(7);
    if (starts_with(host, L"\\\\?\\")) return host.substr(4);
    return host;
}
