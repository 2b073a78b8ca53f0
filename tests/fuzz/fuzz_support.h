// What both fuzz targets need: a scratch folder, a process end that
// returns to the target, and the program kept from writing outside the
// scratch folder.
#pragma once

#include <string>

#include <climits>

// The scratch folder, made once, removed at the end.
const std::string& scratch();

// Works in the scratch folder while it lives: libFuzzer reads its corpus
// by paths relative to where it started.
struct working_in_scratch {
    working_in_scratch();
    ~working_in_scratch();
    char before[PATH_MAX];
};

// Thrown in place of the process end.
struct process_ended {
    int status;
};

// While true, every file is taken for one not changed within a tick of its
// clock, as the scratch folder's fresh files never are.
extern bool files_settled;

// Installs the seam: dos_exit throws process_ended, and every open for
// writing outside the scratch folder (but /dev/null) is refused.
void install_seam();

// Closes every descriptor opened since the last call (a run that ends
// through dos_exit leaves its files to the end of the process).
void close_new_handles();
