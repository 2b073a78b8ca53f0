#include "run_helpers.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// A command line and environment made ready before fork, so that the child
// allocates nothing between fork and exec (other threads may be forking too).
struct prepared {
    std::vector<std::string> args, env;
    std::vector<char*> argv, envp;
    int valgrind_log = -1;  // the parent closes it once the child is started
    prepared(std::vector<std::string> a, const std::vector<std::string>& extra) : args(std::move(a)) {
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        for (const std::string& x : extra) {
            std::string name = x.substr(0, x.find('=') + 1);
            std::erase_if(env, [&](const std::string& have) { return have.rfind(name, 0) == 0; });
            if (x.size() > name.size()) env.push_back(x);  // NAME= alone removes it
        }
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
    }
};

// With TOLMIRAN_VALGRIND set, every run goes under valgrind's memcheck: an
// error or a leak ends it with status 99, and the report goes to a log file
// named by TOLMIRAN_VALGRIND ("%p" in it made unique per run), so that the
// program's own output stays exact. The log is opened here and handed to
// valgrind on a descriptor of its own: opened by valgrind, it would take the
// place of a standard handle that the test closed.
constexpr int kValgrindLogFd = 99;

int open_valgrind_log() {
    const char* pattern = std::getenv("TOLMIRAN_VALGRIND");
    if (!pattern || !*pattern) return -1;
    static std::atomic<int> runs{0};
    std::string path = pattern;
    std::size_t at = path.find("%p");
    if (at != std::string::npos)
        path.replace(at, 2, std::to_string(getpid()) + "-" + std::to_string(runs++));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    return fd;
}

prepared prepare(const std::vector<std::string>& args, const run_options& opt) {
    std::vector<std::string> argv;
    int log = open_valgrind_log();
    if (log >= 0)
        argv = {"/usr/bin/valgrind", "-q", "--error-exitcode=99", "--leak-check=full",
                "--errors-for-leak-kinds=definite,indirect,possible", "--show-leak-kinds=definite,indirect,possible",
                "--log-fd=" + std::to_string(kValgrindLogFd)};
    argv.push_back(opt.program.empty() ? TOLMIRAN_BIN : opt.program);
    argv.insert(argv.end(), args.begin(), args.end());
    prepared p(std::move(argv), opt.env);
    p.valgrind_log = log;
    return p;
}

void set_limit(int resource, rlim_t value) {
    rlimit lim{value, value};
    setrlimit(resource, &lim);
}

// The signals whose handling the program decides, at their defaults unless
// the test asks for them ignored: whatever ran the tests (a background job,
// nohup) may have left some ignored.
void set_signals(const std::vector<int>& ignored) {
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE,
                  SIGXFSZ, SIGTSTP})
        signal(s, SIG_DFL);
    for (int s : ignored) signal(s, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child: everything between fork and exec.
[[noreturn]] void exec_tool(const prepared& p, const run_options& opt) {
    if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0) _exit(127);
    if (p.valgrind_log >= 0) dup2(p.valgrind_log, kValgrindLogFd);
    if (opt.address_limit) set_limit(RLIMIT_AS, opt.address_limit);
    if (opt.file_size_limit) set_limit(RLIMIT_FSIZE, opt.file_size_limit);
    set_limit(RLIMIT_CORE, 0);  // a run ended by SIGQUIT leaves no core file behind
    if (opt.umask >= 0) umask(static_cast<mode_t>(opt.umask));
    if (opt.new_session) setsid();
    if (opt.unprivileged && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(127);
    set_signals(opt.ignored);
    for (int fd : opt.closed) close(fd);
    execve(p.argv[0], p.argv.data(), p.envp.data());
    _exit(127);
}

void finish(int pid, run_result& r) {
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
}

}  // namespace

started_run start_tool(const std::vector<std::string>& args, const run_options& opt) {
    prepared p = prepare(args, opt);
    int out[2], err[2], in[2];
    // Close-on-exec, so that runs started meanwhile do not hold these open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) std::abort();
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // A pipe whose read end is closed before the child starts: every write
    // to it meets a reader that has gone.
    int dead[2];
    if (pipe2(dead, O_CLOEXEC) != 0) std::abort();
    close(dead[0]);
    int pid = fork();
    if (pid == 0) {
        dup2(opt.piped ? in[0] : null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : opt.dead) dup2(dead[1], fd);
        if (!opt.to_log.empty()) {
            int log = open(opt.log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
            for (int fd : opt.to_log) dup2(log, fd);
        }
        exec_tool(p, opt);
    }
    close(null);
    close(dead[1]);
    if (p.valgrind_log >= 0) close(p.valgrind_log);
    close(out[1]);
    close(err[1]);
    close(in[0]);
    // The input is small: it fits the pipe, so it can be written whole first.
    if (!opt.input.empty() && write(in[1], opt.input.data(), opt.input.size()) < 0) std::abort();
    close(in[1]);
    return {pid, out[0], err[0]};
}

run_result finish_tool(const started_run& s) {
    run_result r;
    pollfd fds[2] = {{static_cast<int>(s.out), POLLIN, 0}, {static_cast<int>(s.err), POLLIN, 0}};
    std::string* dest[2] = {&r.out, &r.err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                dest[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    finish(static_cast<int>(s.pid), r);
    return r;
}

run_result run_tool_on_pty(const std::vector<std::string>& args, const run_options& opt) {
    prepared p = prepare(args, opt);
    int master = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        termios t;
        tcgetattr(0, &t);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(0, TCSANOW, &t);
        exec_tool(p, opt);
    }
    if (p.valgrind_log >= 0) close(p.valgrind_log);
    if (opt.meanwhile) opt.meanwhile(pid);
    run_result r;
    char buf[65536];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
            r.out.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the child has gone
        }
    }
    close(master);
    finish(pid, r);
    return r;
}

int spawn(const std::vector<std::string>& argv) {
    prepared p(argv, {});
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    int pid = fork();
    if (pid == 0) {
        setpgid(0, 0);  // so that stop() ends the whole command
        dup2(null, 0);
        dup2(null, 1);
        execvpe(p.argv[0], p.argv.data(), p.envp.data());
        _exit(127);
    }
    close(null);
    setpgid(pid, pid);
    return pid;
}

void stop(int pid) {
    kill(-pid, SIGTERM);
    wait_for(pid);
}

int wait_for(int pid) {
    run_result r;
    finish(pid, r);
    return r.signal ? -1 : r.status;
}

int hold_with_flock(const std::string& file, const char* mode) {
    std::string ready = file + ".held";
    int pid = spawn({"flock", mode, file, "sh", "-c", "touch '" + ready + "'; exec sleep 30"});
    while (!file_exists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pid;
}

bool holds_flock(int pid, const std::string& file) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"; a waiter's line
    // has "->" before FLOCK.
    for (std::string line; std::getline(locks, line);) {
        std::istringstream in(line);
        std::string number, kind, advisory, mode, id;
        long holder = 0;
        if (!(in >> number >> kind >> advisory >> mode >> holder >> id) || kind != "FLOCK") continue;
        std::string inode = id.substr(id.rfind(':') + 1);
        if (holder == pid && inode == std::to_string(st.st_ino)) return true;
    }
    return false;
}

std::string no_address_limit() {
#if defined(__SANITIZE_ADDRESS__)
    return "the address sanitizer needs far more address space than the program";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return "the address sanitizer needs far more address space than the program";
#endif
#endif
    return runs_under_valgrind() ? "valgrind needs far more address space than the program" : "";
}

bool runs_under_valgrind() {
    const char* vg = std::getenv("TOLMIRAN_VALGRIND");
    return vg && *vg;
}

void make_read_only(const std::string& path) { chmod(path.c_str(), 0444); }

struct output_capture::saved {
    int fd;
    int copy;
};

output_capture::output_capture(int which) : file_(dir_ / "captured"), was_(new saved{which, dup(which)}) {
    int f = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(f, which);
    close(f);
}

std::string output_capture::take() {
    if (was_->copy >= 0) {
        dup2(was_->copy, was_->fd);
        close(was_->copy);
        was_->copy = -1;
    }
    return read_file(file_);
}

output_capture::~output_capture() {
    take();
    delete was_;
}
