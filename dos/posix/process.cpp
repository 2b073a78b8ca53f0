// The start and the end of the process on POSIX.
#include "dos/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "dos/stream.h"
#include "terminal.h"

namespace {

const int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

void put_terminal_back() {
    keyboard_put_back();
    console_put_back();
}

// Each of standard input, output and error that is closed gets the null
// device; the lowest free descriptor is the one that is missing.
void fill_closed_standard_handles() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null = open("/dev/null", O_RDWR);
        if (null > fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// The run is over: the list is cut, the terminal put back, and the process
// ends by this same signal, so that its parent sees why.
void end_by_signal(int sig) {
    dos_cut_unfinished_streams();
    put_terminal_back();
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);  // delivered here: the process ends
}

void catch_ending_signals() {
    struct sigaction sa{};
    sa.sa_handler = end_by_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : kEndingSignals) sigaddset(&sa.sa_mask, s);  // one ending at a time
    for (int s : kEndingSignals) {
        struct sigaction was;
        if (sigaction(s, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;  // nohup, a background job
        sigaction(s, &sa, nullptr);
    }
}

}  // namespace

// The arguments are the bytes typed.
int dos_main(int argc, char** argv, int (*program)(int argc, char** argv)) {
    fill_closed_standard_handles();
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    catch_ending_signals();
    std::atexit(put_terminal_back);
    return program(argc, argv);
}
