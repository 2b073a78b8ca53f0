// The start and the end of the process on POSIX.
#include "dos/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "dos/guard.h"
#include "dos/stream.h"
#include "terminal.h"

namespace {

// The signals sent to end a run, or that a limit or a timer raises, whose
// default ends the process: all those that can be caught but for SIGPIPE
// and SIGXFSZ, which are ignored so that the write fails instead, and for
// the faults of a broken program (SIGSEGV and the like), which keep their
// core dump. SIGKILL cannot be caught.
const int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The ending signals and, where the system has them, its real-time
// signals, which end the process by default too.
sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
#endif
    return set;
}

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

// Stopped (Ctrl+Z, SIGTSTP): the terminal is put back for the shell, then
// the process stops as it would have; once it goes on (SIGCONT), a key read
// that was running has its modes again, and the console sends its colour
// again with its next text.
void stop_for_a_while(int) {
    int was_errno = errno;
    put_terminal_back();
    struct sigaction dfl{}, ours{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);  // stopped here, until SIGCONT
    sigprocmask(SIG_BLOCK, &just, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    keyboard_take_up_again();
    errno = was_errno;
}

void catch_ending_signals() {
    struct sigaction sa{};
    sa.sa_handler = end_by_signal;
    sa.sa_mask = ending_signals();  // one ending at a time
    for (int s = 1; s < NSIG; ++s) {
        if (sigismember(&sa.sa_mask, s) != 1) continue;
        struct sigaction was;
        if (sigaction(s, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;  // nohup, a background job
        sigaction(s, &sa, nullptr);
    }
    struct sigaction was;
    if (sigaction(SIGTSTP, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) return;
    sa.sa_handler = stop_for_a_while;
    sigaction(SIGTSTP, &sa, nullptr);
}

}  // namespace

// The arguments are the bytes typed.
int dos_main(int argc, char** argv, int (*program)(int argc, char** argv)) {
    dos_guard_terminate();
    fill_closed_standard_handles();
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    catch_ending_signals();
    std::atexit(put_terminal_back);
    return program(argc, argv);
}
