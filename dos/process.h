// The start and the end of the process.
#pragma once

// Runs `program` on the command line as the host holds it, and returns its
// exit status; a program of this layer makes it its whole main. Every
// argument is in UTF-8: on Windows it comes from the system's UTF-16
// command line, so that each names exactly what was typed (the C runtime's
// own would hold it in the ANSI code page); on POSIX it is the bytes typed.
// `argc` and `argv` are what main was given.
//
// First the process is readied for a run that its host cannot corrupt. On
// POSIX: standard input, output or error left closed by whoever started us
// is opened on the null device, so that no file of ours ever takes its
// place; a write to a pipe whose reader has gone, or beyond the file-size
// limit, fails (a full disk, for a file) instead of ending the process; and
// every catchable signal that would end the process (a hang-up,
// interrupt, quit or terminate signal, a CPU-time limit, a timer, the user
// and real-time signals; not the faults of a broken program) cuts every unfinished
// stream's file, puts the terminal back, and ends the process by that same
// signal; a stop (SIGTSTP, Ctrl+Z) puts the terminal back before the
// process stops, and the colours are taken up again once it goes on. A
// signal that was ignored when the process started stays ignored.
// On Windows: the console's colours are noted, to be put back, with the
// cursor at the start of a line, when the process ends, by its own exit or
// by Ctrl+C, Ctrl+Break, the window closing, logoff or shutdown; each of
// these cuts every unfinished stream's file and ends the process with
// status 1, as on DOS, or, once a stream's file has been committed whole,
// lets the run end as it would have.
int dos_main(int argc, char** argv, int (*program)(int argc, char** argv));

// The error exit of a program: the message, printf-style, on standard
// output, then the end of the process with status 1.
[[noreturn]] void dos_error_exit(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the process with an 8-bit exit status. As at every end of the
// process, streams not closed whole are cut (stream.h) and the terminal is
// put back as it was found.
[[noreturn]] void dos_exit(int status);
