// An arbitrary command line, its arguments split at NUL bytes, for the
// whole run in a scratch folder that holds ctrl\FILE.CNF.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/driver.h"
#include "cnf_writer.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {

const std::string& example_image() {
    static const std::string image = cnf::build(cnf::example());
    return image;
}

// Back to a scratch folder that holds only ctrl\FILE.CNF.
void reset_scratch() {
    for (const auto& e : fs::directory_iterator(scratch()))
        if (e.path().filename() != "ctrl") fs::remove_all(e.path());
    fs::create_directories(scratch() + "/ctrl");
    for (const auto& e : fs::directory_iterator(scratch() + "/ctrl"))
        if (e.path().filename() != "FILE.CNF") fs::remove_all(e.path());
    if (!cnf::write_file(scratch() + "/ctrl/FILE.CNF", example_image())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (install_seam(), true);
    (void)ready;
    reset_scratch();
    std::vector<std::string> args{"tolmiran"};
    std::string arg;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (size) args.push_back(arg);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int status;
    working_in_scratch here;
    try {
        status = tolmiran_main(static_cast<int>(args.size()), argv.data());
    } catch (const process_ended& e) {
        status = e.status;
    }
    close_new_handles();
    if (status != 0 && status != 1 && status != 2 && status != 255) std::abort();
    return 0;
}
