// The files against the end of the process by a console event, on Windows.
#pragma once

// Holds every write, cut and commit of a disk file from now on, for good
// (another hold by this thread goes through): the end of the process by
// a console event (a Ctrl+C) then comes between two of them, and none
// comes after its cut, without stopping the program's thread, which may
// hold a lock of the system that the end waits for.
void hold_files_for_good();

// Lets go of the hold of hold_files_for_good, for a process that goes on.
void let_files_go();

// Whether a file has been committed whole (dos/stream.h commits a stream's
// file only then): from then on a console event lets the run end as it
// would have, as DOS lets Ctrl+C pass. Asked while the files are held.
bool a_file_is_whole();
