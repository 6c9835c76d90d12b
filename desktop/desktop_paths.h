// Where the desktop program finds what it loads at run time: the libraries
// installed with it lie in its library folder (platform/install_layout.h);
// the HotSync folder is the library folder of the HotSync program recorded
// in the registry (HKCU "Software\U.S. Robotics\Pilot Desktop\Core",
// "HotSyncPath"), where the record database library and the User Manager
// library lie.
#pragma once

#include <string>

namespace desktop {

constexpr char kPalmCoreKey[] = "Software\\U.S. Robotics\\Pilot Desktop\\Core";
constexpr char kPalmPreferencesKey[] = "Software\\U.S. Robotics\\Pilot Desktop\\Preferences";
constexpr char kUserDataLibrary[] = "libuserdata.so";
constexpr char kDatabaseLibrary[] = "libQVDPDatabase.so";

// The running program's library folder, ending in "/"; empty when unknown.
std::string ownLibraryFolder();
// The library folder that goes with the folder part of "HotSyncPath" (that
// folder itself in the build tree), ending in "/"; empty when the key or
// value is missing or holds no folder.
std::string hotSyncPathFolder();
// The folder with a "/" at its end (an empty text stays empty).
std::string withTrailingSlash(std::string folder);

}  // namespace desktop
