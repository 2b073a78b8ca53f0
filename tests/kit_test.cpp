// The kit's shared open and path joining.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dos/file.h"
#include "kit/kit.h"

namespace {

TEST(AddBackslash, EndsADirectoryForAFileName) {
    struct row {
        std::string in, out;
    };
    for (const row& r : std::vector<row>{
             {"C:\\SBBS\\CTRL", "C:\\SBBS\\CTRL\\"},
             {"C:\\SBBS\\CTRL\\", "C:\\SBBS\\CTRL\\"},
             {"C:", "C:"},
             {"ctrl/", "ctrl/\\"},
             {"x", "x\\"},
             {"", ""},
         }) {
        std::string s = r.in;
        add_backslash(s);
        EXPECT_EQ(s, r.out) << r.in;
    }
}

// Standard output of the calls made while it lives, as bytes.
struct stdout_capture {
    std::string file = (std::filesystem::temp_directory_path() / ("kitout-" + std::to_string(getpid()))).string();
    int saved = dup(1);
    stdout_capture() {
        int f = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(f, 1);
        close(f);
    }
    std::string take() {
        dup2(saved, 1);
        std::ifstream f(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    ~stdout_capture() {
        dup2(saved, 1);
        close(saved);
        std::filesystem::remove(file);
    }
};

struct folder {
    std::string dir = (std::filesystem::temp_directory_path() / ("kit-" + std::to_string(getpid()))).string();
    folder() { std::filesystem::create_directories(dir); }
    ~folder() { std::filesystem::remove_all(dir); }
    std::string put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name) << bytes;
        return dir + "/" + name;
    }
};

const std::string kDenied = "\a\r\r\nNOPEN: ACCESS DENIED\r\r\n\a\r\n";

TEST(Nopen, RefusedOnEveryAttemptSaysSoAndFails) {
    folder f;
    std::string ro = f.put("RO", "x");
    chmod(ro.c_str(), 0444);
    stdout_capture cap;
    EXPECT_EQ(nopen(ro.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TRUNC), -1);
    EXPECT_EQ(cap.take(), kDenied);
}

TEST(Nopen, OtherFailuresEndAtOnceWithoutALine) {
    folder f;
    stdout_capture cap;
    EXPECT_EQ(nopen((f.dir + "/missing/x").c_str(), DOS_WRONLY | DOS_CREAT), -1);
    EXPECT_EQ(nopen((f.dir + "/missing").c_str(), DOS_RDONLY), -1);
    EXPECT_EQ(cap.take(), "");
}

TEST(Nopen, ReadOnlyAloneOpensDenyWriteAnythingElseDenyAll) {
    folder f;
    std::string p = f.put("F", "data");
    stdout_capture cap;

    int reader = nopen(p.c_str(), DOS_RDONLY);
    ASSERT_GE(reader, 0);
    int other_reader = dos_open(p.c_str(), DOS_RDONLY, DOS_DENYNONE);
    EXPECT_GE(other_reader, 0);  // deny-write lets readers in
    EXPECT_EQ(nopen(p.c_str(), DOS_WRONLY), -1);  // and keeps writers out
    dos_close(other_reader);
    dos_close(reader);

    int held = nopen(p.c_str(), DOS_RDONLY | DOS_CREAT);
    ASSERT_GE(held, 0);
    EXPECT_EQ(dos_open(p.c_str(), DOS_RDONLY, DOS_DENYNONE), -1);  // deny-all
    dos_close(held);
    EXPECT_EQ(cap.take(), kDenied);
}

TEST(Nopen, CreatesAndEmptiesWithWriteCreateTruncate) {
    folder f;
    std::string p = f.put("LIST", "old contents");
    int h = nopen(p.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TRUNC);
    ASSERT_GE(h, 0);
    EXPECT_EQ(std::filesystem::file_size(p), 0u);
    dos_close(h);
    std::string fresh = f.dir + "/NEW";
    h = nopen(fresh.c_str(), DOS_WRONLY | DOS_CREAT | DOS_TRUNC);
    ASSERT_GE(h, 0);
    dos_close(h);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0200, 0u);  // created writable
}

}  // namespace
