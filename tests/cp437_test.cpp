// What a screen shows for a text: host names in UTF-8 beside code page 437.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/cp437.h"

namespace {

TEST(ScreenChars, WellFormedUtf8IsItselfAndEveryOtherByteItsGlyph) {
    struct row {
        std::string text;
        std::u32string shown;
    };
    for (const row& c : std::vector<row>{
             {"FREQ.LST\r\n", U"FREQ.LST\r\n"},
             {"\xF9 Sep \xF9", U"\u2219 Sep \u2219"},           // our own byte 249 stays the dot
             {"CAF\xC3\x89.LST", U"CAF\u00C9.LST"},              // a name typed in UTF-8
             {"\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u20AC\U0001F600"},  // three and four bytes
             {"\xC3", U"\u251C"},                                // cut short at the end
             {"\xC3(", U"\u251C("},                              // no continuation byte
             {"\xC0\xAF", U"\u2514\u00BB"},                      // overlong "/"
             {"\xED\xA0\x80", U"\u03C6\u00E1\u00C7"},            // a surrogate
             {"\xF4\x90\x80\x80", U"\u2320\u00C9\u00C7\u00C7"},  // above U+10FFFF
             {std::string("\0\x01\a\b", 4), U" \u263A\a\b"},
         }) {
        std::u32string shown;
        for (char32_t ch : screen_chars(c.text)) shown += ch;
        EXPECT_EQ(shown, c.shown) << testing::PrintToString(c.text);
    }
}

}  // namespace
