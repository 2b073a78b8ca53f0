// make_cnf example OUT      the bundled example control directory's FILE.CNF
// make_cnf large N OUT      N directories (up to 65535), every section filled
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cnf_writer.h"

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "";
    cnf::layout l;
    std::string out;
    if (what == "example" && argc == 3) {
        l = cnf::example();
        out = argv[2];
    } else if (what == "large" && argc == 4) {
        unsigned long n = std::strtoul(argv[2], nullptr, 10);
        if (n > 65535) n = 65535;
        l.counts = {40, 40, 40, 20, 20, 30, 10, 200, 0, 100};
        // Pseudo-random paths in mixed case, so the sort has real work.
        unsigned state = 12345;
        for (unsigned long i = 0; i < n; ++i) {
            state = state * 1103515245u + 12345u;
            std::string path = (state >> 28) & 1 ? "d:\\files\\" : "D:\\FILES\\";
            for (int c = 0; c < 6; ++c) {
                state = state * 1103515245u + 12345u;
                path += static_cast<char>('A' + ((state >> 16) % 26) + ((state >> 27) & 1) * 32);
            }
            path += "\\" + std::to_string(i) + "\\";
            l.dirs.push_back(cnf::dir_record(path, static_cast<std::uint16_t>(i % 200), "Area"));
        }
        out = argv[3];
    } else {
        std::fprintf(stderr, "usage: make_cnf example OUT | make_cnf large N OUT\n");
        return 2;
    }
    if (!cnf::write_file(out, cnf::build(l))) {
        std::fprintf(stderr, "make_cnf: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
