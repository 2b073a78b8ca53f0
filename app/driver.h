// The program's run, from banner to exit status.
#pragma once

// Runs tolmiran on this command line and returns its exit status: 0 for a
// complete run, 255 when the list could not be completely written or closed.
// Error exits (status 1) end the process through dos_exit.
int tolmiran_main(int argc, char** argv);

