// make_cnf example OUT      the bundled example control directory's FILE.CNF
// make_cnf large N OUT      N directories (up to 65535), every section filled
// make_cnf corpus DIR       the fuzzers' seeds: DIR/cnf and DIR/cmdline
// make_cnf paths LIST OUT   a directory for each line of the file LIST (up to 65535):
//                           its path, or its path, code, access and download
//                           requirements apart by tabs
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cnf_writer.h"

namespace {

bool write_corpus(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir + "/cnf");
    fs::create_directories(dir + "/cmdline");
    cnf::layout worked;
    worked.counts = {3, 2, 4, 1, 0, 5, 0, 2, 7, 4};
    for (int i = 0; i < 7; ++i) worked.dirs.push_back(cnf::dir_record("X:\\DIR" + std::to_string(i) + "\\"));
    cnf::layout one;
    one.dirs.push_back(cnf::dir_record(std::string(64, 'P')));
    std::string full = cnf::build(worked);
    const std::pair<const char*, std::string> cnfs[] = {
        {"example", cnf::build(cnf::example())},
        {"worked", full},
        {"empty", ""},
        {"head-only", std::string(152, '\0')},
        {"cut-in-a-record", full.substr(0, 4209 + 579 + 100)},
        {"one-path-without-nul", cnf::build(one)},
        {"no-dirs", cnf::build(cnf::layout{{1, 1, 1, 1, 1, 1, 1, 1, 0, 1}, {}, 0, ""})},
    };
    bool ok = true;
    for (const auto& [name, bytes] : cnfs) ok &= cnf::write_file(dir + "/cnf/" + name, bytes);
    using namespace std::string_literals;
    const std::pair<const char*, std::string> lines[] = {
        {"plain", "ctrl\0list.txt"s},
        {"sorted", "/S\0ctrl\0list.txt"s},
        {"options-after", "ctrl\0list.txt\0-sD"s},
        {"usage", "/?"s},
        {"unknown", "/X\0ctrl\0list"s},
        {"missing-path", "ctrl"s},
        {"three-paths", "ctrl\0a.lst\0b.lst"s},
        {"empty-first", "\0ctrl\0list.txt"s},
        {"list-is-config", "ctrl\0ctrl\\file.cnf"s},
        {"no-config", "nowhere\0list.txt"s},
        {"device", "ctrl\0\\dev\\full"s},
        {"host-words", "--check\0--host-paths\0--drive\0D=ctrl\0--drive=e:=.\0--\0ctrl\0list.txt"s},
        {"help", "--help"s},
        {"host-path-hint", "/S\0/srv/sbbs/ctrl\0list.txt"s},
        {"bad-drive", "--drive=1=x\0ctrl\0list.txt"s},
        {"areas", "--exclude\0D:\\FILES\\SYS*\0--open-only\0/S\0--exclude=dir2\0ctrl\0list.txt"s},
    };
    for (const auto& [name, bytes] : lines) ok &= cnf::write_file(dir + "/cmdline/" + name, bytes);
    // tolmiran-srif's three texts: a mailer's SRIF, a request, a list.
    const std::pair<const char*, std::string> srif_texts[] = {
        {"srif/binkd", "Sysop S\r\nAKA 2:5020/2@fidonet\r\nBaud 115200\r\nTime -1\r\nRequestList /in/a.req\r\n"
                       "ResponseList /out/a.rsp\r\nRemoteStatus PROTECTED\r\nSystemStatus LISTED\r\n"s},
        {"srif/bare", "requestlist x\nresponselist y\nremotestatus unprotected"s},
        {"request/names", "FOO.ZIP\r\n*.* !pw\r\nBAR.TXT +1700000000\rOLD.TXT -5 !x\n..\\x\r\n\x1A" "after"s},
        {"request/bad", "a b c\r\n+1\r\n!\r\nC:X\r\n/etc/passwd"s},
        {"list/dos", "; FREQ List\r\n\r\nD:\\FILES\\A\\\r\nd:files\\b\r\n\\\\SRV\\S\\\r\nX:\\\r\nD:\\..\\..\\"s},
        {"list/host", "; FREQ List\n\n/tmp/\n./rel/\n/nowhere/\n/"s},
    };
    for (const auto& [name, bytes] : srif_texts) {
        fs::create_directories(fs::path(dir + "/" + name).parent_path());
        ok &= cnf::write_file(dir + "/" + name, bytes);
    }
    return ok;
}

// A line of make_cnf's list of paths as a directory record.
std::string area_record(const std::string& line) {
    std::size_t tab = line.find('\t');
    std::string rec = cnf::dir_record(line.substr(0, tab));
    for (cnf::text_field field : {cnf::kCode, cnf::kAr, cnf::kDlAr}) {
        if (tab == std::string::npos) break;
        std::size_t next = line.find('\t', tab + 1);
        rec = cnf::with_text(rec, field, line.substr(tab + 1, next == std::string::npos ? next : next - tab - 1));
        tab = next;
    }
    return rec;
}

}  // namespace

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
            path += '\\';
            path += std::to_string(i);
            path += '\\';
            l.dirs.push_back(cnf::dir_record(path, static_cast<std::uint16_t>(i % 200), "Area"));
        }
        out = argv[3];
    } else if (what == "paths" && argc == 4) {
        std::ifstream list(argv[2], std::ios::binary);
        std::string line;
        while (l.dirs.size() < 65535 && std::getline(list, line)) l.dirs.push_back(area_record(line));
        if (list.bad() || !list.is_open()) {
            std::fprintf(stderr, "make_cnf: cannot read %s\n", argv[2]);
            return 1;
        }
        out = argv[3];
    } else if (what == "corpus" && argc == 3) {
        return write_corpus(argv[2]) ? 0 : 1;
    } else {
        std::fprintf(stderr, "usage: make_cnf example OUT | make_cnf large N OUT | make_cnf corpus DIR | make_cnf paths LIST OUT\n");
        return 2;
    }
    if (!cnf::write_file(out, cnf::build(l))) {
        std::fprintf(stderr, "make_cnf: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
