// Names between the program's UTF-8 and the system's UTF-16 on Windows, and
// the form that takes paths past MAX_PATH.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/file.h"
#include "dos/find.h"
#include "dos/win32/wide.h"

namespace {

// EXPECT_TRUE is non-fatal, so after a refusal the caller still compares whatever w holds.
std::wstring host_form(const std::string& path) {
    std::wstring w;
    EXPECT_TRUE(host_path(path.c_str(), w)) << path;
    return w;
}

TEST(WinNames, EveryUtf16NameComesBackUnitForUnit) {
    for (const std::wstring& name : std::vector<std::wstring>{
             L"FREQ.LST",
             L"list\x0142.lst",                // ł
             L"\x043A\x0430\x0442\x0430\x043B",  // каталог, cut
             L"\x76EE\x5F55",                  // 目录
             L"\xD83D\xDCC1",                  // a pair: U+1F4C1
             L"\xD800",                        // surrogates without their pairs
             L"a\xDC00z",
             L"\xDBFF\xDBFF",
             L"\xDC00\xD800",
         }) {
        // Windows names are loose 16-bit units, so a surrogate without a partner can occur in one
        // and has to survive the trip.
        std::string utf8 = to_utf8(name);
        std::wstring back;
        EXPECT_TRUE(to_utf16(utf8, back)) << testing::PrintToString(utf8);
        EXPECT_EQ(back, name) << testing::PrintToString(utf8);
    }
    // A pair is joined into one four-byte sequence; the lone surrogate below is written like any
    // three-byte character, D800 giving ED A0 80.
    EXPECT_EQ(to_utf8(L"\x0142\xD83D\xDCC1"), "\xC5\x82\xF0\x9F\x93\x81");
    EXPECT_EQ(to_utf8(L"\xD800"), "\xED\xA0\x80");
}

TEST(WinNames, BytesThatNoNameGivesAreRefused) {
    for (const std::string& bytes : std::vector<std::string>{
             "\xC5",                      // cut short
             "a\x82",                     // a continuation byte alone
             "\xC0\xAF",                  // overlong "/"
             "\xF4\x90\x80\x80",          // above U+10FFFF
             "\xFF",
             "\xED\xA0\xBD\xED\xB3\x81",  // U+1F4C1 written as two surrogates: the same name twice
         }) {
        std::wstring w;
        EXPECT_FALSE(to_utf16(bytes, w)) << testing::PrintToString(bytes);
        // The error is read before findfirst runs, so it belongs to the failed open.
        EXPECT_EQ(dos_open(bytes.c_str(), DOS_RDONLY, DOS_DENYNONE), -1);
        EXPECT_EQ(dos_last_error(), dos_err::not_found);
        ffblk f;
        EXPECT_EQ(findfirst(bytes.c_str(), &f, 0), -1);
    }
}

TEST(WinNames, PathsPastMaxPathTakeTheSystemsOwnForm) {
    // 300 letters exceed MAX_PATH (260) by themselves, so a path that keeps this part is too long
    // for the plain form.
    const std::string deep(300, 'a');
    const std::wstring wdeep(300, L'a');
    EXPECT_EQ(host_form("C:\\sbbs\\ctrl\\FILE.CNF"), L"C:\\sbbs\\ctrl\\FILE.CNF");
    EXPECT_EQ(host_form("ctrl\\FILE.CNF"), L"ctrl\\FILE.CNF");
    EXPECT_EQ(host_form("NUL"), L"NUL");
    EXPECT_EQ(host_form("C:\\" + deep + "\\b.lst"), L"\\\\?\\C:\\" + wdeep + L"\\b.lst");
    EXPECT_EQ(host_form("C:/" + deep + "/./b.lst"), L"\\\\?\\C:\\" + wdeep + L"\\b.lst");
    // Length counts after resolving: the .. cancels the 300 letters, and the eight units left need
    // no prefix.
    EXPECT_EQ(host_form("C:\\" + deep + "\\..\\b.lst"), L"C:\\b.lst");
    EXPECT_EQ(host_form("\\\\server\\share\\" + deep), L"\\\\?\\UNC\\server\\share\\" + wdeep);
    EXPECT_EQ(host_form("\\\\?\\C:\\" + deep + "\\.."), L"\\\\?\\C:\\" + wdeep + L"\\..");
    std::wstring relative = host_form(deep + "\\b.lst");
    EXPECT_EQ(relative.rfind(L"\\\\?\\", 0), 0u);
    // The front depends on the current directory, so only the tail is compared: 300 letters plus
    // the 6 units of \b.lst.
    EXPECT_EQ(relative.substr(relative.size() - 306), wdeep + L"\\b.lst");
}

}  // namespace
