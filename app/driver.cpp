// The whole run: banner, command line, FILE.CNF, the list, exit status.
#include "app/driver.h"

#include <cstdint>
#include <string>

#include "app/banner.h"
#include "app/file_cnf.h"
#include "app/request_list.h"
#include "dos/console.h"
#include "dos/file.h"
#include "dos/memory.h"
#include "dos/process.h"
#include "dos/stream.h"
#include "kit/kit.h"

namespace {

constexpr std::uint8_t kSortFlag = 0x01;
constexpr std::size_t kListBuffer = 2048;

const char* const usage =
    "usage: tolmiran [/options] <path CTRL directory> <outfile>\n\n"
    "options:\n\t\tS = sort file directory listings\n\n"
    "example:\n\nTOLMIRAN /S C:\\SBBS\\CTRL\\ FREQ.LST\n\n";

void show_banner() {
    dos_textcolor(9);
    dos_cprintf("FREQ List/File Directory Generator v%s ", kVersion);
    dos_textcolor(4);
    dos_cprintf("\xF9 %s \xF9 ", kDate);
    dos_textcolor(5);
    dos_cprintf("%s\r\n", kCredit);
    dos_textcolor(13);
    dos_cprintf("%s\r\n", kNotice);
    dos_textcolor(10);
    dos_cprintf("For Use With Synchronet Bulletin Board Systems v2.0\r\n\n");
}

[[noreturn]] void fail(const char* format, const std::string& name) {
    dos_printf(format, name.c_str());
    dos_exit(1);
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Takes an option group (its first character is "/" or "-"). Ends the
// process on "?" or an unknown letter.
void take_options(const char* group, std::uint8_t& mode) {
    for (const char* p = group + 1; *p; ++p) {
        switch (upper(*p)) {
            case 'S': mode |= kSortFlag; break;
            case 'D': break;
            case '?':
                dos_printf("%s", usage);
                dos_exit(1);
            default:
                dos_printf("\aUnknown option\n");
                dos_printf("%s", usage);
                dos_exit(1);
        }
    }
}

}  // namespace

int tolmiran_main(int argc, char** argv) {
    // Path arguments of any length are held whole.
    std::string infile, outfile;
    std::uint8_t mode = 0;

    dos_clrscr();
    show_banner();

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '/' || arg[0] == '-')
            take_options(arg, mode);
        else if (infile.empty())
            infile = arg;
        else
            outfile = arg;
    }
    if (infile.empty() || outfile.empty()) {
        dos_printf("%s", usage);
        dos_textcolor(DOS_BLINK | 12);
        dos_cprintf("Filename not specified\a\n");
        return 1;
    }

    add_backslash(infile);
    infile += "FILE.CNF";
    int file = dos_open(infile.c_str(), DOS_RDONLY | DOS_BINARY, DOS_DENYNONE);
    if (file == -1) fail("Error opening %s\a\a\n", infile);

    int list = nopen(outfile.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TRUNC);
    if (list == -1) fail("Error opening/creating %s\a\a\n", outfile);
    dos_stream* out = dos_fdopen(list, "wb");
    if (!out) fail("\nError opening %s\a\a\n", outfile);
    dos_setvbuf(out, kListBuffer);  // without it the file gets the same bytes

    const std::string str = "FILE.CNF";
    dos_printf("\r\nReading %s...", str.c_str());
    dir_t* table = read_file_cnf(file);
    dos_printf("\rRead %s      \r\n\n", str.c_str());

    if (mode & kSortFlag) sort_dirs(table, total_dirs);

    for (char& c : outfile) c = upper(c);
    dos_textcolor(15);
    dos_cprintf("Writing to output file (%s)...\r\n", outfile.c_str());
    write_request_list(out, table, total_dirs);
    dos_free(table);

    dos_textcolor(9);
    dos_cprintf("\rDone.\r\n");
    return dos_fclose(out) == 0 ? 0 : 255;
}
