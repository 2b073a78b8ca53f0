// The test runner on Windows (and under Wine): processes through
// CreateProcess, their standard streams on pipes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "run_helpers.h"

namespace {

// A command line that the child splits back into `args`.
std::string quote(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') out.append(slashes * 2 + 1, '\\');
        else out.append(slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

std::string environment_block(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    char* all = GetEnvironmentStringsA();
    for (char* p = all; *p; p += std::strlen(p) + 1) env.emplace_back(p);
    FreeEnvironmentStringsA(all);
    for (const std::string& x : extra) {
        std::string name = x.substr(0, x.find('=') + 1);
        std::erase_if(env, [&](const std::string& have) { return _strnicmp(have.c_str(), name.c_str(), name.size()) == 0; });
        if (x.size() > name.size()) env.push_back(x);  // NAME= alone removes it
    }
    std::string block;
    for (const std::string& e : env) block += e + '\0';
    return block + '\0';
}

void drain(HANDLE h, std::string* into) {
    char buf[65536];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) into->append(buf, got);
    CloseHandle(h);
}

}  // namespace

std::wstring wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

started_run start_tool(const std::vector<std::string>& args, const run_options& opt) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out_r, out_w, err_r, err_w, in_r, in_w;
    CreatePipe(&out_r, &out_w, &inherit, 0);
    CreatePipe(&err_r, &err_w, &inherit, 0);
    CreatePipe(&in_r, &in_w, &inherit, static_cast<DWORD>(opt.input.size() + 1));
    SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(in_w, HANDLE_FLAG_INHERIT, 0);
    HANDLE null = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr);

    std::string cmd = quote(opt.program.empty() ? TOLMIRAN_BIN : opt.program);
    for (const std::string& a : args) cmd += " " + quote(a);
    std::wstring wide_cmd = wide(cmd), cwd = wide(opt.cwd);
    std::string env = environment_block(opt.env);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = opt.piped ? in_r : null;
    si.hStdOutput = out_w;
    si.hStdError = err_w;
    HANDLE log = INVALID_HANDLE_VALUE;
    if (!opt.to_log.empty()) {
        log = CreateFileW(wide(opt.log).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        for (int h : opt.to_log) (h == 1 ? si.hStdOutput : si.hStdError) = log;
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, wide_cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, env.data(),
                        opt.cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
        std::fprintf(stderr, "cannot start %s: error %lu\n", cmd.c_str(), GetLastError());
        std::abort();
    }
    CloseHandle(pi.hThread);
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    CloseHandle(out_w);
    CloseHandle(err_w);
    CloseHandle(in_r);
    CloseHandle(null);
    DWORD wrote;
    if (!opt.input.empty()) WriteFile(in_w, opt.input.data(), static_cast<DWORD>(opt.input.size()), &wrote, nullptr);
    CloseHandle(in_w);
    return {reinterpret_cast<std::intptr_t>(pi.hProcess), reinterpret_cast<std::intptr_t>(out_r),
            reinterpret_cast<std::intptr_t>(err_r)};
}

run_result finish_tool(const started_run& s) {
    run_result r;
    std::thread err(drain, reinterpret_cast<HANDLE>(s.err), &r.err);
    drain(reinterpret_cast<HANDLE>(s.out), &r.out);
    err.join();
    HANDLE process = reinterpret_cast<HANDLE>(s.pid);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    // A crash ends a Windows process with an NTSTATUS such as 0xC0000005.
    if (code >= 0xC0000000u) r.signal = static_cast<int>(code & 0xFFFF);
    else r.status = static_cast<int>(code & 0xFF);
    return r;
}

void make_read_only(const std::string& path) {
    std::wstring w = wide(path);
    SetFileAttributesW(w.c_str(), GetFileAttributesW(w.c_str()) | FILE_ATTRIBUTE_READONLY);
}

std::string no_address_limit() {
    return "the address-space limit is set with setrlimit(RLIMIT_AS), which Windows does not have";
}

bool runs_under_valgrind() { return false; }

struct output_capture::saved {
    DWORD which;
    HANDLE before;
    HANDLE file;
};

output_capture::output_capture(int which) : file_(dir_ / "captured") {
    DWORD std = which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    HANDLE f = CreateFileW(wide(file_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    was_ = new saved{std, GetStdHandle(std), f};
    SetStdHandle(std, f);
}

std::string output_capture::take() {
    if (was_->file != INVALID_HANDLE_VALUE) {
        SetStdHandle(was_->which, was_->before);
        CloseHandle(was_->file);
        was_->file = INVALID_HANDLE_VALUE;
    }
    return read_file(file_);
}

output_capture::~output_capture() {
    take();
    delete was_;
}
