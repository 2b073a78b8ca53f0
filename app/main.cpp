// tolmiran: writes the FREQ list of a BBS's file directories.
//
// Reads FILE.CNF from the control directory and writes the storage path of
// every file directory, optionally sorted, behind a short ";" header.
#include "app/driver.h"
#include "dos/process.h"

int main(int argc, char** argv) { return dos_main(argc, argv, tolmiran_main); }
