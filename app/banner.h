// The texts that name this program, on the screen and in the list it writes.
#pragma once

// The version is the one in project() (CMakeLists.txt), passed by the build.
inline constexpr const char* kVersion = TOLMIRAN_VERSION;
inline constexpr const char* kDate = "Sep 04 1994";
inline constexpr const char* kCredit = "by the tolmiran team";  // ends the first screen line: 22 characters at most
inline constexpr const char* kNotice = "Free to use and to share, with no warranty.";
