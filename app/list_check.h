// The list checked against this machine's disk, once it has been written.
#pragma once

#include <cstdint>

#include "app/file_cnf.h"
#include "app/request_list.h"
#include "dos/stored_path.h"

// Shows on standard output a line for each directory of the table, in
// `order`, that is not an existing directory on this machine, naming it as stored and where
// it was looked for (empty paths are passed over), then a line with the
// count; each is where `found` has it, or looked up now. Returns the count
// of missing directories, or -1 when memory ran out on the way (and
// nothing more is shown).
long check_list(const dos_huge& table, const list_order& order, std::uint16_t count, const dos_drive_map& drives,
                const found_places& found);
