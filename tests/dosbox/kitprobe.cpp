// KITPROBE.COM: the kit's prompts on DOS, for the DOSBox tests.
//   KITPROBE YESNO|NOYES QUESTION   exit status: the answer (1 or 0)
//   KITPROBE KEYS                   each key read, as a number on a line
//                                   of standard output, up to Escape
//   KITPROBE FLENGTH NAME ...       flength of each NAME (a name or a pattern), a line each
//   KITPROBE LOG FILE TEXT          chprintf of TEXT and a line end to the
//                                   console and to FILE, opened to append
//                                   in text mode
#include <string_view>

#include "dos/console.h"
#include "dos/file.h"
#include "dos/keyboard.h"
#include "kit/kit.h"

int main(int argc, char** argv) {
    std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "YESNO" && argc == 3) return yesno(argv[2]) ? 1 : 0;
    if (what == "NOYES" && argc == 3) return noyes(argv[2]) ? 1 : 0;
    if (what == "KEYS") {
        for (int c; (c = dos_getch()) != 27 && c != DOS_EOF;) dos_printf("key %d\n", c);
        return 0;
    }
    if (what == "FLENGTH") {
        for (int i = 2; i < argc; ++i) dos_printf("%ld\n", static_cast<long>(flength(argv[i])));
        return 0;
    }
    if (what == "LOG" && argc == 4) {
        int h = dos_open(argv[2], DOS_WRONLY | DOS_CREAT | DOS_APPEND | DOS_TEXT, DOS_DENYWRITE);
        if (h < 0) return 1;
        chprintf(h, "%s\n", argv[3]);
        return dos_close(h) == 0 ? 0 : 1;
    }
    return 2;
}
