// The directory search over DOS's find first and find next (4Eh, 4Fh):
// DOS matches the pattern and gives the attributes, size and time itself.
#include "dos/host.h"

#include <cstring>

#include "dos/find.h"
#include "int86.h"

namespace {

// DOS's disk transfer area as find first fills it.
struct __attribute__((packed)) find_record {
    char reserved[21];
    std::uint8_t attrib;
    std::uint16_t time, date;
    std::uint32_t size;
    char name[13];
};

}  // namespace

bool dos_host_find(const char* pathname, bool (*visit)(const dos_host_entry& entry, void* context), void* context) {
    find_record found;
    dos_regs r;
    r.ax = 0x1A00;  // the search's record is ours
    r.dx = reinterpret_cast<std::uintptr_t>(&found);
    dos_int21(r);
    r = {};
    r.ax = 0x4E00;
    r.cx = FA_HIDDEN | FA_SYSTEM | FA_DIREC;  // all of them: dos/find.cpp applies the mask
    r.dx = reinterpret_cast<std::uintptr_t>(pathname);
    for (bool failed = dos_int21(r); !failed; failed = dos_int21(r)) {
        char name[sizeof found.name + 1];
        std::memcpy(name, found.name, sizeof found.name);
        name[sizeof found.name] = '\0';
        dos_host_entry entry{name, found.attrib, found.size, found.date, found.time};
        if (visit(entry, context)) return true;
        r = {};
        r.ax = 0x4F00;
    }
    return false;
}
