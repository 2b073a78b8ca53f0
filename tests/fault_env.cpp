// Faults for tolmiran_faulty, from the environment:
//   TOLMIRAN_FAULT="read:K:N,host_read:K:N,write:K:N,close:K,commit:K,alloc:K,seek:K,open:K,open:K-M:refuse,write:K:stall,stamp:K-M:0"
// The K-th call of that kind (from 0; K-M: each from K to M) moves at most
// N bytes (N = -1: fails); close, commit, alloc, seek and open just fail, and an
// open given "refuse" fails as refused access. A read is one the program
// asks for, a host_read one that goes to the host (a refill of the
// read-ahead, or a read straight from the file). A call given "stall" waits
// first: it opens the FIFO named by TOLMIRAN_STALL for reading, which meets
// the test that opens it for writing, and reads it up to its end, so that
// the test may act (send a signal) while the run is held at that call; then
// the call runs as asked. A stamp given 0 tells of a file older than a
// tick of its clock (the suite's files are all fresh); given 1, the times
// of the stamp before, 4 s on, as a clock of 2 s ticks gives them. "new:K" makes the K-th allocation by operator
// new (counted once the faults are set up) throw std::bad_alloc.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "dos/seam.h"

namespace {

// The kinds of call counted: the seam's, in the order of dos_call, then
// operator new.
constexpr const char* kKinds[] = {"open", "read", "write", "close", "alloc", "commit", "host_read", "seek", "stamp", "new"};
constexpr std::size_t kNew = 9;

struct fault {
    std::size_t kind;
    long first, last;
    long limit;
};

constexpr long kStall = -100;

std::vector<fault> g_faults;
std::array<long, std::size(kKinds)> g_seen{};
bool g_news_counted = false;

bool parse_kind(const std::string& name, std::size_t& kind) {
    for (std::size_t i = 0; i < std::size(kKinds); ++i)
        if (name == kKinds[i]) {
            kind = i;
            return true;
        }
    return false;
}

void stall() {
    const char* fifo = std::getenv("TOLMIRAN_STALL");
    std::FILE* f = fifo ? std::fopen(fifo, "rb") : nullptr;
    if (!f) return;
    while (std::fgetc(f) != EOF) {
    }
    std::fclose(f);
}

long fault_for(std::size_t kind) {
    long n = g_seen[kind]++;
    for (const fault& f : g_faults)
        if (f.kind == kind && f.first <= n && n <= f.last) {
            if (f.limit != kStall) return f.limit;
            stall();
        }
    return DOS_SEAM_PASS;
}

long inject(dos_call call, const char*, std::size_t) { return fault_for(static_cast<std::size_t>(call)); }

const bool installed = [] {
    const char* wanted = std::getenv("TOLMIRAN_FAULT");
    if (!wanted) return false;
    std::string s = wanted;
    std::size_t at = 0;
    while (at < s.size()) {
        std::size_t end = s.find(',', at);
        if (end == std::string::npos) end = s.size();
        std::string item = s.substr(at, end - at);
        std::size_t c1 = item.find(':'), c2 = item.find(':', c1 + 1);
        fault f{};
        if (c1 != std::string::npos && parse_kind(item.substr(0, c1), f.kind)) {
            char* past = nullptr;
            f.first = f.last = std::strtol(item.c_str() + c1 + 1, &past, 10);
            if (*past == '-') f.last = std::strtol(past + 1, nullptr, 10);
            std::string limit = c2 == std::string::npos ? "-1" : item.substr(c2 + 1);
            f.limit = limit == "refuse"  ? DOS_SEAM_REFUSE
                      : limit == "stall" ? kStall
                                         : std::strtol(limit.c_str(), nullptr, 10);
            g_faults.push_back(f);
        }
        at = end + 1;
    }
    dos_seam.fault = inject;
    g_news_counted = true;
    return true;
}();

}  // namespace

// Every form of operator new and delete, so that each is counted and a
// sanitizer's own forms never meet ours. None is inlined: valgrind puts its
// own in their place, and must meet every call.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (g_news_counted && fault_for(kNew) == -1) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& nt) noexcept { return operator new(size, nt); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
