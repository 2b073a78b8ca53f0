// tolmiran-srif: answers a mailer's file requests from the FREQ list that
// tolmiran writes, serving files of the listed directories and of nowhere
// else.
#include "dos/process.h"
#include "srif/driver.h"

int main(int argc, char** argv) { return dos_main(argc, argv, srif_main); }
