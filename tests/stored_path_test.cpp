// Where a stored path is on this machine: the drive map, the rule that
// joins a mapped drive's directory and the rest of the path, and the
// command line's test for an option group that looks like a host path.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/command_line.h"
#include "dos/stored_path.h"
#include "run_helpers.h"

namespace {

#ifdef _WIN32
const char kSep = '\\';
#else
const char kSep = '/';
#endif

TEST(DriveMap, TakesALetterAColonOrNotAndADirectory) {
    struct row {
        std::string mapping;
        bool taken;
        int drive;  // 0 for A
        std::string dir;
    };
    for (const row& c : std::vector<row>{
             {"C=/srv/c", true, 2, "/srv/c"},
             {"c=/srv/c", true, 2, "/srv/c"},
             {"C:=/srv/c", true, 2, "/srv/c"},
             {"z:=D:\\emu\\z", true, 25, "D:\\emu\\z"},
             {"a==x", true, 0, "=x"},
             {"C=", false, 0, ""},
             {"C:=", false, 0, ""},
             {"C:", false, 0, ""},
             {"C", false, 0, ""},
             {"C:/srv/c", false, 0, ""},
             {"CC=/x", false, 0, ""},
             {"1=/x", false, 0, ""},
             {"=/x", false, 0, ""},
             {"[=/x", false, 0, ""},
             {"", false, 0, ""},
         }) {
        SCOPED_TRACE(c.mapping);
        dos_drive_map map;
        EXPECT_EQ(dos_map_drive(map, c.mapping), c.taken);
        for (int d = 0; d < 26; ++d) EXPECT_EQ(map.dir[d], c.taken && d == c.drive ? c.dir : "");
    }
    dos_drive_map map;
    ASSERT_TRUE(dos_map_drive(map, "C=/first"));
    ASSERT_TRUE(dos_map_drive(map, "c:=/second"));
    EXPECT_FALSE(dos_map_drive(map, "C="));
    EXPECT_EQ(map.dir[2], "/second");
}

TEST(StoredPath, AMappedDriveIsUnderItsDirectory) {
    temp_dir t;
    std::filesystem::create_directories(t / "emu/Files");
    const std::string emu = host_form(t.path) + kSep + "emu";
    struct row {
        std::string dir, stored;
        dos_where where;
        std::string host;
    };
    for (const row& c : std::vector<row>{
             {emu, "C:\\FILES\\", dos_where::directory, emu + host_form("/Files/")},
             {emu, "c:\\files", dos_where::directory, emu + host_form("/Files")},
             {emu + kSep, "C:\\FILES\\", dos_where::directory, emu + host_form("/Files/")},
             {emu + "\\/", "C:/FILES/", dos_where::directory, emu + host_form("/Files/")},
             // The drive alone is its directory; a path on it without a
             // leading "\" is taken from the drive's root.
             {emu, "C:", dos_where::directory, emu},
             {emu, "C:\\", dos_where::directory, emu + kSep},
             {emu, "C:FILES\\", dos_where::directory, emu + host_form("/Files/")},
             // "." and ".." as DOS resolves them: ".." at the root stays there.
             {emu, "C:\\..\\..\\..\\FILES\\", dos_where::directory, emu + host_form("/Files/")},
             {emu, "C:..\\..\\", dos_where::directory, emu + kSep},
             {emu, "C:\\FILES\\..\\..\\..", dos_where::directory, emu + kSep},
             {emu, "c:/./files/./../files/", dos_where::directory, emu + host_form("/Files/")},
             {emu, "C:\\FILES\\..\\NEW\\", dos_where::missing, emu + host_form("/NEW/")},
             {emu, "C:\\..", dos_where::directory, emu + kSep},
         }) {
        SCOPED_TRACE(c.dir + " " + c.stored);
        const std::string mapping = "C=" + c.dir;  // the map holds a view of it
        dos_drive_map map;
        ASSERT_TRUE(dos_map_drive(map, mapping));
        dos_place p = dos_find_stored(c.stored, map);
        EXPECT_EQ(p.where, c.where);
        EXPECT_EQ(p.host, c.host);
    }
}

TEST(StoredPath, AnUnmappedDriveIsNotOnThisMachineUnlessItHasDrives) {
    dos_drive_map map;
    ASSERT_TRUE(dos_map_drive(map, "C=/nowhere"));
    dos_place p = dos_find_stored("Q:\\UP\\", map);
#ifdef _WIN32
    EXPECT_EQ(p.where, dos_where::missing);
    EXPECT_EQ(p.host, "Q:\\UP\\");
#else
    EXPECT_EQ(p.where, dos_where::unmapped);
    EXPECT_EQ(p.host, "");
#endif
}

TEST(StoredPath, ANetworkPathIsOnAnotherMachine) {
    dos_drive_map map;
    for (const char* stored : {"\\\\SERVER\\SHARE\\FILES\\", "//server/share/"}) {
        dos_place p = dos_find_stored(stored, map);
#ifdef _WIN32
        EXPECT_NE(p.where, dos_where::network) << stored;  // Windows reaches it itself
#else
        EXPECT_EQ(p.where, dos_where::network) << stored;
        EXPECT_EQ(p.host, "") << stored;
#endif
    }
}

// A list that programs of this machine read holds no path that names no
// place of it: none without a drive (from the BBS's current directory),
// none of Windows' own forms that pass by the drive map.
TEST(StoredPath, OnlyPathsOnThisMachineAreHere) {
    dos_drive_map map;
    ASSERT_TRUE(dos_map_drive(map, "C=/emu"));
    struct row {
        const char* stored;
        bool linux_here, windows_here;
    };
    for (const row& c : std::vector<row>{
             {"C:\\FILES\\", true, true},
             {"c:files", true, true},
             {"Q:\\UP\\", false, true},  // Windows has drives of its own
             {"\\ETC\\", false, false},
             {"..\\..\\ETC\\", false, false},
             {"FILES\\", false, false},
             {"\\\\SERVER\\SHARE\\", false, true},  // Windows reaches it itself
             {"//server/share/", false, true},
             {"\\\\?\\C:\\", false, false},
             {"\\\\.\\C:\\", false, false},
             {"//?/C:/", false, false},
             {"\\\\?\\UNC\\SERVER\\SHARE\\", false, false},
             {"\\\\.\\NUL", false, false},
         }) {
#ifdef _WIN32
        EXPECT_EQ(dos_stored_here(c.stored, map), c.windows_here) << c.stored;
#else
        EXPECT_EQ(dos_stored_here(c.stored, map), c.linux_here) << c.stored;
#endif
    }
}

TEST(CommandLine, AGroupLooksLikeAHostPathWithAPartOfTwoCharacters) {
    for (auto [group, looks] : std::vector<std::pair<const char*, bool>>{
             {"/srv/sbbs/ctrl", true},
             {"/s/fido", true},
             {"/srv/", true},
             {"-srv/x", true},
             {"--S/xy", true},
             {"/S/D", false},
             {"/S//D/", false},
             {"-x/y", false},
             {"/srv", false},
             {"--S", false},
             {"/", false},
             {"", false},
         }) {
        EXPECT_EQ(looks_like_host_path(group), looks) << group;
    }
}

TEST(CommandLine, PointsIntoTheArgumentsWithoutCopying) {
    std::string a[] = {"tolmiran", "--drive=c=/srv/c", "/S", "ctrl", "--", "-list"};
    char* argv[] = {a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), a[5].data(), nullptr};
    command_line cl = read_command_line(6, argv);
    EXPECT_EQ(cl.action, cl_action::run);
    EXPECT_EQ(cl.mode, kSortFlag);
    EXPECT_EQ(cl.infile, argv[3]);
    EXPECT_EQ(cl.outfile, argv[5]);
    EXPECT_EQ(cl.drives.dir[2].data(), argv[1] + 10);
}

}  // namespace
