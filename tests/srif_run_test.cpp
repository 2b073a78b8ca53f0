// tolmiran-srif end to end, on real files: a list that tolmiran writes from
// FILE.CNF, a request and an SRIF as a mailer leaves them, and the response
// list and log that the run writes.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "dos/folder.h"
#include "dos/stored_path.h"
#include "run_helpers.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const std::string kLineEnd = "\r\n";
#else
const std::string kLineEnd = "\n";
#endif

// A BBS whose FILE.CNF stores D:\FILES\A\, D:\FILES\B\, D:\FILES\A\ again,
// a folder that is missing and one with a blank in its name, with D: the
// folder "d"; and a file outside them all.
struct freq_site {
    // B is stored in lower case while the disk has FILES/B, so on a case-sensitive disk it is
    // found only by a match that ignores case. The order of the members matters: root is
    // initialised from site, d from root and mapped from d.
    bbs site{{"D:\\FILES\\A\\", "d:\\files\\b\\", "D:\\FILES\\A\\", "D:\\FILES\\GONE\\", "D:\\FILES\\SP ACE\\"}};
    std::string root = site.dir.path;
    std::string d = root + "/d";

    // FOO.ZIP is in A and B under two spellings, which shows which folder answered. BIG.BIN has
    // 3000 bytes, one more than the byte limit tried below. IN.SUB, BESIDE.TXT and SECRET lie in
    // folders that the list does not name, so no answer may hold them.
    freq_site() {
        for (const char* dir : {"d/FILES/A/sub", "d/FILES/B", "d/FILES/SP ACE", "outside"})
            fs::create_directories(utf8_path(site.dir / dir));
        site.dir.put("d/FILES/A/FOO.ZIP", "foo of A");
        site.dir.put("d/FILES/A/Read.Me", "read me");
        site.dir.put("d/FILES/A/NODOT", "no dot");
        site.dir.put("d/FILES/A/sub/IN.SUB", "in a subfolder");
        site.dir.put("d/FILES/B/foo.zip", "foo of B");
        site.dir.put("d/FILES/B/BAR.TXT", "bar");
        site.dir.put("d/FILES/B/BIG.BIN", std::string(3000, 'x'));
        site.dir.put("d/FILES/BESIDE.TXT", "beside the listed folders");
        site.dir.put("d/FILES/SP ACE/SPACED.TXT", "spaced");
        site.dir.put("outside/SECRET", "secret");
    }

    // The list that tolmiran writes, with this machine's paths or as stored.
    void write_list(bool host_paths) const {
        std::vector<std::string> args = {"--quiet", "--drive", "D=" + d};
        if (host_paths) args.push_back("--host-paths");
        args.insert(args.end(), {"--", "ctrl", "freq.lst"});
        // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling
        // test goes on without a proper list.
        ASSERT_EQ(site.run(args).status, 0);
    }

    std::string path(const std::string& rel) const { return host_form(root + "/" + rel); }

    // A file of the site's folder, by a name that may be a DOS device's:
    // on Windows through the system's own form of the path, in which
    // con.req is a file and not the console.
#ifdef _WIN32
    std::string raw(const std::string& rel) const { return "\\\\?\\" + path(rel); }
    void put(const std::string& rel, const std::string& bytes) const {
        std::ofstream(utf8_path(raw(rel)), std::ios::binary) << bytes;
    }
    std::string get(const std::string& rel) const {
        std::ifstream in(utf8_path(raw(rel)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
#else
    void put(const std::string& rel, const std::string& bytes) const { site.dir.put(rel, bytes); }
    std::string get(const std::string& rel) const { return site.dir.get(rel); }
#endif

    // tolmiran-srif's mappings, before a case's own options: D: as tolmiran
    // has it, on whose folder the host list's lines lie.
    std::vector<std::string> mapped = {"--drive", "D=" + d};
    // The names of the request, the SRIF and the response list, which the
    // mailer chooses, and the program run.
    std::string req = "x.req", srif = "x.srif", rsp = "x.rsp";
    run_options opt = [this] {
        run_options o;
        o.cwd = root;
        o.program = SRIF_BIN;
        return o;
    }();

    // Runs tolmiran-srif on a request of these lines.
    run_result ask(const std::string& request, std::vector<std::string> options = {},
                   const std::string& status = "PROTECTED") const {
        options.insert(options.begin(), mapped.begin(), mapped.end());
        put(req, request);
        put(srif, "Sysop Someone\r\nAKA 2:5020/2@fidonet\r\nRequestList " + path(req) +
                               "\r\nResponseList " + path(rsp) + "\r\nRemoteStatus " + status + "\r\n");
        options.insert(options.end(), {"freq.lst", path(srif)});
        return run_tool(options, opt);
    }

    // One line "+path" for each file, in the order given. No files give the empty text, which is
    // how the tests state that nothing is sent.
    std::string response_of(const std::vector<std::string>& files) const {
        std::string text;
        for (const std::string& f : files) text.append("+").append(path(f)).append(kLineEnd);  // appends: GCC 12's -O3 warns of "+" + ...
        return text;
    }
};

struct freq_case {
    const char* what;
    std::string request;
    std::vector<std::string> options;
    std::string status;              // RemoteStatus
    std::vector<std::string> files;  // what is sent, in order, under the BBS's folder
    std::string log;                 // a line of the log
};

void expect_answer(const freq_site& s, const freq_case& c) {
    run_result r = s.ask(c.request, c.options, c.status);
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(s.get(s.rsp), s.response_of(c.files)) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(c.log), std::string::npos) << c.what << "\n" << r.out;
}

const std::string kA = "d/FILES/A/", kB = "d/FILES/B/";

// A list as tolmiran --host-paths writes it, of these folders.
std::string expected_host_list(const std::vector<std::string>& dirs) {
    std::string list = "; a header\n" + std::string(dos_host_list_mark) + "\n\n";
    for (const std::string& d : dirs) list += host_form(d) + kLineEnd;
    return list;
}

TEST(SrifRun, AnswersFromTheListedFoldersAlone) {
    freq_site s;
    s.write_list(true);
    const std::string now = std::to_string(std::time(nullptr));
    const std::string hour_on = std::to_string(std::time(nullptr) + 3600);
    const std::vector<freq_case> cases = {
        {"an exact name: the first listed folder that holds it", "FOO.ZIP\r\n", {}, "PROTECTED", {kA + "FOO.ZIP"},
         "\"FOO.ZIP\": sent"},
        {"in another case than the disk's", "read.me\n", {}, "PROTECTED", {kA + "Read.Me"}, "\"read.me\": sent"},
        {"a wildcard: every match in every folder, each folder once", "*.ZIP\r", {}, "PROTECTED",
         {kA + "FOO.ZIP", kB + "foo.zip"}, "\"*.ZIP\": sent"},
        {"*.* also matches a name without a dot", "*.*\r\n", {}, "PROTECTED",
         {kA + "FOO.ZIP", kA + "NODOT", kA + "Read.Me", kB + "BAR.TXT", kB + "BIG.BIN", kB + "foo.zip"},
         "\"*.*\": sent"},
        {"? is one character", "BA?.TXT\r\nB?.TXT\r\n", {}, "PROTECTED", {kB + "BAR.TXT"}, "\"B?.TXT\": not found"},
        {"a password is taken and not looked at", "BAR.TXT !secret\r\n", {}, "PROTECTED", {kB + "BAR.TXT"},
         "\"BAR.TXT !secret\": sent"},
        {"an update request: newer than now is nothing", "BAR.TXT +" + hour_on + "\r\n", {}, "PROTECTED", {},
         "1 not newer"},
        {"an update request: newer than long ago", "BAR.TXT +1000\r\n", {}, "PROTECTED", {kB + "BAR.TXT"}, "sent"},
        {"older than an hour on", "BAR.TXT -" + hour_on + "\r\n", {}, "PROTECTED", {kB + "BAR.TXT"}, "sent"},
        {"older than long ago is nothing", "*.ZIP -1000\r\n", {}, "PROTECTED", {}, "2 not older"},
        {"--max-files cuts the answer", "*.ZIP\r\nBAR.TXT\r\n", {"--max-files", "2"}, "PROTECTED",
         {kA + "FOO.ZIP", kB + "foo.zip"}, "\"BAR.TXT\": sent none; 1 over the limits"},
        {"a wildcard holds no more than may go: the first in byte order", "*.*\r\n", {"--max-files", "1"}, "PROTECTED",
         {kA + "FOO.ZIP"}, "\"*.*\": sent " + s.path(kA + "FOO.ZIP") + "; more over the limits"},
        {"no more lines are answered than files may go", "NONE\r\n*\r\n../X\r\nBAR.TXT\r\n", {"--max-files", "2"},
         "PROTECTED", {kA + "FOO.ZIP", kA + "NODOT"}, "1 more request lines not answered: over the limits (--max-files)"},
        {"--max-bytes cuts the answer where the next file would pass it", "BAR.TXT\r\nBIG.BIN\r\nNODOT\r\n",
         {"--max-bytes=2999"}, "PROTECTED", {kB + "BAR.TXT"}, "\"NODOT\": sent none; 1 over the limits"},
        {"an unprotected session is answered", "BAR.TXT\r\n", {}, "UNPROTECTED", {kB + "BAR.TXT"}, "sent"},
        {"and refused with --protected-only", "BAR.TXT\r\n", {"--protected-only"}, "UNPROTECTED", {},
         "Nothing sent: the session has no password (--protected-only); 1 request line refused"},
        {"a protected session with --protected-only", "BAR.TXT\r\n", {"--protected-only"}, "PROTECTED",
         {kB + "BAR.TXT"}, "sent"},
        {"a file asked for twice goes once", "FOO.ZIP\r\nfoo.*\r\n", {}, "PROTECTED", {kA + "FOO.ZIP", kB + "foo.zip"},
         "1 sent already"},
        {"a path with a blank is left out and said", "SPACED.TXT\r\n", {}, "PROTECTED", {}, "SP ACE"},
        {"..", "..\r\n../outside/SECRET\r\n", {}, "PROTECTED", {}, "\"../outside/SECRET\": refused: not a bare file name"},
        {"absolute paths", "/etc/passwd\r\n\\etc\\passwd\r\n", {}, "PROTECTED", {}, "\"\\etc\\passwd\": refused"},
        {"drive paths", "C:\\AUTOEXEC.BAT\r\nD:FOO.ZIP\r\n", {}, "PROTECTED", {}, "\"D:FOO.ZIP\": refused"},
        {"a name in a subfolder", "sub/IN.SUB\r\nIN.SUB\r\nsub\r\n", {}, "PROTECTED", {}, "\"IN.SUB\": not found"},
        {"a subfolder itself", "sub\r\n", {}, "PROTECTED", {}, "\"sub\": not found"},
        {"a file beside the listed folders", "BESIDE.TXT\r\n", {}, "PROTECTED", {}, "\"BESIDE.TXT\": not found"},
        {"a line that is no request", "FOO.ZIP please\r\n", {}, "PROTECTED", {}, "refused: not a request"},
        {"a name's control bytes are shown escaped, not sent to the log's terminal",
         "\x1B]0;title\x07\x1B[2J\r\n", {}, "PROTECTED", {}, "\"\\x1B]0;title\\x07\\x1B[2J\": refused"},
        {"and C1 controls: U+009B in UTF-8 (valid UTF-8 above them passes)", "\xC2\x9B" "2J\xC3\xA9\r\n", {}, "PROTECTED", {},
         "\"\\xC2\\x9B2J\xC3\xA9\": not found"},
        {"a byte 0x9B alone", "\x9B" "2J\r\n", {}, "PROTECTED", {}, "\"\\x9B2J\": not found"},
        {"a long line is shown cut, with its length", std::string(100000, 'A') + "\r\n", {}, "PROTECTED", {},
         "\"" + std::string(255, 'A') + "...\" (100000 bytes): not found"},
    };
    for (const freq_case& c : cases) expect_answer(s, c);
}

TEST(SrifRun, TheDosListThroughDrive) {
    freq_site s;
    s.write_list(false);
    // This list keeps its lines as D:\FILES\A\, which name no folder until a mapping is given. The
    // default mapping is cleared so that the first case has none, and the second gives its own
    // with a small letter, which must serve for D: as well.
    s.mapped = {};
    expect_answer(s, {"unmapped: nothing", "FOO.ZIP\r\n", {}, "PROTECTED", {}, "\"FOO.ZIP\": not found"});
    expect_answer(s, {"mapped as --host-paths maps it", "FOO.ZIP\r\nBAR.TXT\r\n", {"--drive", "d=" + s.d},
                      "PROTECTED", {kA + "FOO.ZIP", kB + "BAR.TXT"}, "\"BAR.TXT\": sent"});
}

// Lines that name no place here, as tolmiran --host-paths leaves them out:
// no drive letter (from the BBS's current folder), a drive without a
// mapping, a network path on Linux, Windows' own forms; and a relative path.
TEST(SrifRun, OnlyLinesOfThisMachineAreDirectories) {
    freq_site s;
    const std::string a = host_form(s.d + "/FILES/A/");
    // Folder A exists and holds FOO.ZIP, so a line wrongly taken for it would put a file into the
    // response. The line d/FILES/A/ would even reach it from the folder the run starts in.
    s.site.dir.put("freq.lst", "; header\r\n\r\n\\FILES\\A\\\r\nFILES\\A\\\r\nd/FILES/A/\r\nX:\\FILES\\A\\\r\n"
                               "\\\\SERVER\\SHARE\\\r\n\\\\?\\" + a + "\r\n\\\\.\\" + a + "\r\n");
    // D: has no mapping in this run, and X: leads to a folder that is never created, so its line
    // yields no file either.
    s.mapped = {"--drive", "X=" + host_form(s.root + "/nowhere")};
    run_result r = s.ask("FOO.ZIP\r\n");
    EXPECT_EQ(s.site.dir.get("x.rsp"), "") << r.out;
    EXPECT_NE(r.out.find("\"FOO.ZIP\": not found"), std::string::npos) << r.out;
    // The counterpart to the run above: the same folder in its full form, with D: mapped, is
    // answered. The empty response before therefore comes from how the lines are written and not
    // from a lost file.
    s.site.dir.put("freq.lst", a + kLineEnd);
    s.mapped = {"--drive", "D=" + s.d};
    expect_answer(s, {"the folder's own path, on a mapped drive", "FOO.ZIP\r\n", {}, "PROTECTED", {kA + "FOO.ZIP"}, "sent"});
#ifndef _WIN32
    // A host path is a folder only on a mapped drive, as --host-paths writes
    // it: not one that FILE.CNF stores as it stands ("/etc/"), which goes
    // into the DOS list unchanged, nor one that climbs out of the drive.
    s.site.dir.put("outside/SECRET.ZIP", "secret");
    // All three lines lead to the folder that holds SECRET.ZIP. The last two begin with D:'s own
    // folder, so comparing the beginnings of the paths is not enough: in d/FILES/../../outside/
    // the first ".." returns to d and the second leaves it.
    for (const std::string& line : {s.root + "/outside/", s.d + "/../outside/", s.d + "/FILES/../../outside/"}) {
        s.site.dir.put("freq.lst", "; header\n\n" + line + "\n");
        s.mapped = {"--drive", "D=" + s.d};
        expect_answer(s, {line.c_str(), "SECRET.ZIP\r\n", {}, "PROTECTED", {}, "not found"});
        // Without a mapping there is no drive folder for a host path to lie on, so the same lines
        // must fail here too.
        s.mapped = {};
        expect_answer(s, {line.c_str(), "SECRET.ZIP\r\n", {}, "PROTECTED", {}, "not found"});
    }
#endif
}

#ifndef _WIN32
TEST(SrifRun, SymbolicLinksOnlyToFilesOfTheSameFolder) {
    freq_site s;
    s.write_list(true);
    // A relative link is resolved from the folder it lies in: from d/FILES/A the three ".." go up
    // to FILES, d and root, and then into outside.
    fs::create_symlink("../../../outside/SECRET", s.d + "/FILES/A/OUT");
    fs::create_symlink(s.root + "/outside/SECRET", s.d + "/FILES/A/OUTABS");
    fs::create_symlink("../B/BAR.TXT", s.d + "/FILES/A/TOB");
    fs::create_symlink("sub/IN.SUB", s.d + "/FILES/A/TOSUB");
    fs::create_symlink("sub", s.d + "/FILES/A/DIRLINK");
    fs::create_symlink("FOO.ZIP", s.d + "/FILES/A/ALIAS.ZIP");
    fs::create_symlink(s.d + "/FILES/A/./FOO.ZIP", s.d + "/FILES/A/ALIAS2.ZIP");
    // This link ends at FOO.ZIP in the same folder, but by way of ALIAS.ZIP. A link to a link is
    // not followed, so it counts as not found, although ALIAS.ZIP itself is sent.
    fs::create_symlink("ALIAS.ZIP", s.d + "/FILES/A/LINKLINK");
    fs::create_symlink("../../../outside", s.d + "/FILES/B/OUTDIR");
    expect_answer(s, {"links out of the folder, to a subfolder or to a link", "OUT\r\nOUTABS\r\nTOB\r\nTOSUB\r\n"
                      "DIRLINK\r\nLINKLINK\r\nOUTDIR\r\nSECRET\r\n", {}, "PROTECTED", {}, "\"OUTABS\": not found"});
    // Each link goes out under its own name and not its target's. Both lead to FOO.ZIP and both
    // are sent, so "sent already" goes by the path and not by the file behind it. The "." of
    // ALIAS.ZIP sorts before the "2" of ALIAS2.ZIP.
    expect_answer(s, {"links to a file of the same folder", "ALIAS*\r\n", {}, "PROTECTED",
                      {kA + "ALIAS.ZIP", kA + "ALIAS2.ZIP"}, "sent"});
    // A listed folder that is a link is the folder it leads to, once.
    fs::create_directory_symlink(s.d + "/FILES/B", s.d + "/blink");
    // The two lines spell one folder differently, the second also without its closing slash. The
    // first spelling wins, so the file is sent as d/blink/BAR.TXT; told apart by their text alone,
    // the folders would send it twice.
    s.site.dir.put("freq.lst", host_form(s.d + "/blink/") + "\n" + host_form(s.d + "/FILES/B") + "\n");
    expect_answer(s, {"a folder listed twice, once by a link", "*.TXT\r\n", {}, "PROTECTED", {"d/blink/BAR.TXT"},
                      "sent"});
}

TEST(SrifRun, AListHeldByTolmiranIsWaitedForThenNothingIsSent) {
    freq_site s;
    s.write_list(true);
    s.site.dir.put("x.rsp", "+/etc/passwd\n");  // a stale answer
    int holder = hold_with_flock(s.site.dir / "freq.lst", "-x");
    run_result r = s.ask("FOO.ZIP\r\n");
    // The hold ends only after ask has returned, so it lasts through all of the run's waiting.
    // Stopped earlier, it would let the run read the list and answer.
    stop(holder);
    EXPECT_EQ(r.status, 1);
    // The stale line has to be gone even though the run failed, or a mailer that reads the
    // response would send the file it names.
    EXPECT_EQ(s.site.dir.get("x.rsp"), "");
    EXPECT_NE(r.out.find("Nothing sent: the list freq.lst cannot be read: it is held by another program"),
              std::string::npos)
        << r.out;
    // A reader's hold is shared: the run goes ahead.
    holder = hold_with_flock(s.site.dir / "freq.lst", "-s");
    expect_answer(s, {"beside a reader", "FOO.ZIP\r\n", {}, "PROTECTED", {kA + "FOO.ZIP"}, "sent"});
    stop(holder);
}
#endif

TEST(SrifRun, FailsClosed) {
    freq_site s;
    s.write_list(true);
    // A real list is kept so that the cut one can be made from it: the text before the first
    // folder path, then A's path without a line end. That line is dropped as incomplete, which
    // leaves no folder to search, and so FOO.ZIP is not found although A holds it.
    const std::string list = s.site.dir.get("freq.lst");
    struct row {
        const char* what;
        std::string list;  // the list's bytes; "-" for none
        std::string log;
    };
    const std::vector<row> rows = {
        {"no list", "-", "Nothing sent: the list freq.lst cannot be read: it is missing"},
        {"an empty list (one cut by a failed run)", "", "Nothing sent: the list freq.lst is empty"},
        {"a list whose last line was cut", list.substr(0, list.find(host_form(s.d))) + host_form(s.d + "/FILES/A/"),
         "\"FOO.ZIP\": not found"},
    };
    for (const row& r : rows) {
        // The file from the row before goes first, because the row marked "-" puts nothing in its
        // place and needs the list to be missing.
        fs::remove(utf8_path(s.site.dir / "freq.lst"));
        if (r.list != "-") s.site.dir.put("freq.lst", r.list);
        s.site.dir.put("x.rsp", s.response_of({"outside/SECRET"}));  // a stale answer
        run_result res = s.ask("FOO.ZIP\r\n");
        EXPECT_EQ(s.site.dir.get("x.rsp"), "") << r.what;
        EXPECT_NE(res.out.find(r.log), std::string::npos) << r.what << "\n" << res.out;
    }
}

TEST(SrifRun, AnSrifWithoutItsListsWritesNothing) {
    freq_site s;
    s.write_list(true);
    run_options opt;
    opt.cwd = s.root;
    opt.program = SRIF_BIN;
    // The first SRIF names no response list and the second no request list. The second does name
    // x.rsp, and still no such file may appear, so both names must be known before anything is
    // written. ask cannot serve here, as it writes an SRIF with both.
    for (const std::string& srif : {"RequestList " + s.path("x.req") + "\r\n", "ResponseList " + s.path("x.rsp") + "\r\n"}) {
        s.site.dir.put("x.req", "FOO.ZIP\r\n");
        s.site.dir.put("x.srif", srif);
        run_result r = run_tool({"freq.lst", s.path("x.srif")}, opt);
        EXPECT_EQ(r.status, 1) << srif;
        EXPECT_FALSE(file_exists(s.site.dir / "x.rsp")) << srif;
        EXPECT_NE(r.out.find("names no"), std::string::npos) << r.out;
    }
    // An SRIF that does not exist ends with status 1 as well.
    EXPECT_EQ(run_tool({"freq.lst", s.path("none.srif")}, opt).status, 1);
}

TEST(SrifRun, TheLogFileIsAppended) {
    freq_site s;
    s.write_list(true);
    s.site.dir.put("srif.log", "before" + kLineEnd);
    s.ask("FOO.ZIP\r\n", {"--log", s.path("srif.log")});
    s.ask(std::string("NONE\r\n../X\r\nN\x1B[2J\x00\r\n", 20), {"--log=" + s.path("srif.log")});
    const std::string start = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} 2:5020/2@fidonet PROTECTED ";
    const std::string log = s.site.dir.get("srif.log");
    EXPECT_TRUE(std::regex_match(log, std::regex("before" + kLineEnd + start + "\"FOO\\.ZIP\": sent .*FOO\\.ZIP" + kLineEnd +
                                                 start + "Request of 1 line: 1 file sent, 8 bytes" + kLineEnd +
                                                 start + "\"NONE\": not found" + kLineEnd +
                                                 start + "\"\\.\\./X\": refused: not a bare file name" + kLineEnd +
                                                 start + "\"N\\\\x1B\\[2J\\\\x00\": refused: not a bare file name" + kLineEnd +
                                                 start + "Request of 3 lines: 0 files sent, 0 bytes" + kLineEnd)))
        << log;
}

// The names that DOS gives its devices are plain files here: the mailer
// keeps the name that the caller gave the request.
TEST(SrifRun, DeviceNamesAreFiles) {
    freq_site s;
    s.write_list(true);
    for (const char* name : {"NUL", "con", "aux", "PRN", "COM1", "lpt1"}) {
        s.req = std::string(name) + ".REQ";
        s.srif = std::string(name) + ".srf";
        s.rsp = std::string(name) + ".rsp";
        expect_answer(s, {name, "FOO.ZIP\r\n", {"--log", s.path(std::string(name) + ".log")}, "PROTECTED",
                          {kA + "FOO.ZIP"}, "\"FOO.ZIP\": sent"});
        EXPECT_NE(s.get(std::string(name) + ".log").find("\"FOO.ZIP\": sent"), std::string::npos) << name;
#ifdef _WIN32
        // Which the folder's removal, by the names as they stand, could not take.
        for (const char* end : {".REQ", ".srf", ".rsp", ".log"}) fs::remove(utf8_path(s.raw(name + std::string(end))));
#endif
    }
}

#ifndef _WIN32
// A request or SRIF that is no file on a disk (a FIFO that nobody writes,
// a device) is refused at once: its read could wait for ever.
TEST(SrifRun, ARequestThatIsNoFileIsRefused) {
    freq_site s;
    s.write_list(true);
    s.site.dir.put("x.rsp", "+/etc/passwd\n");
    s.req = "fifo.req";
    ASSERT_EQ(mkfifo((s.root + "/fifo.req").c_str(), 0600), 0);
    s.site.dir.put("x.srif", "RequestList " + s.path("fifo.req") + "\r\nResponseList " + s.path("x.rsp") + "\r\n");
    run_result r = run_tool({"--drive", "D=" + s.d, "freq.lst", s.path("x.srif")}, s.opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(s.site.dir.get("x.rsp"), "");
    EXPECT_NE(r.out.find("Nothing sent: the request " + s.path("fifo.req") + " cannot be read: it is not a file"),
              std::string::npos) << r.out;
    s.site.dir.put("x.srif", "RequestList /dev/zero\r\nResponseList " + s.path("x.rsp") + "\r\n");
    r = run_tool({"--drive", "D=" + s.d, "freq.lst", s.path("x.srif")}, s.opt);
    EXPECT_NE(r.out.find("cannot be read: it is not a file"), std::string::npos) << r.out;
}
#endif

// What a caller sends costs no more than the answer: a line longer than
// any name is not matched, runs of "*" fit as one, lines beyond the answer
// are counted, and the log says each of it in few lines.
TEST(SrifRun, TheCostAndTheLogAreBoundedByTheAnswer) {
    freq_site s;
    s.write_list(true);
    const std::vector<freq_case> cases = {
        {"65535 * then Q: one * then Q", std::string(65535, '*') + "Q\r\n*Z*\r\n", {}, "PROTECTED", {kA + "FOO.ZIP", kB + "foo.zip"},
         "\"*Q...\" (65536 bytes): not found"},
        {"a name longer than any can be is not looked for", std::string(dos_longest_name + 1, 'A') + "\r\n", {}, "PROTECTED", {},
         "(" + std::to_string(dos_longest_name + 1) + " bytes): not found"},
        {"a line of 1 MB", std::string(1 << 20, 'A') + "\r\nBAR.TXT\r\n", {}, "PROTECTED", {kB + "BAR.TXT"},
         "(1048576 bytes): not found"},
    };
    for (const freq_case& c : cases) expect_answer(s, c);
    // 200,000 lines, of which the first 100 are answered and a few refused
    // ones named: the rest are summed up.
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "FOO.ZIP\r\n../X\r\n";
    run_result r = s.ask(many);
    EXPECT_EQ(s.site.dir.get("x.rsp"), s.response_of({kA + "FOO.ZIP"}));
    EXPECT_NE(r.out.find("99990 more request lines refused"), std::string::npos) << r.out.substr(0, 4000);
    EXPECT_NE(r.out.find("99900 more request lines not answered"), std::string::npos);
    EXPECT_NE(r.out.find("Request of 200000 lines: 1 file sent, 8 bytes"), std::string::npos);
    EXPECT_LT(r.out.size(), 30000u);
    // --protected-only: one line for the whole request.
    r = s.ask(many, {"--protected-only"}, "UNPROTECTED");
    EXPECT_NE(r.out.find("Nothing sent: the session has no password (--protected-only); 200000 request lines refused"),
              std::string::npos) << r.out.substr(0, 4000);
    EXPECT_LT(r.out.size(), 200u);
}

// Names the DOS way, and which folder an exact name comes from.
TEST(SrifRun, NamesWithoutAnExtensionAndTheFirstFolderThatMayServe) {
    freq_site s;
    s.write_list(true);
    s.site.dir.put("d/FILES/B/NODOT", "B's");
    s.site.dir.put("d/FILES/SP ACE/BAR.TXT", "blank");
    const std::vector<freq_case> cases = {
        {"NAME. is NAME without an extension", "nodot.\r\n", {}, "PROTECTED", {kA + "NODOT"}, "\"nodot.\": sent"},
        {"and not NAME.EXT", "FOO.\r\n", {}, "PROTECTED", {}, "\"FOO.\": not found"},
        {"*. is every name without an extension", "*.\r\n", {}, "PROTECTED", {kA + "NODOT", kB + "NODOT"}, "sent"},
        {"N*. too", "N*.\r\nREAD.\r\n", {}, "PROTECTED", {kA + "NODOT", kB + "NODOT"}, "\"READ.\": not found"},
    };
    for (const freq_case& c : cases) expect_answer(s, c);
    // A folder of a blank listed before one that may serve the name.
    s.site.dir.put("freq.lst", expected_host_list({s.d + "/FILES/SP ACE/", s.d + "/FILES/B/"}));
    expect_answer(s, {"the first folder that may serve it", "BAR.TXT\r\n", {}, "PROTECTED", {kB + "BAR.TXT"},
                      "left out: \"" + s.path("d/FILES/SP ACE/BAR.TXT") + "\" (a path with a blank"});
}

#ifndef _WIN32
// What the run may not open is said at once, for what it is: a file it
// cannot read is not sent (the mailer, which runs as it does, could not
// open it either) and takes no place in the answer.
TEST(SrifRun, WhatTheRunMayNotReadIsSaidSo) {
    freq_site s;
    s.write_list(true);
    s.opt.unprivileged = true;
    if (run_tool({"--version"}, s.opt).status != 0) GTEST_SKIP() << "nobody may not run the program here";
    for (const auto& e : fs::recursive_directory_iterator(s.root)) fs::permissions(e.path(), fs::perms::all);
    fs::permissions(s.root, fs::perms::all);
    s.site.dir.put("d/FILES/A/AAA.ZIP", "root's alone");
    fs::permissions(s.root + "/d/FILES/A/AAA.ZIP", fs::perms::owner_read | fs::perms::owner_write);
    const std::string locked = "left out: \"" + s.path(kA + "AAA.ZIP") + "\" (cannot be read)";
    expect_answer(s, {"a wildcard", "*.ZIP\r\n", {"--max-files", "1"}, "PROTECTED", {kA + "FOO.ZIP"}, locked});
    expect_answer(s, {"an exact name", "AAA.ZIP\r\n", {}, "PROTECTED", {}, "\"AAA.ZIP\": sent none; " + locked});
    s.site.dir.put("srif.log", "");
    fs::permissions(s.root + "/srif.log", fs::perms::owner_read | fs::perms::owner_write);
    run_result r = s.ask("FOO.ZIP\r\n", {"--log", "srif.log"});
    EXPECT_NE(r.out.find("Error opening the log srif.log: permission denied"), std::string::npos) << r.out;
    fs::permissions(s.root + "/freq.lst", fs::perms::owner_read | fs::perms::owner_write);
    r = s.ask("FOO.ZIP\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(s.site.dir.get("x.rsp"), "");
    EXPECT_NE(r.out.find("Nothing sent: the list freq.lst cannot be read: permission denied"), std::string::npos) << r.out;
}

// Names that the folder listing returns and that no request could name:
// never served, by a wildcard either.
TEST(SrifRun, OnlyBareNamesOfTheFolderAreServed) {
    freq_site s;
    s.write_list(true);
    for (const char* name : {"TRAIL.", "BLANK ", "x:y.txt", "back\\slash.txt", "a<b", "q?.txt", "star*", "quo\"te"})
        s.site.dir.put(kA + name, "odd");
    expect_answer(s, {"*", "*\r\nTRAIL.\r\n", {}, "PROTECTED",
                      {kA + "FOO.ZIP", kA + "NODOT", kA + "Read.Me", kB + "BAR.TXT", kB + "BIG.BIN", kB + "foo.zip"},
                      "\"TRAIL.\": not found"});
}
#endif

// A list line holding a NUL names no folder; a marked host list's lines
// are taken as they stand, whatever --drive says, and climb nowhere.
TEST(SrifRun, ListLinesAsTheyStandAndNoFurther) {
    freq_site s;
    s.site.dir.put("d/ROOT.TXT", "the drive's root");
    s.site.dir.put("freq.lst", std::string("; header\r\n\r\nD:\\FILES\\A\0\\..\\..\\\r\n", 29));
    expect_answer(s, {"a DOS line holding a NUL", "ROOT.TXT\r\n", {}, "PROTECTED", {}, "\"ROOT.TXT\": not found"});
    s.site.dir.put("freq.lst", expected_host_list({s.d + "/FILES/A" + std::string(1, '\0') + "/../../"}));
    expect_answer(s, {"a host line holding a NUL", "ROOT.TXT\r\n", {}, "PROTECTED", {}, "\"ROOT.TXT\": not found"});
    s.site.dir.put("freq.lst", expected_host_list({s.d + "/FILES/A/../../"}));
    expect_answer(s, {"a host line that climbs", "ROOT.TXT\r\n", {}, "PROTECTED", {}, "\"ROOT.TXT\": not found"});
    s.site.dir.put("freq.lst", expected_host_list({s.d + "/FILES/A/"}));
    s.mapped = {};
    expect_answer(s, {"a marked host list needs no --drive", "FOO.ZIP\r\n", {}, "PROTECTED", {kA + "FOO.ZIP"}, "sent"});
    // On Windows a host line X:\... looks like a DOS line: the mark keeps
    // --drive from mapping it a second time.
    const std::string a = host_form(s.d);
    const char letter = a.size() > 1 && a[1] == ':' ? a[0] : 'D';
    s.mapped = {"--drive", std::string(1, letter) + "=" + host_form(s.d)};
    expect_answer(s, {"and is not mapped again", "FOO.ZIP\r\n", {}, "PROTECTED", {kA + "FOO.ZIP"}, "sent"});
}

// Memory that runs out anywhere once the SRIF is read leaves the response
// list empty, never stale, and the log says why.
TEST(SrifRun, RunningOutOfMemorySendsNothingAndSaysWhy) {
    if (runs_under_valgrind()) GTEST_SKIP() << "valgrind puts its own operator new in place of the one that fails";
    freq_site s;
    s.write_list(true);
    s.opt.program = SRIF_FAULTY;
    const std::string answer = s.response_of({kA + "FOO.ZIP", kB + "BAR.TXT", kB + "foo.zip"});
    const std::string stale = "+/etc/passwd" + kLineEnd;
    bool whole = false;
    int k = 0;
    for (; !whole && k < 5000; ++k) {
        s.opt.env = {"TOLMIRAN_FAULT=new:" + std::to_string(k)};
        s.site.dir.put("x.rsp", stale);
        const run_result r = s.ask("FOO.ZIP\r\nBAR.TXT\r\n*.ZIP\r\n");
        const std::string rsp = s.site.dir.get("x.rsp");
        if (r.status == 0) {
            EXPECT_EQ(rsp, answer) << k << "\n" << r.out;
            whole = r.out.find("memory") == std::string::npos;
        } else if (rsp == stale) {  // ended before the SRIF was read
            EXPECT_EQ(r.out.find("\"FOO.ZIP\""), std::string::npos) << k << "\n" << r.out;
        } else {
            EXPECT_EQ(rsp, "") << k << "\n" << r.out;
            EXPECT_TRUE(r.out.find("Nothing sent: ") != std::string::npos || r.out.find("were lost") != std::string::npos)
                << k << "\n" << r.out;
        }
    }
    EXPECT_TRUE(whole) << k;
}

// Every file under `root` with its bytes: what a run that writes nothing
// leaves as it was.
std::map<std::string, std::string> tree_of(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(utf8_path(root)))
        if (e.is_regular_file()) tree[e.path().string()] = read_file(e.path().string());
    return tree;
}

// --try answers names as a run answers a request of those lines, and
// writes nothing: not the response list, not the log.
TEST(SrifRun, TryShowsWhatARunWouldSendAndWritesNothing) {
    freq_site s;
    s.write_list(true);
    const std::vector<std::string> names = {"FOO.ZIP", "*.TXT", "BAR.TXT +1000", "../outside/SECRET", "NONE", "BIG.BIN"};
    std::string request;
    for (const std::string& n : names) request += n + "\r\n";
    run_result run = s.ask(request, {"--max-bytes", "2999"});
    ASSERT_EQ(run.status, 0) << run.out;

    run_options opt;
    opt.cwd = s.root;
    opt.program = SRIF_BIN;
    std::vector<std::string> args = {"--drive", "D=" + s.d, "--max-bytes", "2999", "--log", s.path("try.log"), "--try"};
    args.insert(args.end(), names.begin(), names.end());
    args.push_back("freq.lst");
    const auto before = tree_of(s.root);
    run_result t = run_tool(args, opt);
    EXPECT_EQ(t.status, 0) << t.out;
    EXPECT_EQ(tree_of(s.root), before) << "a try wrote something";
    // The run's lines, without their start (the time, the caller) and the request's sum.
    const std::string run_lines = std::regex_replace(
        std::regex_replace(run.out, std::regex("[^\n]*Request of [^\n]*\n"), ""), std::regex("[0-9: -]+2:5020/2@fidonet PROTECTED "), "");
    EXPECT_EQ(t.out, "The list freq.lst: 4 lines are directories here" + kLineEnd + run_lines + "Would send 2 files, 11 bytes" +
                         " (tried: nothing was written)" + kLineEnd);

    // With a run's statuses and words: no list, and a list of no directory here.
    args = {"--try", "FOO.ZIP", "none.lst"};
    t = run_tool(args, opt);
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.out, "Nothing sent: the list none.lst cannot be read: it is missing" + kLineEnd);
#ifndef _WIN32
    // On Linux a DOS list's drive counts only where --drive maps it.
    s.write_list(false);
    args.back() = "freq.lst";
    t = run_tool(args, opt);
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("0 lines are directories here; give tolmiran-srif the --drive mappings that tolmiran had"),
              std::string::npos) << t.out;
    EXPECT_NE(t.out.find("\"FOO.ZIP\": not found"), std::string::npos) << t.out;
    // A file that the user running it cannot read is named, as the mailer
    // would fail to send it (root reads everything: nothing to show then).
    if (geteuid() != 0) {
        fs::permissions(utf8_path(s.d + "/FILES/A/FOO.ZIP"), fs::perms::none);
        t = run_tool({"--drive", "D=" + s.d, "--try", "FOO.ZIP", "freq.lst"}, opt);
        EXPECT_NE(t.out.find("left out: \"" + s.path(kA + "FOO.ZIP") + "\" (cannot be read)"), std::string::npos) << t.out;
    }
#endif
}

// The files of the site's folder whose names fit the list of files' names.
std::vector<std::string> made_lists(const freq_site& s) {
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(utf8_path(s.root))) {
        std::string name = e.path().filename().string();
        if (name.size() == 12 && name.rfind("FILES", 0) == 0 && name.substr(8) == ".TXT") made.push_back(name);
    }
    return made;
}

// FILES gets a list of every file that may be requested, made beside the
// response list and named there to be sent and deleted; held back by a
// limit, or by a run that fails, it is removed at once.
TEST(SrifRun, FilesGetsTheListOfFiles) {
    freq_site s;
    s.write_list(true);
    run_result r = s.ask("files\r\nFOO.ZIP\r\n");
    ASSERT_EQ(made_lists(s).size(), 1u) << r.out;
    const std::string name = made_lists(s)[0], list = s.site.dir.get(name);
    EXPECT_EQ(s.site.dir.get("x.rsp"), "-" + s.path(name) + kLineEnd + s.response_of({kA + "FOO.ZIP"})) << r.out;
    EXPECT_NE(r.out.find("\"files\": sent " + s.path(name) + " (the list of files, " + std::to_string(list.size()) +
                         " bytes)"), std::string::npos) << r.out;
    // Each listed folder once, in list order, each file in byte order with
    // its size and date; nothing that cannot be sent.
    const std::string day = list.substr(list.find("as of ") + 6, 10);
    std::string expected = "\r\n" + s.path(kA) + "\r\n" + "  FOO.ZIP                 8  " + day + "\r\n" +
                           "  NODOT                   6  " + day + "\r\n" + "  Read.Me                 7  " + day +
                           "\r\n\r\n" + s.path(kB) + "\r\n" + "  BAR.TXT                 3  " +
                           day + "\r\n" + "  BIG.BIN              3000  " + day + "\r\n" +
                           "  foo.zip                 8  " + day + "\r\n\r\n6 files, 3032 bytes.\r\n";
    EXPECT_NE(list.find(expected), std::string::npos) << list;
    EXPECT_EQ(list.find("SPACED"), std::string::npos) << list;
    fs::remove(utf8_path(s.site.dir / name));
    // "FILES." asks for it too, as "NAME." asks for NAME.
    r = s.ask("FILES.\r\n");
    ASSERT_EQ(made_lists(s).size(), 1u) << r.out;
    fs::remove(utf8_path(s.site.dir / made_lists(s)[0]));

    // Held back by a limit, or answered by no list (--no-magic): none is left.
    expect_answer(s, {"over --max-bytes", "FILES\r\n", {"--max-bytes", "100"}, "PROTECTED", {},
                      "\"FILES\": sent none; 1 over the limits"});
    expect_answer(s, {"--no-magic", "FILES\r\n", {"--no-magic"}, "PROTECTED", {}, "\"FILES\": not found"});
    EXPECT_TRUE(made_lists(s).empty());
    // A run that fails: the response list cannot be written (a folder).
    fs::create_directory(utf8_path(s.site.dir / "rsp.d"));
    s.site.dir.put("y.srif", "RequestList " + s.path("x.req") + "\r\nResponseList " + s.path("rsp.d") + "\r\n");
    run_options opt;
    opt.cwd = s.root;
    opt.program = SRIF_BIN;
    s.site.dir.put("x.req", "FILES\r\n");
    EXPECT_EQ(run_tool({"--drive", "D=" + s.d, "freq.lst", s.path("y.srif")}, opt).status, 1);
    EXPECT_TRUE(made_lists(s).empty());

    // A listed file of that name goes in its place, and the log says so.
    s.site.dir.put("d/FILES/B/Files", "the sysop's own");
    expect_answer(s, {"a real FILES", "FILES\r\n", {}, "PROTECTED", {kB + "Files"},
                      "\"FILES\": sent " + s.path(kB + "Files") + "; a listed file of this name goes in place of the list of files"});
    EXPECT_TRUE(made_lists(s).empty());

    // Of one file, its count says so in the singular.
    s.put("freq.lst", expected_host_list({s.root + "/" + kA + "sub/"}));
    r = s.ask("FILES\r\n");
    ASSERT_EQ(made_lists(s).size(), 1u) << r.out;
    const std::string one = s.site.dir.get(made_lists(s)[0]);
    EXPECT_EQ(one.substr(one.rfind("\r\n\r\n")), "\r\n\r\n1 file, 14 bytes.\r\n") << one;
}

// The packets of the site's folder, by name.
std::vector<std::string> packets(const freq_site& s) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(utf8_path(s.root)))
        if (e.path().extension() == ".pkt") found.push_back(e.path().filename().string());
    return found;
}

unsigned word_at(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// --report: one packet beside the response list, from our address to the
// caller's, named there to be sent and deleted; the caller's bytes in it
// escaped. (tests/binkd/read_packet.py reads it whole, in the binkd cases.)
TEST(SrifRun, ReportToTheCaller) {
    freq_site s;
    s.write_list(true);
    const std::vector<std::string> report = {"--report", "--address", "2:5020/1"};
    run_result r = s.ask("FOO.ZIP\r\n\x1B[2J\r\n", report);
    ASSERT_EQ(packets(s).size(), 1u) << r.out;
    const std::string name = packets(s)[0], pkt = s.site.dir.get(name);
    EXPECT_EQ(s.site.dir.get("x.rsp"), s.response_of({kA + "FOO.ZIP"}) + "-" + s.path(name) + kLineEnd);
    EXPECT_NE(r.out.find("Report to 2:5020/2: " + s.path(name)), std::string::npos) << r.out;
    ASSERT_GT(pkt.size(), 58u);
    // The header: from node 1 to node 2 of net 5020, zone 2, type 2+.
    EXPECT_EQ(word_at(pkt, 0), 1u);
    EXPECT_EQ(word_at(pkt, 2), 2u);
    EXPECT_EQ(word_at(pkt, 18), 2u);
    EXPECT_EQ(word_at(pkt, 20), 5020u);
    EXPECT_EQ(word_at(pkt, 0x2C), 1u);
    EXPECT_EQ(word_at(pkt, 0x2E), 2u);
    for (const std::string& text : {std::string("File request status"), std::string("\"FOO.ZIP\": sent FOO.ZIP (8 bytes)"),
                                    std::string("\"\\x1B[2J\": refused: not a bare file name"), std::string("Sent 1 file, 8 bytes"),
                                    std::string("\x01TZUTC: 0000\r")})
        EXPECT_NE(pkt.find(text), std::string::npos) << text << "\n" << pkt;
    // Past the 58-byte header, whose time fields hold 27 (ESC) at minute or second 27.
    EXPECT_EQ(pkt.find('\x1B', 58), std::string::npos);
    fs::remove(utf8_path(s.site.dir / name));

    // The SRIF's OurAKA wins over --address.
    run_options opt;
    opt.cwd = s.root;
    opt.program = SRIF_BIN;
    const std::vector<std::string> args = {"--drive", "D=" + s.d, "--report", "--address", "2:5020/1", "freq.lst", s.path("y.srif")};
    s.site.dir.put("y.srif", "AKA 1:2/3.4\r\nOurAKA 1:234/5\r\nRequestList " + s.path("x.req") + "\r\nResponseList " +
                                 s.path("x.rsp") + "\r\n");
    r = run_tool(args, opt);
    ASSERT_EQ(packets(s).size(), 1u) << r.out;
    const std::string pkt2 = s.site.dir.get(packets(s)[0]);
    EXPECT_EQ(word_at(pkt2, 0), 5u);
    EXPECT_EQ(word_at(pkt2, 20), 234u);
    EXPECT_EQ(word_at(pkt2, 0x2E), 1u);
    EXPECT_EQ(word_at(pkt2, 0x34), 4u);  // the caller's point
    fs::remove(utf8_path(s.site.dir / packets(s)[0]));

    // None without the caller's address, and none from a run that fails.
    s.site.dir.put("y.srif", "RequestList " + s.path("x.req") + "\r\nResponseList " + s.path("x.rsp") + "\r\n");
    r = run_tool(args, opt);
    EXPECT_NE(r.out.find("No report: the SRIF names no address of the caller (AKA)"), std::string::npos) << r.out;
    fs::create_directory(utf8_path(s.site.dir / "rsp.d"));
    s.site.dir.put("y.srif", "AKA 2:5020/2\r\nRequestList " + s.path("x.req") + "\r\nResponseList " + s.path("rsp.d") + "\r\n");
    EXPECT_EQ(run_tool(args, opt).status, 1);
    EXPECT_TRUE(packets(s).empty());
    // Nor one whose path the mailer's list could not carry.
    fs::create_directory(utf8_path(s.site.dir / "sp ace"));
    s.site.dir.put("y.srif", "AKA 2:5020/2\r\nRequestList " + s.path("x.req") + "\r\nResponseList " + s.path("sp ace/x.rsp") + "\r\n");
    r = run_tool(args, opt);
    EXPECT_NE(r.out.find("No report: its path"), std::string::npos) << r.out;
    for (const auto& e : fs::directory_iterator(utf8_path(s.site.dir / "sp ace"))) EXPECT_NE(e.path().extension(), ".pkt");
}

// With --state the limits hold for the caller across its requests, as
// binkd runs the program once a request file; another caller has its own.
TEST(SrifRun, TheLimitsHoldForTheCallerAcrossItsRequests) {
    freq_site s;
    s.write_list(true);
    const std::vector<std::string> opts = {"--state", s.path("srif.state"), "--max-files", "2"};
    expect_answer(s, {"the first request", "FOO.ZIP\r\n", opts, "PROTECTED", {kA + "FOO.ZIP"},
                      "Request of 1 line: 1 file sent, 8 bytes; to 2:5020/2@fidonet within 600 s: 1 file, 8 bytes"});
    expect_answer(s, {"the second", "BAR.TXT\r\nNODOT\r\n", opts, "PROTECTED", {kB + "BAR.TXT"},
                      "\"NODOT\": sent none; 1 over the limits"});
    expect_answer(s, {"the third: nothing more", "Read.Me\r\n", opts, "PROTECTED", {}, "within 600 s: 2 files, 11 bytes"});
    const std::string state = s.site.dir.get("srif.state");
    s.put("x.srif", "AKA 2:5020/3\r\nRequestList " + s.path("x.req") + "\r\nResponseList " + s.path("x.rsp") + "\r\n");
    std::vector<std::string> args = s.mapped;
    args.insert(args.end(), opts.begin(), opts.end());
    args.insert(args.end(), {"freq.lst", s.path("x.srif")});
    run_result r = run_tool(args, s.opt);
    EXPECT_EQ(s.site.dir.get("x.rsp"), s.response_of({kA + "Read.Me"})) << r.out;
    EXPECT_NE(s.site.dir.get("srif.state").find("2:5020/3 "), std::string::npos);
    // A window of bytes: --max-bytes holds as --max-files does.
    s.site.dir.put("srif.state", "");
    const std::vector<std::string> bytes = {"--state", s.path("srif.state"), "--max-bytes", "3007"};
    expect_answer(s, {"bytes", "BIG.BIN\r\n", bytes, "PROTECTED", {kB + "BIG.BIN"}, "3000 bytes"});
    expect_answer(s, {"bytes, then", "FOO.ZIP\r\nNODOT\r\n", bytes, "PROTECTED", {}, "\"FOO.ZIP\": sent none; 1 over"});
    // The report tells the caller that the limit is its own over the window.
    std::vector<std::string> reported = bytes;
    reported.insert(reported.end(), {"--report", "--address", "2:5020/1"});
    r = s.ask("FOO.ZIP\r\n", reported);
    ASSERT_EQ(packets(s).size(), 1u) << r.out;
    EXPECT_NE(s.site.dir.get(packets(s)[0]).find("\"FOO.ZIP\": not sent; 1 file held back by the limit of 3007 bytes "
                                                 "for your requests within 600 s\r"), std::string::npos);
    fs::remove(utf8_path(s.site.dir / packets(s)[0]));
    EXPECT_NE(state.find("2:5020/2@fidonet "), std::string::npos) << state;
}

// The state file and the log are made where they are missing; where their
// folder is, the run says so.
TEST(SrifRun, AStateOrLogInAMissingFolderSaysSo) {
    freq_site s;
    s.write_list(true);
    run_result r = s.ask("FOO.ZIP\r\n", {"--state", "gone/srif.state"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Nothing sent: the state file gone/srif.state cannot be read: its folder is missing"),
              std::string::npos) << r.out;
    EXPECT_EQ(s.get(s.rsp), "");
    r = s.ask("FOO.ZIP\r\n", {"--log", "gone/srif.log"});
    EXPECT_NE(r.out.find("Error opening the log gone/srif.log: its folder is missing"), std::string::npos) << r.out;
}

TEST(SrifRun, CommandLine) {
    run_options opt;
    opt.program = SRIF_BIN;
    EXPECT_EQ(run_tool({"--version"}, opt).out, "tolmiran-srif " TOLMIRAN_VERSION + kLineEnd);
    EXPECT_EQ(run_tool({"--help"}, opt).status, 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"a"}, {"a", "b", "c"}, {"--drive", "Q", "a", "b"}, {"--max-files", "x", "a", "b"},
             {"--max-bytes", "", "a", "b"}, {"--log", "a", "b"}, {"--bogus", "a", "b"}, {"--try", "a"},
             {"--report", "a", "b"}, {"--address", "2:5020/1", "a", "b"}, {"--report", "--address", "2:5020", "a", "b"},
             {"--report", "--address", "0:1/2", "a", "b"}, {"--window", "9223372036854775808", "a", "b"}}) {
        run_result r = run_tool(args, opt);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("usage: tolmiran-srif"), std::string::npos);
    }
}

}  // namespace
