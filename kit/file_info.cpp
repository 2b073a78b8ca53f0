#include "dos/find.h"
#include "kit/kit.h"

bool fexist(const char* filespec) {
    ffblk f;
    return findfirst(filespec, &f, 0) == 0;
}

std::int32_t flength(const char* filespec) {
    ffblk f;
    if (findfirst(filespec, &f, 0) != 0) return -1;
    return f.ff_fsize;
}
