// The terminal put back as the run found it, for the end of the process on
// POSIX and for a stop, and taken up again after the stop. All are safe to
// call from a signal handler.
#pragma once

// The terminal's own colours, and the cursor at the start of a line.
void console_put_back();

// The terminal modes as they were before a key read that is still running.
void keyboard_put_back();

// The modes of a key read that is still running, again.
void keyboard_take_up_again();
