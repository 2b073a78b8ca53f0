// The whole run: banner, command line, FILE.CNF, the list, exit status.
#include "app/driver.h"

#include <cstring>
#include <string>
#include <string_view>

#include "app/banner.h"
#include "app/command_line.h"
#include "app/file_cnf.h"
#include "app/list_check.h"
#include "app/request_list.h"
#include "dos/console.h"
#include "dos/file.h"
#include "dos/fold.h"
#include "dos/guard.h"
#include "dos/memory.h"
#include "dos/process.h"
#include "dos/stream.h"
#include "kit/kit.h"

namespace {

// The list's buffer, the largest of these that can be had. Each write is
// a system call that costs about as much for 128 KiB as for 2 KiB, and
// the list of a large BBS is megabytes, written as FILE.CNF is read;
// where memory is short (DOS's own segment), 32 KiB, or the 2048 bytes
// DOS always had.
constexpr std::size_t kListBuffers[] = {128 * 1024, 32 * 1024, 2048};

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

[[noreturn]] void fail_for_memory() { dos_error_exit("Error allocating memory\a\a\n"); }

// A path typed where options go: says how to give it as a path.
void show_host_path_hint(const char* group) {
    dos_textcolor(14);
    dos_cprintf("%s was read as options: give -- before the paths", group);
    if (group[0] == '/') {
        dos_cprintf(", or write it ");
        // Piece by piece between the slashes, which no UTF-8 character holds.
        std::string_view rest = group;
        for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
            dos_cputs(rest.data(), slash);
            dos_cputs("\\", 1);
        }
        dos_cputs(rest.data(), rest.size());
    }
    dos_cprintf("\r\n");
}

// Ends the process with status 1 for every command line that does not ask
// for a run.
[[noreturn]] void end_without_run(const command_line& cl) {
    switch (cl.action) {
        case cl_action::unknown_option:
            dos_printf("\aUnknown option\n");
            dos_printf("%s", usage);
            if (looks_like_host_path(cl.fault)) show_host_path_hint(cl.fault);
            break;
        case cl_action::bad_drive:
            dos_printf("\aBad drive mapping \"%s\": give it as --drive X=DIR\n", cl.fault);
            dos_printf("%s", usage);
            break;
        case cl_action::bad_exclude:
            dos_printf("\aNo pattern after --exclude: give it as --exclude PATTERN\n");
            dos_printf("%s", usage);
            break;
        case cl_action::missing_path:
            dos_printf("%s", usage);
            dos_textcolor(DOS_BLINK | 12);
            dos_cprintf("Filename not specified\a\n");
            break;
        default:
            dos_printf("%s", usage);
            break;
    }
    dos_exit(1);
}

// The paths as the run holds them: the configuration file's full path,
// and the list's name as typed.
bool hold_paths(const command_line& cl, std::string& infile, std::string& outfile) {
    return dos_guard_memory([&] {
        infile.reserve(std::strlen(cl.infile) + sizeof "\\FILE.CNF");  // room for what is joined
        infile = cl.infile;
        add_backslash(infile);
        infile += "FILE.CNF";
        outfile = cl.outfile;
    });
}

}  // namespace

int tolmiran_main(int argc, char** argv) {
    const command_line cl = read_command_line(argc, argv);
    // Scripts call these two: no screen clearing, no banner; a text that
    // could not be shown whole fails.
    if (cl.action == cl_action::help)
        return dos_host_printf("%s%s%s%s", usage, dos_options, long_options, exit_statuses) == 0 ? 0 : 1;
    if (cl.action == cl_action::version) return dos_host_printf("tolmiran %s\n", kVersion) == 0 ? 0 : 1;

    // For unattended runs, --quiet leaves out the clearing, the banner and
    // the progress lines; the messages of faults and of --check stay, in a
    // log as its plain lines.
    if (cl.quiet) {
        dos_plain_lines();
    } else {
        dos_clrscr();
        show_banner();
    }
    if (cl.action != cl_action::run) end_without_run(cl);

    // Path arguments of any length are held whole.
    std::string infile, outfile;
    if (!hold_paths(cl, infile, outfile)) fail_for_memory();
    int file = dos_open(infile.c_str(), DOS_RDONLY | DOS_BINARY, DOS_DENYNONE);
    if (file == -1) dos_error_exit("Error opening %s\a\a\n", infile.c_str());

    int list = nopen(outfile.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TRUNC);
    if (list == -1) dos_error_exit("Error opening/creating %s\a\a\n", outfile.c_str());
    dos_stream* out = dos_fdopen(list, "wb");
    if (!out) {
        dos_cut_to_zero(list);  // opened, the list is left empty as by any failed run
        dos_error_exit("\nError opening %s\a\a\n", outfile.c_str());
    }
    // Few large writes; without a buffer, which is not worth failing the
    // run for, each piece is written as it comes, to the same bytes.
    for (std::size_t size : kListBuffers)
        if (dos_setvbuf(out, size) == 0) break;

    const char* const str = "FILE.CNF";
    if (!cl.quiet) dos_printf("\r\nReading %s...", str);
    // A list of the stored paths as they stand, in FILE.CNF order, is
    // written as FILE.CNF is read where no one sees it before its commit
    // (so a run ended half way leaves no cut path, and a version read in
    // vain can be taken back): in a disk file that is replaced whole, or
    // on MS-DOS. Elsewhere its lines are written once the read is done.
    write_list_header(out, cl.host_paths);
    const bool as_read = !(cl.mode & kSortFlag) && !cl.host_paths && !cl.check && dos_writes_unseen_until_commit(list);
    dir_table dirs = read_file_cnf(file, infile.c_str(), cl.areas, as_read ? out : nullptr);
    if (!cl.quiet) dos_printf("\rRead %s      \r\n\n", str);
    // The directories left out stay behind those of the list, unsorted.
    dos_huge& table = dirs.paths;
    const std::uint16_t listed = dirs.listed;

    list_order order;
    if (cl.mode & kSortFlag) order = (cl.quiet ? sort_by_path : sort_dirs)(table, listed);

    if (!cl.quiet) {
        for (char& c : outfile) c = dos_fold(c);
        dos_textcolor(15);
        dos_cprintf("Writing to output file (%s)...\r\n", outfile.c_str());
    }
    show_left_out(dirs);
    found_places found;
    if (cl.host_paths || cl.check) found = find_places(table, order, listed, cl.drives, cl.host_paths, cl.check);
    if (cl.host_paths) {
        if (!write_host_request_list(out, table, order, listed, cl.drives, found)) fail_for_memory();
    } else if (!dirs.lines) {  // else written already
        write_request_list(out, table, order, listed);
    }
    // The check reads the table after the close; without one it goes now.
    if (!cl.check) {
        dos_huge_free(table);
        free_order(order);
    }

    if (!cl.quiet) {
        dos_textcolor(9);
        dos_cprintf("\rDone.\r\n");
    }
    int status = 0;
    if (dos_fclose(out) != 0) {
        // "Done." is on the screen already: the log must not end there.
        dos_printf("Error writing/closing %s\a\a\n", cl.outfile);
        status = 255;
    }
    // FILE.CNF is closed once the list is: FreeDOS writes out every buffer
    // of the drive at a close, and the clusters of a list written as
    // FILE.CNF was read would reach the disk before its directory entry,
    // lost to a power cut before the list's commit.
    dos_close(file);
    if (status == 0 && cl.check) {
        long missing = check_list(table, order, listed, cl.drives, found);
        if (missing < 0) fail_for_memory();
        status = missing > 0 ? 2 : 0;
    }
    dos_huge_free(table);
    free_order(order);
    return status;
}
