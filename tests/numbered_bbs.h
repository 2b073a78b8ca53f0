// A BBS for end-to-end runs: in a temporary folder, a control directory
// whose FILE.CNF holds numbered directories E:\FILES\AREA0\ and on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cnf_writer.h"
#include "expected.h"
#include "run_helpers.h"

struct numbered_bbs {
    temp_dir dir;
    std::string list;  // the unsorted list they make
    explicit numbered_bbs(int dirs = 3, const std::string& ctrl = "ctrl") {
        std::filesystem::create_directory(dir / ctrl);
        cnf::layout l;
        l.counts = {1, 0, 2, 0, 1, 0, 1, 2, 0, 1};
        list = expected::list_header;
        for (int i = 0; i < dirs; ++i) {
            std::string p = "E:\\FILES\\AREA" + std::to_string(i) + "\\";
            l.dirs.push_back(cnf::dir_record(p));
            list += p + "\r\n";
        }
        cnf::write_file(dir / (ctrl + "/FILE.CNF"), cnf::build(l));
    }
    // Runs the program (or opt.program) in the folder.
    run_result run(const std::vector<std::string>& args, run_options opt = {}) {
        opt.cwd = dir.path;
        return run_tool(args, opt);
    }
};
