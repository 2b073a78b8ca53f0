// The start and the end of the process.
#pragma once

// Readies the process for a run that its host cannot corrupt; a program of
// this layer calls it first, before anything else. On POSIX: standard
// input, output or error left closed by whoever started us is opened on the
// null device, so that no file of ours ever takes its place; a write to a
// pipe whose reader has gone, or beyond the file-size limit, fails (a full
// disk, for a file) instead of ending the process; and a hang-up, interrupt,
// quit or terminate signal cuts every unfinished stream's file, puts the
// terminal back, and ends the process by that same signal. A signal that
// was ignored when the process started stays ignored.
void dos_start();

// Ends the process with an 8-bit exit status. As at every end of the
// process, streams not closed whole are cut (stream.h) and the terminal is
// put back as it was found.
[[noreturn]] void dos_exit(int status);
