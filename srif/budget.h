// What each caller has been sent within a window of time, across the runs
// of one session: binkd runs tolmiran-srif once a request file, and a
// caller that sends 200 of them would get --max-files and --max-bytes 200
// times over. The runs keep the sums in a small state file (--state), one
// line a caller: "ADDRESS START FILES BYTES", START the Unix time at which
// its window began. Nothing here touches a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct budget_entry {
    std::string address;
    std::int64_t start = 0;
    std::uint64_t files = 0, bytes = 0;
};

// A count of seconds (START, --window), at most what a signed 64-bit time
// holds: a greater one would turn negative against the clock, and a window
// would end before it began.
bool read_seconds(std::string_view text, std::uint64_t& n);

// The entries of a state file; a line that is not one is passed over (a
// file cut while written, or not ours), and so is a line beyond kMostCallers.
std::vector<budget_entry> read_budget(std::string_view text);
std::string budget_text(const std::vector<budget_entry>& entries);

// The most callers the file holds: the cost of a run stays that of a small
// file, whatever addresses callers claim.
inline constexpr std::size_t kMostCallers = 10000;

// The entry of `address` at `now`: its own if its window, `window` seconds
// from its start, still runs, else a new one. Entries whose windows have
// ended are dropped, and the oldest where the file would hold too many.
budget_entry& caller_entry(std::vector<budget_entry>& entries, std::string_view address, std::int64_t now,
                           std::int64_t window);
