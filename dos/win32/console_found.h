// The console as the process found it, for the start of the process.
#pragma once

// Takes note of the console's colours and puts them back, with the cursor
// at the start of a line, when the process ends: by its own exit, or by
// Ctrl+C, Ctrl+Break, the window closing, logoff or shutdown.
void keep_console_as_found();
