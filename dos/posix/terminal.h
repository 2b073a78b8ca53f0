// The terminal put back as the run found it, for the end of the process on
// POSIX. Both are safe to call from a signal handler.
#pragma once

// The terminal's own colours, and the cursor at the start of a line.
void console_put_back();

// The terminal modes as they were before a key read that is still running.
void keyboard_put_back();
