// Stored paths on Windows: the system's own drives and paths, which it
// finds without regard to case. Each folder on the way is read once in a
// run (dos/held_listings.h), and each part found in what it held, as the
// folder spells it: a BBS keeps thousands of directories in one folder,
// and the run changes none of them. A part is only ever a name that its
// folder holds, so that no stored part becomes a device (NUL.TXT is no
// NUL) or a wildcard's match.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "dos/cp437.h"
#include "dos/held_listings.h"
#include "dos/host.h"
#include "dos/win32/wide.h"

const dos_host_drives dos_host_drive_kind = dos_host_drives::own;
const char dos_host_line_end[] = "\r\n";

namespace {

std::size_t part_end(const std::string& path, std::size_t at) {
    std::size_t end = path.find('\\', at);
    return end == std::string::npos ? path.size() : end;
}

// The length of the root that starts `path`, which is no part to look up:
// "C:\" or "C:", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\",
// a leading "\", or nothing for a relative path.
std::size_t root_length(const std::string& path) {
    auto past_parts = [&path](std::size_t at, int parts) {
        for (int i = 0; i < parts && at < path.size(); ++i) at = std::min(part_end(path, at) + 1, path.size());
        return at;
    };
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return past_parts(8, 2);
    if (path.rfind("\\\\?\\", 0) == 0) return past_parts(4, 1);
    if (path.rfind("\\\\", 0) == 0) return past_parts(2, 2);
    if (path.size() >= 2 && path[1] == ':') return path.size() > 2 && path[2] == '\\' ? 3 : 2;
    return !path.empty() && path[0] == '\\' ? 1 : 0;
}

dos_where why_not_found(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED: return dos_where::no_access;
        case ERROR_CANT_RESOLVE_FILENAME: return dos_where::link_loop;
        case ERROR_DIRECTORY: return dos_where::not_directory;
        default: return dos_where::missing;
    }
}

// A name as the system compares names: upper case, as its file systems
// take case.
std::wstring name_key(std::wstring name) {
    if (!name.empty()) CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    return name;
}

struct folder_entry {
    std::string name;  // as the folder spells it
    bool directory;
};

// A folder's entries, each found by its name or by its short (8.3) name,
// as the system's own search finds it.
struct folder_listing {
    DWORD error = 0;  // why it could not be read, or 0
    std::vector<folder_entry> entries;
    // Each entry's keys, sorted: the name's before the short name's, so
    // that a short name never hides another entry's long one.
    struct key {
        std::wstring text;
        bool short_name;
        std::size_t entry;
    };
    std::vector<key> keys;
};

std::size_t held_size(const folder_listing& l) {
    std::size_t size = l.entries.size() * sizeof(folder_entry) + l.keys.size() * sizeof(folder_listing::key);
    for (const folder_entry& e : l.entries) size += e.name.size();
    for (const folder_listing::key& k : l.keys) size += k.text.size() * sizeof(wchar_t);
    return size;
}

// Reads the folder `dir` (a path that ends where a name would follow)
// whole. May throw std::bad_alloc.
folder_listing read_folder(const std::string& dir) {
    folder_listing l;
    std::wstring pattern;
    if (!host_path((dir.empty() ? std::string("*") : dir + "*").c_str(), pattern)) {
        l.error = ERROR_INVALID_NAME;
        return l;
    }
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        l.error = GetLastError();
        return l;
    }
    do {
        std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        std::size_t at = l.entries.size();
        l.entries.push_back({to_utf8(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
        l.keys.push_back({name_key(std::wstring(name)), false, at});
        if (data.cAlternateFileName[0]) l.keys.push_back({name_key(data.cAlternateFileName), true, at});
    } while (FindNextFileW(h, &data));
    DWORD error = GetLastError();
    FindClose(h);
    if (error != ERROR_NO_MORE_FILES) return {error, {}, {}};  // a folder read in part is no listing of it
    std::sort(l.keys.begin(), l.keys.end(), [](const folder_listing::key& a, const folder_listing::key& b) {
        return a.text != b.text ? a.text < b.text : a.short_name < b.short_name;
    });
    return l;
}

// 64 MiB holds some 300,000 names of 30 characters, each held three times
// (as spelt, in UTF-16 upper case, and its short name).
held_listings<folder_listing> stored_folders{std::size_t{64} << 20};

const folder_listing& held_folder(const std::string& dir) {
    if (const folder_listing* held = stored_folders.find(dir)) return *held;
    folder_listing l = read_folder(dir);
    const std::size_t size = held_size(l);
    return stored_folders.hold(dir, std::move(l), size);
}

struct entry {
    bool found;
    DWORD error;  // when not found
    bool directory;
    std::string name;  // as its folder spells it
};

// The part `part` of the folder `dir`, as the folder holds it. The system
// takes a name's trailing dots and blanks away ("FILES." is FILES), and so
// does this. May throw std::bad_alloc.
entry find_entry(const std::string& dir, std::string_view part) {
    const folder_listing& l = held_folder(dir);
    if (l.error) return {false, l.error, false, {}};
    std::string_view trimmed = part.substr(0, part.find_last_not_of(". ") + 1);
    std::wstring wide;
    if (trimmed.empty() || !to_utf16(trimmed, wide)) return {false, ERROR_FILE_NOT_FOUND, false, {}};
    const std::wstring key = name_key(std::move(wide));
    auto at = std::partition_point(l.keys.begin(), l.keys.end(), [&key](const folder_listing::key& k) { return k.text < key; });
    if (at == l.keys.end() || at->text != key) return {false, ERROR_FILE_NOT_FOUND, false, {}};
    const folder_entry& e = l.entries[at->entry];
    return {true, 0, e.directory, e.name};
}

// What `path` is, for a path whose parts were not looked up one by one.
dos_where what_is(const std::string& path) {
    std::wstring name;
    if (!host_path(path.c_str(), name)) return dos_where::missing;
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return why_not_found(GetLastError());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? dos_where::directory : dos_where::not_directory;
}

}  // namespace

// A DOS BBS stores its names in its code page, the OEM code page of
// Windows, which tells the BBS's where the BBS ran on this machine, or in
// its country: a byte above 127 is that code page's character, never part
// of UTF-8. Where the OEM code page is no DOS one (UTF-8), or does not hold
// the bytes, the BBS's is not known, and code page 437 stands for it.
std::string_view dos_host_stored_spelling(std::string_view stored, std::string& room) {
    if (std::all_of(stored.begin(), stored.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return stored;
    std::wstring wide(stored.size(), L'\0');
    const UINT oem = GetOEMCP();
    int n = oem == CP_UTF8 ? 0
                           : MultiByteToWideChar(oem, MB_ERR_INVALID_CHARS, stored.data(), static_cast<int>(stored.size()),
                                                 wide.data(), static_cast<int>(wide.size()));
    if (n > 0) {
        wide.resize(static_cast<std::size_t>(n));
    } else {
        for (std::size_t i = 0; i < stored.size(); ++i) {
            unsigned char b = static_cast<unsigned char>(stored[i]);
            wide[i] = b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(cp437_glyph[b]);
        }
    }
    room = to_utf8(wide);
    return room;
}

namespace {

// Where a lookup stands after a separator: its place in the path, how
// much of the found path there is, and what it found so far.
struct lookup_mark {
    std::size_t at, found_size;
    bool looked, directory, lost;
    dos_where where;
};

// The last path looked up, as found, with the marks of its separators
// past its root: a path that begins with the same bytes goes on from the
// last mark among them, so that the parts that paths share (a drive's own
// folder first) are found once, not once a path.
struct last_lookup {
    std::string native, found;
    std::size_t root = 0;
    std::vector<lookup_mark> marks;
};
last_lookup g_last;

}  // namespace

// Each part after the root is looked up in turn; from the first that is
// not there, the rest stays as given. A part under a file makes the path
// no directory. May throw std::bad_alloc, which leaves the last lookup's
// marks as they were.
dos_where dos_host_look_up(std::string_view path, std::string& found) {
    std::string native(path);
    for (char& c : native)
        if (c == '/') c = '\\';
    std::size_t at = root_length(native);
    const std::size_t root = at;
    found = native.substr(0, at);
    bool looked = false, directory = true, lost = false;
    dos_where where = dos_where::directory;
    std::vector<lookup_mark> marks;
    if (root == g_last.root) {
        const std::size_t agreed = bytes_alike(g_last.native, native);
        auto past = std::partition_point(g_last.marks.begin(), g_last.marks.end(),
                                         [agreed](const lookup_mark& m) { return m.at <= agreed; });
        if (past != g_last.marks.begin()) {
            const lookup_mark& m = *(past - 1);
            at = m.at;
            found.assign(g_last.found, 0, m.found_size);
            looked = m.looked;
            directory = m.directory;
            lost = m.lost;
            where = m.where;
            marks.assign(g_last.marks.begin(), past);
        }
    }
    while (at < native.size()) {
        if (native[at] == '\\') {
            found += native[at++];
            marks.push_back({at, found.size(), looked, directory, lost, where});
            continue;
        }
        std::size_t end = part_end(native, at);
        std::string_view part(native.data() + at, end - at);
        at = end;
        if (lost || part == "." || part == "..") {
            found += part;
            continue;
        }
        entry e = directory ? find_entry(found, part) : entry{false, ERROR_DIRECTORY, false, {}};
        looked = true;
        if (!e.found) {
            where = why_not_found(e.error);
            lost = true;
            found += part;
            continue;
        }
        found += e.name;
        directory = e.directory;
    }
    last_lookup next{native, found, root, std::move(marks)};  // may throw: the last stays whole
    g_last = std::move(next);
    if (lost) return where;
    bool trailing_dot = native.size() >= 1 && native.back() == '.';  // "." or ".." last
    if (!looked || trailing_dot) return what_is(native);
    return directory ? dos_where::directory : dos_where::not_directory;
}
