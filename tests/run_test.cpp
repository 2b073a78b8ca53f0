// The real program, end to end, in a temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "cnf_writer.h"
#include "expected.h"
#include "run_helpers.h"

namespace {

// A control directory "ctrl" with three directories, in no order.
struct three_dirs : bbs {
    // The paths are chosen so that both orders can be told apart. Sorting without regard to case
    // gives B, c, D; a plain byte comparison would give B, D, c, since every capital comes before
    // every small letter. The order given here, D, c, B, matches neither, so an unsorted list
    // cannot pass for a sorted one.
    three_dirs() : bbs({"D:\\UP\\", "c:\\files\\", "B:\\X\\"}, "ctrl", kCounts) {}
    // Static, so that it can be handed to the base's constructor before this object's own members
    // exist, and so that tests with other directories can take the same counts as
    // three_dirs::kCounts.
    static constexpr section_counts kCounts = {1, 2, 0, 1, 1, 1, 2, 3, 0, 2};
};

std::string complete_stdout() { return crlf(expected::reading); }

// What a completed run leaves on standard error. The name goes in as given, so the caller passes
// the form the program shows: "LIST.TXT" for an argument typed as "list.txt". The sorting text
// stands between the banner and the writing line, and only in a sorted run.
std::string complete_console(const std::string& list_name, bool sorted) {
    return expected::banner + (sorted ? expected::sorting : "") + "Writing to output file (" + list_name +
           ")...\r\n\rDone.\r\n";
}

// The directories in the order of the configuration, each path on a line of its own ended by CR
// LF.
const std::string kUnsorted = expected::list_header + "D:\\UP\\\r\nc:\\files\\\r\nB:\\X\\\r\n";
// The order without regard to case; the paths themselves keep the case they have in the
// configuration.
const std::string kSorted = expected::list_header + "B:\\X\\\r\nc:\\files\\\r\nD:\\UP\\\r\n";

TEST(Run, CompleteRunWritesListAndEndsWithZero) {
    three_dirs b;
    run_result r = b.run({"ctrl", "list.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, complete_stdout());
    EXPECT_EQ(r.err, complete_console("LIST.TXT", false));
    EXPECT_EQ(b.list(), kUnsorted);
}

// The flag may follow "-" or "/", in either case, before, between or after the paths, and share a
// group with D in either order. A "/" or "-" with nothing after it is passed over and does not
// count as a path.
TEST(Run, SortFlagFromAnyOptionFormSortsTheList) {
    for (auto args : std::vector<std::vector<std::string>>{
             {"-s", "ctrl", "list.txt"},
             {"ctrl", "/S", "list.txt"},
             {"ctrl", "list.txt", "/s"},
             {"/SD", "ctrl", "list.txt"},
             {"/DS", "ctrl", "list.txt"},
             {"/", "-", "/s", "ctrl", "list.txt"},
         }) {
        // A new directory for each row: a list left by an earlier row would otherwise satisfy the
        // check on the list.
        three_dirs b;
        run_result r = b.run(args);
        // Reads three elements without a check, so each row needs at least three arguments.
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, complete_stdout());
        EXPECT_EQ(r.err, complete_console("LIST.TXT", true));
        EXPECT_EQ(b.list(), kSorted);
    }
}

TEST(Run, OptionDChangesNothing) {
    three_dirs b;
    // Both spellings, one ahead of the paths and one behind them, so that neither is taken for a
    // path.
    run_result r = b.run({"/d", "ctrl", "list.txt", "-D"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(b.list(), kUnsorted);
}

TEST(Run, CommandLineErrorsShowUsageAndTouchNoFile) {
    struct row {
        std::vector<std::string> args;
        std::string out;
        // Expected on standard error after the banner; out is the whole of standard output.
        std::string console_tail;
    };
    // The bell and the complaint come before the usage text, all on standard output.
    const std::string unknown = "\aUnknown option\n" + expected::usage;
    // This one goes to standard error, while the usage goes to standard output. It is compared
    // without crlf(), so it ends in a bare line feed.
    const std::string missing = "Filename not specified\a\n";
    // Options are judged from left to right and the first "?" or unknown letter settles the
    // outcome: "/?X" gives the plain usage, "/X?" the unknown option, and "-q" wins over a later
    // "/?". A second "/" or "-" inside a group is itself an unknown option. With an empty first
    // path, "list.txt" becomes the control directory and the list is the name that is missing.
    for (const row& c : std::vector<row>{
             {{}, expected::usage, missing},
             {{"ctrl"}, expected::usage, missing},
             {{"/S", "ctrl"}, expected::usage, missing},
             {{"", "list.txt"}, expected::usage, missing},
             {{"/?"}, expected::usage, ""},
             {{"ctrl", "list.txt", "/S?"}, expected::usage, ""},
             {{"/?X", "ctrl", "list.txt"}, expected::usage, ""},
             {{"/X", "ctrl", "list.txt"}, unknown, ""},
             {{"/S/D", "ctrl", "list.txt"}, unknown, ""},
             {{"--S", "ctrl", "list.txt"}, unknown, ""},
             {{"ctrl", "list.txt", "-q", "/?"}, unknown, ""},
             {{"/X?", "ctrl", "list.txt"}, unknown, ""},
         }) {
        three_dirs b;
        run_result r = b.run(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, crlf(c.out));
        EXPECT_EQ(r.err, expected::banner + c.console_tail);
        // Even the rows that name both paths must fail before the list is opened, since opening it
        // would create it.
        EXPECT_FALSE(file_exists(b.dir / "list.txt"));
    }
}

TEST(Run, EmptyFirstPathLeavesControlDirectoryToTheNext) {
    three_dirs b;
    run_result r = b.run({"", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(b.list(), kUnsorted);
}

TEST(Run, LastOfSeveralPathsIsTheList) {
    three_dirs b;
    // The path in the middle is neither read nor created: the first names the control directory,
    // the last the list.
    run_result r = b.run({"ctrl", "second.txt", "list.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(b.list(), kUnsorted);
    EXPECT_FALSE(file_exists(b.dir / "second.txt"));
}

TEST(Run, PathsAreDosPathsFoundWithoutRegardToCase) {
    three_dirs b;
    // The file is renamed before its folder, while "ctrl/FILE.CNF" still leads to it. Afterwards
    // no row's spelling of the directory matches the one on disk, so on a file system that heeds
    // case the program has to search for the name.
    std::filesystem::rename(b.dir / "ctrl/FILE.CNF", b.dir / "ctrl/file.cnf");
    std::filesystem::rename(b.dir / "ctrl", b.dir / "Ctrl");
    std::filesystem::create_directory(b.dir / "Out");
    const std::string abs_ctrl = dos_form(b.dir.path);
    struct row {
        // Where the list must turn up: an existing folder keeps its own case, "Out", while the new
        // file takes the case typed, as "OUT\Second.Lst" becomes "Out/Second.Lst".
        std::string ctrl, list, created;
    };
    for (const row& c : std::vector<row>{
             {"CTRL", "out\\freq.lst", "Out/freq.lst"},
             {"ctrl\\", "OUT\\Second.Lst", "Out/Second.Lst"},
             {abs_ctrl + "\\cTrL", abs_ctrl + "\\out\\a.lst", "Out/a.lst"},
         }) {
        // One directory serves all rows, as each row writes a list of a different name.
        run_result r = b.run({c.ctrl, c.list});
        SCOPED_TRACE(c.ctrl);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(b.dir / c.created), kUnsorted);
    }
}

TEST(Run, BannersFirstLineFitsAnEightyColumnScreen) {
    three_dirs b;
    run_result r = b.run({"/?"});
    // The first line alone, up to but without its CR LF.
    std::string first = r.err.substr(0, r.err.find("\r\n"));
    // The separator \xF9 is a single byte, so size() below counts screen columns.
    EXPECT_EQ(first, std::string("FREQ List/File Directory Generator v1.05 \xF9 Sep 04 1994 \xF9 ") + kCredit);
    EXPECT_LE(first.size(), 79u);  // the cursor stays on it: nothing wraps
}

// Each name as typed, whatever its characters: on Windows the ANSI code
// page would make "?" of most of them, and of "ł" the "l" that names the
// look-alike beside it.
TEST(Run, EveryNameNamesExactlyTheFileTyped) {
    struct row {
        // Only the ASCII letters change to capitals: "ł" stays as it is between "LIST" and ".LST",
        // and a Cyrillic name changes in its extension alone.
        std::string ctrl, list, shown;  // shown: the list as the console line gives it
        std::string ctrl_look_alike, list_look_alike;
    };
    for (const row& c : std::vector<row>{
             {"ctrl\xC5\x82", "list\xC5\x82.lst", "LIST\xC5\x82.LST", "ctrll", "listl.lst"},  // ł, not in 1252
             {"\xD0\xBA\xD0\xB0\xD1\x82\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xB3",                      // каталог
              "\xD1\x81\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA.lst",                          // список.lst
              "\xD1\x81\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA.LST", "", ""},
             {"\xE7\x9B\xAE\xE5\xBD\x95", "\xE6\xB8\x85\xE5\x8D\x95.lst",  // 目录, 清单.lst
              "\xE6\xB8\x85\xE5\x8D\x95.LST", "", ""},
             {"ctrl\xF0\x9F\x93\x81", "\xF0\x9F\x93\x84.lst", "\xF0\x9F\x93\x84.LST", "", ""},  // beyond U+FFFF
         }) {
        SCOPED_TRACE(c.ctrl);
        bbs b({"D:\\NAMED\\"}, c.ctrl);
        // The look-alikes are complete, a readable configuration and an existing list, so a run
        // that took the wrong name would succeed and show it: by the LOOK-ALIKE path in the list,
        // or by the loss of "old list". Rows with empty names have no look-alike.
        if (!c.ctrl_look_alike.empty()) {
            std::filesystem::create_directory(b.dir / c.ctrl_look_alike);
            write_cnf(b.dir / (c.ctrl_look_alike + "/FILE.CNF"), {"D:\\LOOK-ALIKE\\"});
            b.dir.put(c.list_look_alike, "old list");
        }
        run_result r = b.run({c.ctrl, c.list});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.err, complete_console(c.shown, false));
        EXPECT_EQ(b.list(c.list), b.unsorted());
        if (!c.list_look_alike.empty()) {
            EXPECT_EQ(b.list(c.list_look_alike), "old list");
        }

        // With "x" added the directory does not exist, and the error must repeat the typed name
        // byte for byte.
        r = b.run({c.ctrl + "x", c.list});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, crlf("Error opening " + c.ctrl + "x\\FILE.CNF\a\a\n"));
    }
}

// Far over the 260 characters of MAX_PATH on Windows, as a path from the
// root and as one from the current directory.
TEST(Run, LongPathsWork) {
    // 302 characters: three names of 100 and two separators. Each name stays below the usual limit
    // of 255 for a single one, so only the length of the whole path is put to the test.
    std::string deep = std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
    bbs b(numbered(3), deep + "/ctrl");
    // First the path from the root, then the one from the current directory.
    for (const std::string& at : {b.dir.dos(deep), dos_form(deep)}) {
        SCOPED_TRACE(at);
        run_result r = b.run({at + "\\ctrl", at + "\\freq.lst"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(b.list(deep + "/freq.lst"), b.unsorted());
        // The failing path is as long, and the message must show it uncut.
        r = b.run({at + "\\none", at + "\\freq.lst"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, crlf("Error opening " + at + "\\none\\FILE.CNF\a\a\n"));
    }
}

TEST(Run, ListNameIsShownUpperCased) {
    three_dirs b;
    run_result r = b.run({"ctrl", "freq-list.lst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Writing to output file (FREQ-LIST.LST)...\r\n"), std::string::npos);
    // Only the display is in capitals: the file is created under the name as typed.
    EXPECT_TRUE(file_exists(b.dir / "freq-list.lst"));
}

TEST(Run, MissingConfigurationNamesItsFullPathAndLeavesTheListAlone) {
    three_dirs b;
    b.dir.put("list.txt", "old list");
    // A directory that does not exist, without and with its closing backslash, and a path that is
    // a file and so can hold no FILE.CNF.
    for (std::string ctrl : {"nowhere", "nowhere\\", "list.txt"}) {
        run_result r = b.run({ctrl, "list.txt"});
        // A backslash is put in only where the argument does not end in one, so the message never
        // shows two in a row.
        std::string shown = ctrl.back() == '\\' ? ctrl + "FILE.CNF" : ctrl + "\\FILE.CNF";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, crlf(expected::cannot_open(shown)));
        EXPECT_EQ(r.err, expected::banner);
        // The configuration has to be opened before the list, as opening the list for writing
        // would empty it.
        EXPECT_EQ(b.list(), "old list");
    }
}

TEST(Run, ReadOnlyListIsRefusedAndKept) {
    three_dirs b;
    b.dir.put("list.txt", "old list");
    make_read_only(b.dir / "list.txt");
    run_result r = b.run({"ctrl", "list.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf(expected::list_refused("list.txt")));
    EXPECT_EQ(r.err, expected::banner);
    // The old text is still there, and the console shows the banner alone: the refusal comes
    // before any sorting or writing is announced.
    EXPECT_EQ(b.list(), "old list");
}

TEST(Run, ListNamedAsTheConfigurationLeavesItUnchanged) {
    three_dirs b;
    std::string before = read_file(b.dir / "ctrl/FILE.CNF");
    // Typed in small letters, so the program has to see that both names lead to one file in spite
    // of the case. Opening that file for writing would destroy the configuration.
    run_result r = b.run({"ctrl", "ctrl\\file.cnf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf(expected::list_refused("ctrl\\file.cnf")));
    EXPECT_EQ(read_file(b.dir / "ctrl/FILE.CNF"), before);
}

TEST(Run, ListThatIsTheRunsOwnLogIsRefusedAndTheLogKept) {
    // `tolmiran ctrl freq.log >> freq.log`: written over, the log would
    // lose last night's lines and take this run's among the list's.
    three_dirs b;
    const std::string before = "last night's lines\r\n";
    for (int handle : {1, 2}) {
        std::vector<std::string> names = {"freq.log", b.dir.dos("freq.log")};
#ifndef _WIN32
        names.push_back(handle == 1 ? "/dev/stdout" : "/dev/stderr");
#endif
        for (const std::string& name : names) {
            SCOPED_TRACE(name + " as handle " + std::to_string(handle));
            std::string log = b.dir.put("freq.log", before);
            run_options o;
            o.log = log;
            o.to_log = {handle};
            std::vector<std::string> args = {"ctrl", name};
            if (name[0] == '/') args.insert(args.begin(), "--");
            run_result r = b.run(args, o);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(b.dir.get("freq.log"), before + (handle == 1 ? crlf(expected::list_refused(name)) : expected::banner));
        }
    }
}

TEST(Run, ListInMissingFolderFailsAtOnceWithoutTheDeniedLine) {
    three_dirs b;
    run_result r = b.run({"ctrl", "nofolder\\list.txt"});
    EXPECT_EQ(r.status, 1);
    // The message is the one for a list that cannot be created, not the one that the read-only
    // file and the folder get. All of standard output is compared, so no further line may come
    // with it.
    EXPECT_EQ(r.out, crlf(expected::cannot_create("nofolder\\list.txt")));
}

TEST(Run, ListThatIsAFolderIsRefused) {
    three_dirs b;
    // The same argument serves both purposes: "ctrl" is valid as the control directory and refused
    // as the list.
    run_result r = b.run({"ctrl", "ctrl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf(expected::list_refused("ctrl")));
}

#ifndef _WIN32
TEST(Run, FailedFinalCloseEndsWith255AfterACompleteRun) {
    three_dirs b;
    // On Linux /dev/full can be opened, but every write to it fails for want of space. The run
    // still reports "Done.", so the failure shows only when the buffered list is flushed at the
    // close. The path is typed with backslashes because a leading "/" would start an option group.
    run_result r = b.run({"/s", "ctrl", "\\dev\\full"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, complete_stdout() + crlf(expected::cannot_write("\\dev\\full")));
    EXPECT_EQ(r.err, complete_console("\\DEV\\FULL", true));
}
#endif

TEST(Run, EmptyDirectorySectionWritesTheHeaderAlone) {
    bbs b({}, "ctrl", three_dirs::kCounts);
    for (std::string opt : {"/D", "/S"}) {
        run_result r = b.run({opt, "ctrl", "list.txt"});
        EXPECT_EQ(r.status, 0);
        // The sorting text appears even when there is nothing to sort.
        EXPECT_EQ(r.err, complete_console("LIST.TXT", opt == "/S"));
        EXPECT_EQ(b.list(), expected::list_header);
    }
}

TEST(Run, ConfigurationCutBeforeItsLastDirectoryFailsTheRun) {
    // The BBS may be rewriting FILE.CNF as it is read, and a copy over it
    // empties it first. A path cut short would grant its parent
    // (D:\FILES\ for D:\FILES\SYSOP\PRIVATE\), a count beyond the file
    // would make empty lines, and a file that ends before its directories
    // would list none where the BBS has them: no list at all.
    bbs b({"D:\\PUBLIC\\", "D:\\FILES\\SYSOP\\PRIVATE\\"}, "ctrl", three_dirs::kCounts);
    const std::size_t dir_count = b.first_record() - 2, second_path = b.first_record() + 579 + 306;
    std::string too_many = b.image, far_beyond = b.image;
    too_many[dir_count] = '\x88';
    too_many[dir_count + 1] = '\x13';  // 5000 directories
    far_beyond[152] = far_beyond[153] = '\xFF';  // the first section's records past the end
    const std::string images[] = {
        "",                                      // emptied
        b.image.substr(0, 100),                  // inside the head
        b.image.substr(0, 152),                  // the head alone
        b.image.substr(0, 153),                  // a count's first byte
        b.image.substr(0, dir_count),            // the sections before, no directory count
        far_beyond,
        b.image.substr(0, dir_count + 1),        // the count's first byte alone
        b.image.substr(0, b.first_record()),     // the count, no record
        b.image.substr(0, second_path + 9),      // inside a path
        b.image.substr(0, b.first_record() + 2 * 579 - 1),  // the last byte missing
        too_many,
    };
    for (const std::string& image : images) {
        SCOPED_TRACE(image.size());
        b.dir.put("ctrl/FILE.CNF", image);
        b.dir.put("list.txt", "the previous list");
        for (const char* opt : {"/D", "/S"}) {
            run_result r = b.run({opt, "ctrl", "list.txt"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, expected::cannot_read("ctrl\\FILE.CNF"));
            EXPECT_EQ(r.err, expected::banner);
            EXPECT_EQ(b.list(), "");
        }
    }
    // Whole, the same records list both.
    b.dir.put("ctrl/FILE.CNF", b.image.substr(0, b.first_record() + 2 * 579));
    EXPECT_EQ(b.run({"ctrl", "list.txt"}).status, 0);
    EXPECT_EQ(b.list(), b.unsorted());
}

TEST(Run, PathThatBreaksTheLineIsLeftOut) {
    // Its rest would be a line of its own: here the whole of C: and E:.
    bbs b({"D:\\UP\\", "C:\\FILES\\\r\nC:\\", "E:\\X\\\nE:\\", "F:\\NEW\\\r"}, "ctrl", three_dirs::kCounts);
    const std::string left_out = "Left out of the list: C:\\FILES\\... (its path holds a line break)\n"
                                 "Left out of the list: E:\\X\\... (its path holds a line break)\n"
                                 "Left out of the list: F:\\NEW\\... (its path holds a line break)\n";
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"ctrl", "list.txt"}, {"/S", "ctrl", "list.txt"}, {"--quiet", "ctrl", "list.txt"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        run_result r = b.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(args[0] == "--quiet" ? plain_lines(left_out) : crlf(left_out)), std::string::npos) << r.out;
        EXPECT_EQ(b.list(), list_of({"D:\\UP\\"}));
    }
    // Those the filter leaves out are told first, sorted or not.
    bbs f({"C:\\FILES\\\r\nC:\\", "D:\\UP\\", "E:\\OK\\"}, "ctrl", three_dirs::kCounts);
    for (bool sorted : {false, true}) {
        std::vector<std::string> args = {"--quiet", "--exclude", "D:\\UP\\", "ctrl", "list.txt"};
        if (sorted) args.insert(args.begin(), "/S");
        run_result r = f.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, plain_lines("Left out of the list: D:\\UP\\ (excluded)\n"
                                     "Left out of the list: C:\\FILES\\... (its path holds a line break)\n"));
        EXPECT_EQ(f.list(), list_of({"E:\\OK\\"}));
    }
    // Nor is it checked, or written as a path on this machine.
    run_result r = b.run({"--check", "--host-paths", "--drive", "C=.", "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 2);  // D: is not mapped
    EXPECT_NE(r.out.find(crlf("Missing directories: 1 of 1\n")), std::string::npos) << r.out;
    EXPECT_EQ(b.list().find("C:"), std::string::npos);
}

TEST(Run, ExistingListIsReplaced) {
    three_dirs b;
    // Much longer than the new list, so any old text left behind it would show.
    b.dir.put("list.txt", std::string(10000, 'x'));
    EXPECT_EQ(b.run({"ctrl", "list.txt"}).status, 0);
    EXPECT_EQ(b.list(), kUnsorted);
}

TEST(Run, LargeListIsWrittenWhole) {
    std::vector<std::string> paths;
    // The lines come to 40890 bytes besides the header, enough to need several writes through a
    // buffer of a few kilobytes.
    for (int i = 0; i < 3000; ++i) paths.push_back("E:\\AREA" + std::to_string(i) + "\\");
    bbs b(paths, "ctrl", {});
    run_result r = b.run({"ctrl", "list.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(b.list(), b.unsorted());
}

TEST(Run, OverlongArgumentsAreHeldWhole) {
#ifdef _WIN32
    const std::size_t kLong = 20000;  // a Windows command line holds 32767 characters
#else
    // Linux allows 128 KiB for a single argument, so this stays below what the system itself would
    // reject.
    const std::size_t kLong = 100000;
#endif
    three_dirs b;
    // Longer than the 4096 bytes of PATH_MAX on Linux; the message must still show all of it.
    std::string deep(5000, 'a');
    run_result r = b.run({deep, "list.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf(expected::cannot_open(deep + "\\FILE.CNF")));
    // The control directory is valid here, so the run gets as far as the list before it fails.
    r = b.run({"ctrl", std::string(kLong, 'b')});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf(expected::cannot_create(std::string(kLong, 'b'))));
    // "/SSS...", built in place: on "/" + std::string(...) an optimizing GCC 12
    // gives a false -Wrestrict.
    std::string options(kLong + 1, 's');
    options[0] = '/';
    // The flag is given kLong times in one group; repeating it does no harm.
    r = b.run({options, "ctrl", "list.txt"});
    EXPECT_EQ(r.status, 0);
}

TEST(Run, TableThatDoesNotFitInMemoryEndsWithTheAllocationMessage) {
    if (std::string why = no_address_limit(); !why.empty()) GTEST_SKIP() << why;
    bbs b(numbered(0));
    // The least limit, to 64 KiB, under which a run of no directories
    // completes (more with the shared C++ runtime, as Debian links it, than
    // with the static one); 2 MiB more cannot hold the table's 4 MiB.
    unsigned long limit = 1ul << 20;
    while (b.run({"/s", "ctrl", "list.txt"}, in_dir("", {}, limit)).status != 0) {
        limit += 64ul << 10;
        ASSERT_LT(limit, 64ul << 20);
    }
    limit += 2ul << 20;
    // Only the counts are needed: 65535 directories whose records are missing.
    std::string image(cnf::kHead + 2 * cnf::kDirSection, '\0');
    image += "\xFF\xFF";
    b.dir.put("ctrl/FILE.CNF", image);
    // The table keeps the 64-byte path of each record.
    const std::string message = "\nError allocating 4194240 bytes of memory\a\a\n";
    run_result r = b.run({"/s", "ctrl", "list.txt"}, in_dir("", {}, limit));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf("\r\nReading FILE.CNF..." + message));
    EXPECT_EQ(r.err, expected::banner);
    EXPECT_EQ(b.list(), "");
    EXPECT_TRUE(file_exists(b.dir / "list.txt"));
    // Unattended, the message alone, as a log's plain lines.
    r = b.run({"--quiet", "/s", "ctrl", "list.txt"}, in_dir("", {}, limit));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, plain_lines(message));
    EXPECT_EQ(r.err, "");
}

TEST(Run, AnyAddressLimitEndsTheRunWithTheMemoryMessageOrAWholeList) {
    // Near the least limit the program starts under, the runtime has no
    // memory left even for the exception that reports memory running out.
    if (std::string why = no_address_limit(); !why.empty()) GTEST_SKIP() << why;
    bbs b;
    int short_of_memory = 0;
    for (unsigned long limit = 1ul << 20; limit <= 6ul << 20; limit += 32ul << 10) {
        b.dir.put("list.txt", "the previous list");
        run_result r = b.run({"/S", "ctrl", "list.txt"}, in_dir("", {}, limit));
        SCOPED_TRACE(limit);
        ASSERT_EQ(r.signal, 0);
        if (r.status == 127) continue;  // the system could not load the program
        if (r.status == 1) {
            ++short_of_memory;
            // The table's 192 bytes, or the small blocks of the run.
            EXPECT_TRUE(r.out.ends_with("Error allocating memory\a\a\r\n") ||
                        r.out.ends_with("Error allocating 192 bytes of memory\a\a\r\n"))
                << r.out;
            EXPECT_TRUE(b.list() == "the previous list" || b.list() == "");
        } else {
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(b.list(), b.unsorted());
        }
    }
    EXPECT_GT(short_of_memory, 0);
}

TEST(Run, SortedRunNeedsNoMoreMemoryThanTheUnsortedRun) {
    if (std::string why = no_address_limit(); !why.empty()) GTEST_SKIP() << why;
    std::vector<std::string> paths;
    for (unsigned i = 0; i < 65535; ++i)  // every path once, in no order
        paths.push_back("D:\\FILES\\" + std::to_string(i * 7919 % 65535) + "\\");
    bbs b(paths, "ctrl", {});
    auto run_at = [&](unsigned long limit, bool sort) {
        return b.run({sort ? "/S" : "/D", "ctrl", "list.txt"}, in_dir("", {}, limit));
    };
    ASSERT_EQ(run_at(0, true).status, 0);
    const std::string sorted = b.list();
    // The least limit, to 64 KiB, under which the unsorted run completes.
    const unsigned long step = 64ul << 10;
    unsigned long fails = 65535ul * 64, holds = fails + (256ul << 20);
    ASSERT_EQ(run_at(holds, false).status, 0);
    while (holds - fails > step) {
        unsigned long mid = fails + (holds - fails) / 2;
        run_result r = run_at(mid, false);
        ASSERT_EQ(r.signal, 0) << mid;
        (r.status == 0 ? holds : fails) = mid;
    }
    // From there to past what the sort's block takes (16 bytes a record),
    // the sorted run completes too, in the same order.
    for (unsigned long limit = holds; limit <= holds + (5ul << 18); limit += 2 * step) {
        SCOPED_TRACE(limit);
        run_result s = run_at(limit, true);
        ASSERT_EQ(s.signal, 0);
        EXPECT_EQ(s.status, 0) << s.out;
        EXPECT_EQ(b.list(), sorted);
    }
}

TEST(Run, GarbledConfigurationsEndCleanly) {
    // A fixed seed: mt19937 gives the same numbers everywhere, so a failing case can be repeated
    // by its index.
    std::mt19937 rng(2026);
    for (int i = 0; i < 40; ++i) {
        bbs b(numbered(0));
        // Twenty images below 400 bytes, possibly empty, then twenty below 40000, so that the data
        // ends at different depths of the file.
        std::string image(rng() % (i < 20 ? 400 : 40000), '\0');
        for (char& c : image) c = static_cast<char>(rng());
        b.dir.put("ctrl/FILE.CNF", image);
        run_result r = b.run({i % 2 ? "/s" : "/d", "ctrl", "list.txt"});
        SCOPED_TRACE(i);
        EXPECT_EQ(r.signal, 0);
        if (r.status == 1) {  // a count that sends the directories past the end
            EXPECT_EQ(r.out, expected::cannot_read("ctrl\\FILE.CNF"));
            EXPECT_EQ(b.list(), "");
        } else {
            EXPECT_EQ(r.status, 0) << r.out;
            // Random paths cannot be foretold, so only the header is compared.
            EXPECT_EQ(b.list().substr(0, expected::list_header.size()), expected::list_header);
        }
    }
}

TEST(Run, BundledExample) {
    temp_dir d;
    // A host path: "/" would start an option group.
    run_result r = run_tool({"/S", dos_form(EXAMPLE_CTRL), "freq.lst"}, in_dir(d.path));
    ASSERT_EQ(r.status, 0);
    // The order ignores case, with "d:\files\new\" before "D:\FILES\SYSOP\", and a directory comes
    // before those inside it. Each path keeps the case it has in the configuration.
    EXPECT_EQ(d.get("freq.lst"),
              expected::list_header +
                  "d:\\files\\new\\\r\nD:\\FILES\\SYSOP\\\r\nD:\\FILES\\UPLOADS\\\r\n"
                  "E:\\DOS\\Games\\\r\ne:\\dos\\prog\\\r\nE:\\DOS\\Util\\\r\nE:\\OS2\\\r\nE:\\WIN\\\r\n"
                  "F:\\FIDO\\\r\nF:\\FIDO\\ECHO_LST\\\r\nF:\\FIDO\\NODELIST\\\r\nF:\\FIDO\\POLICY\\\r\n");
}

}  // namespace
