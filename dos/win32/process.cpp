// The start of the process on Windows.
//
// A run is often unattended (a scheduled task), so the system is told never
// to stop it at an error dialog: a drive with no disk in it, a file that
// cannot be opened, a crash; each is a failure the program reports, or an
// exit. Of what the host could corrupt, only the console needs readying: our
// files live in a table of our own, apart from the standard handles, so a
// missing standard handle is never taken by one of them; a write to a pipe
// whose reader has gone simply fails; and Windows has no file-size limit
// that ends a process.
//
// The arguments come from the system's own UTF-16 command line, in UTF-8.
// The C runtime's narrow argv holds them in the ANSI code page, where a
// character outside it becomes "?" or, worse, a look-alike ("ł" as "l")
// that names another file.
#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/guard.h"
#include "dos/process.h"
#include "dos/stream.h"
#include "dos/win32/console_found.h"
#include "dos/win32/files_held.h"
#include "dos/win32/wide.h"

namespace {

// The C runtime's split of the wide command line, the one a wmain program
// gets: the same rules as the narrow argv had. (CommandLineToArgvW would
// bring in shell32, and with it user32, gdi32 and the window system, which
// a console program has no use for.)
struct crt_startupinfo {
    int newmode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand_wildcards,
                              crt_startupinfo* info);

// Ctrl+C, Ctrl+Break, the window closed, logoff, shutdown, on a thread of
// their own: the run ends here, as on DOS, with its list empty and status
// 1, never by the system's default, which would end it with status 0 and
// run nothing of ours. The program's thread goes on until its next write
// of a file, which the hold keeps from coming after the cut; the process
// then ends without the exit, which would wait for the locks of the system
// that the program's thread may hold. Once a file is whole, the run ends
// as it would have, as DOS lets Ctrl+C pass then: the window closing, for
// which the system ends the process once this returns, waits for that end.
BOOL WINAPI end_on_console_event(DWORD event) {
    hold_files_for_good();
    if (a_file_is_whole()) {
        let_files_go();
        if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
        Sleep(INFINITE);
    }
    put_console_back_for_good();
    dos_cut_unfinished_streams();
    TerminateProcess(GetCurrentProcess(), 1);
    return TRUE;
}

}  // namespace

int dos_main(int, char**, int (*program)(int argc, char** argv)) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    dos_guard_terminate();
    keep_console_as_found();
    SetConsoleCtrlHandler(end_on_console_event, TRUE);
    int n = 0;
    wchar_t** wide = nullptr;
    wchar_t** env = nullptr;
    crt_startupinfo info{0};
    bool split = __wgetmainargs(&n, &wide, &env, 0, &info) == 0 && wide;  // no wildcards, as on DOS
    std::vector<std::string> args;
    std::vector<char*> argv;
    try {
        for (int i = 0; split && i < n; ++i) args.push_back(to_utf8(wide[i]));
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        split = false;
    }
    if (!split) {
        dos_printf("Error allocating memory for the command line\a\a\n");
        return 1;
    }
    return program(static_cast<int>(args.size()), argv.data());
}
