// The kit's text helpers: truncsp, ultoac, ahtoul.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/kit.h"

namespace {

TEST(Truncsp, CutsAtTheFirstTabAndTrimsTrailingBlanksAndControls) {
    struct row {
        std::string in, out;
    };
    for (const row& r : std::vector<row>{
             {"", ""},
             {"   ", ""},
             {"abc \tdef", "abc"},
             {"\tabc", ""},
             {"abc\r\n", "abc"},
             {"  abc  ", "  abc"},
             {"a\x01" "b ", "a\x01" "b"},
             {"a\rb\x1f\x7f", "a\rb\x1f\x7f"},  // DEL (127) is no control byte here
             {"end\xFF", "end\xFF"},
             {"high\x80 \x01", "high\x80"},
             {"x\t\t  ", "x"},
         }) {
        std::string buf = r.in;
        truncsp(buf.data());
        EXPECT_EQ(std::string(buf.c_str()), r.out) << testing::PrintToString(r.in);
    }
}

TEST(Truncsp, LongTextsAreTrimmedWhole) {
    // Past 127 bytes a narrow counter would wrap; the text must still be served.
    for (std::size_t n : {127u, 128u, 200u, 255u, 256u, 5000u}) {
        std::string buf = std::string(n, 'a') + std::string(300, ' ');
        truncsp(buf.data());
        EXPECT_EQ(std::strlen(buf.c_str()), n);
        std::string all_blank(n, ' ');
        truncsp(all_blank.data());
        EXPECT_EQ(all_blank.c_str()[0], '\0');
    }
}

TEST(Ultoac, GroupsDigitsByThreesFromTheRight) {
    struct row {
        std::uint32_t in;
        const char* out;
    };
    for (const row& r : {row{0, "0"}, row{7, "7"}, row{999, "999"}, row{1000, "1,000"}, row{12345, "12,345"},
                         row{123456, "123,456"}, row{1234567, "1,234,567"}, row{100000000, "100,000,000"},
                         row{4294967295u, "4,294,967,295"}}) {
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(ultoac(r.in, buf), buf);
        EXPECT_STREQ(buf, r.out);
        // Nothing is written past the text and its NUL: at most 14 bytes.
        EXPECT_EQ(buf[std::strlen(r.out) + 1], '#');
    }
}

TEST(Ahtoul, ReadsHexByTheBitRule) {
    struct row {
        const char* in;
        std::uint32_t out;
    };
    for (const row& r : {
             row{"1F", 31},
             row{"1f", 31},
             row{"FFFFFFFF", 4294967295u},
             row{"123456789", 0x23456789},
             row{"100000000", 0},
             row{"", 0},
             row{" 1F", 0},
             row{"1F 2", 31},
             row{"1F\r\n", 0x1FDA},
             row{"0x1F", 0x111F},
             row{"1G", 0x20},
             row{"-1", 0xD1},
             row{"Oo", 24 * 16 + 24},
             row{"@Pp", (9 * 16 + 9) * 16 + 9},
             row{"\t", 9},
             row{"\xC1", 10},
             row{"\xA0", 0},  // bit 5 and bit 7: not a stop, digit 0
         }) {
        EXPECT_EQ(ahtoul(r.in), r.out) << testing::PrintToString(std::string(r.in));
    }
}

}  // namespace
