// The directory search as DOS makes it, over the host's walk (dos/host.h):
// the first entry whose attributes pass the mask, its size capped.
#include "dos/find.h"

#include <climits>
#include <cstring>

#include "dos/host.h"

namespace {

struct search {
    ffblk* found;
    int attrib;
};

// Takes the entry into the search's record when the mask lets it pass.
bool accept(const dos_host_entry& entry, void* context) {
    search& s = *static_cast<search*>(context);
    if (entry.attrib & (FA_HIDDEN | FA_SYSTEM | FA_DIREC) & ~s.attrib) return false;
    ffblk& f = *s.found;
    f.ff_attrib = entry.attrib;
    f.ff_fsize = entry.size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(entry.size);
    f.ff_fdate = entry.date;
    f.ff_ftime = entry.time;
    std::size_t n = std::strlen(entry.name);
    if (n > sizeof f.ff_name - 1) n = sizeof f.ff_name - 1;
    std::memcpy(f.ff_name, entry.name, n);
    f.ff_name[n] = '\0';
    return true;
}

}  // namespace

int findfirst(const char* pathname, ffblk* found, int attrib) {
    search s{found, attrib};
    return dos_host_find(pathname, accept, &s) ? 0 : -1;
}
