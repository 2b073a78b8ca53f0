// tolmiran-srif's readers of the SRIF, the request and the list, on the
// texts that mailers and tolmiran write and on the ones they should not.
#include <gtest/gtest.h>

#include "srif/budget.h"
#include "srif/parse.h"
#include "srif/report.h"

namespace {

TEST(SrifParse, Srif) {
    struct row {
        std::string text, request, response;
        bool protected_session;
    };
    // Keywords are matched in any case and as whole words, so RequestListX gives nothing. Blanks
    // or a tab divide keyword and value, and trailing blanks go while inner ones stay ("/a
    // b/x.req"). Only the exact word PROTECTED sets the flag. A keyword without a value leaves its
    // field empty.
    const std::vector<row> rows = {
        {"Sysop A B\r\nAKA 2:5020/1@fidonet\r\nRequestList /in/x.req\r\nResponseList /tmp/x.rsp\r\n"
         "RemoteStatus PROTECTED\r\n",
         "/in/x.req", "/tmp/x.rsp", true},
        {"requestlist  /a b/x.req  \nRESPONSELIST\t/r\nremotestatus unprotected\n", "/a b/x.req", "/r", false},
        {"RequestList /x\nRemoteStatus PROTECTEDX\n", "/x", "", false},
        {"RequestList\nResponseList /r", "", "/r", false},
        {"RequestListX /x\n ResponseList /r\r", "", "/r", false},
        {"", "", "", false},
    };
    for (const row& r : rows) {
        srif_info s = read_srif(r.text);
        EXPECT_EQ(s.request_list, r.request) << r.text;
        EXPECT_EQ(s.response_list, r.response) << r.text;
        EXPECT_EQ(s.protected_session, r.protected_session) << r.text;
    }
}

// The caller's first AKA, and ours, for the report; addresses as FidoNet
// writes them, a domain after "@" taken and left.
TEST(SrifParse, AddressesForTheReport) {
    srif_info s = read_srif("Sysop Joe Caller\r\naka 2:5020/2@fidonet\r\nAKA 1:1/1\r\nOurAKA 2:5020/1.3\r\n");
    EXPECT_EQ(s.aka, "2:5020/2@fidonet");
    EXPECT_EQ(s.our_aka, "2:5020/1.3");
    EXPECT_EQ(s.sysop, "Joe Caller");
    struct row {
        const char* text;
        bool good;
        unsigned zone = 0, net = 0, node = 0, point = 0;
    };
    for (const row& r : std::vector<row>{{"2:5020/2@fidonet", true, 2, 5020, 2, 0},
                                         {"2:5020/1.3", true, 2, 5020, 1, 3},
                                         {"65535:65535/65535.65535", true, 65535, 65535, 65535, 65535},
                                         {"2:5020", false}, {"2:5020/", false}, {"0:1/2", false}, {"2:65536/1", false},
                                         {"2:5020/1.", false}, {"2:5020/1x", false}, {" 2:5020/1", false}, {"", false}}) {
        ftn_address a;
        EXPECT_EQ(read_address(r.text, a), r.good) << r.text;
        if (r.good) {
            EXPECT_EQ(a.zone, r.zone);
            EXPECT_EQ(a.net, r.net);
            EXPECT_EQ(a.node, r.node);
            EXPECT_EQ(a.point, r.point);
            EXPECT_EQ(address_text(a), std::string(r.text).substr(0, std::string(r.text).find('@'))) << r.text;
        }
    }
}

TEST(SrifParse, RequestLines) {
    struct row {
        std::string line;
        std::string name;
        freq_when when;
        std::int64_t time;
        bool refused;
    };
    std::vector<row> rows = {
        {"FOO.ZIP", "FOO.ZIP", freq_when::any, 0, false},
        {"  foo.zip !secret  ", "foo.zip", freq_when::any, 0, false},
        {"FOO.ZIP +1700000000", "FOO.ZIP", freq_when::newer, 1700000000, false},
        {"FOO.ZIP !pw -12", "FOO.ZIP", freq_when::older, 12, false},
        {"*.* -12 !pw", "*.*", freq_when::older, 12, false},
        {"FOO +12 +13", "FOO", freq_when::any, 0, true},
        {"FOO +1x", "FOO", freq_when::any, 0, true},
        {"FOO +", "FOO", freq_when::any, 0, true},
        {"FOO bar", "FOO", freq_when::any, 0, true},
        {"FOO !a !b", "FOO", freq_when::any, 0, true},
        {"../etc/passwd", "../etc/passwd", freq_when::any, 0, true},
        {"..", "..", freq_when::any, 0, true},
        {".", ".", freq_when::any, 0, true},
        {"/etc/passwd", "/etc/passwd", freq_when::any, 0, true},
        {"C:PASSWD", "C:PASSWD", freq_when::any, 0, true},
        {"SUB\\IN.SUB", "SUB\\IN.SUB", freq_when::any, 0, true},
        {"A\x01" "B", "A\x01" "B", freq_when::any, 0, true},
        {"...", "...", freq_when::any, 0, true},
        {"NAME.", "NAME.", freq_when::any, 0, false},  // a name without an extension
        {"*.", "*.", freq_when::any, 0, false},
        {"A**.*Z**", "A*.*Z*", freq_when::any, 0, false},  // runs of * fit as one does
    };
    for (const char* bad : {"A<B", "A>B", "A|B", "A\"B", "A\x7F", "NAME ."}) rows.push_back({bad, "", freq_when::any, 0, true});
    for (const row& r : rows) {
        const std::string bytes = r.line + "\r\n";  // the lines are views of it
        std::vector<freq_line> lines = read_request(bytes);
        ASSERT_EQ(lines.size(), 1u) << r.line;
        if (!r.name.empty()) {
            EXPECT_EQ(lines[0].name, r.name) << r.line;
        }
        EXPECT_EQ(lines[0].refused != nullptr, r.refused) << r.line;
        if (!r.refused) {
            EXPECT_EQ(lines[0].when, r.when) << r.line;
            EXPECT_EQ(lines[0].time, r.time) << r.line;
        }
    }
}

TEST(SrifParse, RequestLineEndsAndTheEndOfFile) {
    // CR, LF and CRLF each end a line, and empty or blank lines give no entry. The byte 0x1A ends
    // the text: D before it counts, E after it is not read. The literal is split there because
    // "\x1AE" would be taken as one longer hex escape.
    std::vector<freq_line> lines = read_request("A\rB\nC\r\n\r\n  \nD\x1A" "E\r\n");
    std::vector<std::string> names;
    for (const freq_line& l : lines) names.emplace_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_TRUE(read_request("\x1A" "A\r\n").empty());
    EXPECT_EQ(read_request("LAST").size(), 1u);  // a request's last line needs no end
}

// A request fed in blocks of any size reads as the whole of it does, and
// keeps no more of a line than a name can be.
TEST(SrifParse, RequestReadInBlocks) {
    const std::string bytes = "A\r\nB\rC\n\r\n  D +12\r\n" + std::string(70000, 'X') + " !pw\r\n" + "*" +
                              std::string(1000, '*') + "Q\r\n" + std::string(dos_longest_name + 1, 'Y') + "\r\nE\x1A" + "F\r\n";
    const std::vector<freq_line> whole = read_request(bytes);
    auto names = [](const std::vector<freq_line>& lines) {
        std::string s;
        for (const freq_line& l : lines) s += l.name.substr(0, 3) + (l.too_long ? "+" : "") + "|";
        return s;
    };
    EXPECT_EQ(names(whole), "A|B|C|D|XXX+|*Q|YYY+|E|");
    EXPECT_EQ(whole[4].length, 70004u);
    EXPECT_LE(whole[4].text.size(), kLongestLine);
    EXPECT_EQ(whole[5].name, "*Q");
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
        std::vector<freq_line> got;
        request_reader reader;
        auto take = [&](freq_line&& l) { got.push_back(std::move(l)); };
        for (std::size_t at = 0; at < bytes.size(); at += size) read_request_block(reader, std::string_view(bytes).substr(at, size), take);
        end_request(reader, take);
        EXPECT_EQ(names(got), names(whole)) << size;
        EXPECT_EQ(got[4].length, 70004u);
    }
}

// Names as a folder listing returns them: only a bare one may be served
// by that name, on every host.
TEST(SrifParse, BareNames) {
    for (const char* name : {"FOO.ZIP", "a b.txt", "...x", "\xC3\xA9t\xC3\xA9"}) EXPECT_TRUE(is_bare_name(name)) << name;
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "A.TXT.", "A.TXT ", "..\\..\\secret\\key.txt", "sub/in.txt", "x:y.txt",
                             "a*b", "a?b", "a<b", "a|b", "a\"b", "a\x1B", std::string(dos_longest_name + 1, 'n')})
        EXPECT_FALSE(is_bare_name(name)) << name;
}

TEST(SrifParse, ListLinesEachWithItsEnd) {
    struct row {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Unlike a request, a list needs an end on its last line: a cut path can name another folder,
    // as "/b/" would if it were left of "/b/c/". Empty lines are kept here.
    const std::vector<row> rows = {
        {"; head\r\n\r\nC:\\A\\\r\n/b/\n", {"; head", "", "C:\\A\\", "/b/"}},
        {"/a/\n/b/", {"/a/"}},  // the last line was cut
        {"/a/\r/b/\r", {"/a/", "/b/"}},
        {"", {}},
        {"/a/", {}},
    };
    for (const row& r : rows) {
        std::vector<std::string> got;
        for (std::string_view l : list_lines(r.bytes)) got.emplace_back(l);
        EXPECT_EQ(got, r.lines) << r.bytes;
    }
}

// The state file's sums: a caller's window runs from its first answer, an
// ended one is dropped, and what is not a line of ours is passed over.
TEST(SrifParse, CallerSums) {
    std::vector<budget_entry> e = read_budget(
        "2:1/1 100 3 3000\nbad line\n2:1/2 50 1 10\n2:1/3 x 1 1\n2:1/5 9223372036854775808 1 1\n2:1/4 90 1 1");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(budget_text(e), "2:1/1 100 3 3000\n2:1/2 50 1 10\n");
    budget_entry& one = caller_entry(e, "2:1/1", 149, 50);  // 2:1/2's window (50 to 100) has ended
    EXPECT_EQ(one.files, 3u);
    one.files += 2;
    EXPECT_EQ(budget_text(e), "2:1/1 100 5 3000\n");
    budget_entry& other = caller_entry(e, "2:1/9", 149, 50);
    EXPECT_EQ(other.start, 149);
    EXPECT_EQ(other.files, 0u);
    EXPECT_EQ(caller_entry(e, "2:1/1", 150, 50).files, 0u) << "its window ended";
    EXPECT_EQ(caller_entry(e, "2:1/9", 140, 50).files, 0u) << "a clock put back begins anew";
    std::vector<budget_entry> full;
    for (std::size_t i = 0; i < kMostCallers; ++i) {
        std::string address = "a";  // by appends: GCC 12's -O3 takes "a" + a temporary for an overlap
        address += std::to_string(i);
        full.push_back({address, static_cast<std::int64_t>(i + 1), 1, 1});
    }
    caller_entry(full, "new", 20000, 1000000);
    EXPECT_EQ(full.size(), kMostCallers);
    EXPECT_EQ(full.front().address, "a1") << "the oldest made room";
}

}  // namespace
