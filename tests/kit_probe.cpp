// Runs one of the kit's console routines for the tests, as a program of
// its own, so that they meet real standard input and terminals.
//
//   kit_probe yesno|noyes [aborted] QUESTION   exit status: the answer
//   kit_probe clear_kb                          then each later key on stderr
//   kit_probe termios                           terminal flags, a key, flags again
//   kit_probe hold PATH ACCESS SHARE            opens PATH through the layer (access
//       r, w or rw; share none, write or all), makes PATH.held, and keeps it
//       open until PATH.release appears; status 3 when the open is refused
//   kit_probe error_mode                        Windows: the system's error mode, on stdout
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "dos/file.h"
#include "dos/keyboard.h"
#include "dos/process.h"
#include "kit/kit.h"

namespace {

void show_keys() {
    for (int c; (c = dos_getch()) != DOS_EOF;) std::fprintf(stderr, "key %d\n", c);
    std::fprintf(stderr, "end\n");
}

#ifndef _WIN32
void show_flags(const char* when) {
    termios t;
    tcgetattr(0, &t);
    std::fprintf(stderr, "%s lflag=%x iflag=%x\n", when, static_cast<unsigned>(t.c_lflag),
                 static_cast<unsigned>(t.c_iflag));
}
#endif

int hold(const std::string& path, const std::string& access, const std::string& share) {
    int a = access == "r" ? DOS_RDONLY : access == "w" ? DOS_WRONLY : DOS_RDWR;
    int s = share == "none" ? DOS_DENYNONE : share == "write" ? DOS_DENYWRITE : DOS_DENYALL;
    int h = dos_open(path.c_str(), a | DOS_BINARY, s);
    if (h < 0) return 3;
    std::ofstream(path + ".held").close();
    while (!std::filesystem::exists(path + ".release")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    dos_close(h);
    return 0;
}

int probe(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stderr), _O_BINARY);  // the tests read its lines byte for byte
#endif
    std::string what = argc > 1 ? argv[1] : "";
    if ((what == "yesno" || what == "noyes") && argc >= 3) {
        bool set = argc == 4 && std::strcmp(argv[2], "aborted") == 0;
        aborted = set ? 1 : 0;
        bool r = what == "yesno" ? yesno(argv[argc - 1]) : noyes(argv[argc - 1]);
        std::fprintf(stderr, "aborted=%d\n", aborted);
        return r ? 1 : 0;
    }
    if (what == "clear_kb") {
        clear_kb();
        show_keys();
        return 0;
    }
    if (what == "hold" && argc == 5) return hold(argv[2], argv[3], argv[4]);
#ifdef _WIN32
    if (what == "error_mode") {
        std::printf("%u\n", GetErrorMode());
        return 0;
    }
#endif
#ifndef _WIN32
    if (what == "termios") {
        show_flags("before");
        std::fprintf(stderr, "ready\n");
        int a = dos_getch();
        int b = a == 0 ? dos_getch() : -2;
        show_flags("after");
        std::fprintf(stderr, "key %d %d\n", a, b);
        return 0;
    }
#endif
    std::fprintf(stderr, "usage: kit_probe yesno|noyes [aborted] QUESTION | clear_kb | termios | hold PATH ACCESS SHARE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) { return dos_main(argc, argv, probe); }
