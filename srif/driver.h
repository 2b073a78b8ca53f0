// tolmiran-srif's whole run: its command line, the three files it reads,
// the response list and the log.
#pragma once

#include <cstdint>
#include <vector>

#include "dos/stored_path.h"
#include "srif/report.h"

// What the command line asks for.
struct srif_command {
    enum class action { run, help, version, usage } what = action::usage;
    const char* fault = nullptr;  // the argument that was not understood
    dos_drive_map drives{};
    std::uint64_t max_files = 100;
    std::uint64_t max_bytes = std::uint64_t{100} << 20;
    bool protected_only = false;
    bool report = false;     // --report: a netmail to the caller of what became of each line
    ftn_address address{};   // --address: ours, where the SRIF names no OurAKA
    bool magic = true;  // FILES is answered with the list of files (--no-magic: not)
    const char* log = nullptr;
    const char* state = nullptr;  // --state: the limits hold for each caller across its requests
    std::uint64_t window = 600;   // --window: seconds that a caller's sums last in the state file
    const char* list = nullptr;
    const char* srif = nullptr;
    bool try_names = false;          // --try: answer `names` from the list, writing nothing
    std::vector<const char*> names;  // request lines, as a caller sends them
};

srif_command read_srif_command(int argc, char** argv);

int srif_main(int argc, char** argv);
