// Where the programs, libraries and shared files of one installation lie
// relative to each other: the one place every program and library asks.
// The same files work in two layouts:
//  - the build tree: programs, libraries, helpers and the files kept beside
//    them all in one folder (build/bin);
//  - an installed tree under a prefix (such as /usr): programs in
//    <prefix>/bin, libraries, helper programs (qvoffice) and the files kept
//    beside libraries in <prefix>/lib/papyrine, shared files (desktop
//    entries, icons, the guide) in <prefix>/share.
// A program folder named "bin" with <prefix>/lib/papyrine beside it, or a
// library folder <prefix>/lib/papyrine with <prefix>/bin beside it, is an
// installed tree; any other folder holds everything itself.
#pragma once

#include <string>

namespace platform {

// Below the prefix of an installed tree.
constexpr char kInstalledProgramDir[] = "bin";
constexpr char kInstalledLibraryDir[] = "lib/papyrine";
constexpr char kInstalledIconDir[] = "share/icons/hicolor/scalable/apps";

struct InstallLayout {
    std::string programs;   // ending in "/"; empty when unknown
    std::string libraries;  // ending in "/"; the same folder in the build tree
    std::string prefix;     // ending in "/"; empty unless installed

    bool installed() const { return !prefix.empty(); }
};

// The layout around a folder of programs, or of libraries.
InstallLayout layoutOfProgramFolder(const std::string &folder);
InstallLayout layoutOfLibraryFolder(const std::string &folder);

// The running program's layout.
InstallLayout programLayout();
// The layout of the library holding `address`.
InstallLayout libraryLayout(const void *address);
// The layout of the program or library holding `address` (code linked into
// both, such as the office runner in the plug-in and in slidesconv).
InstallLayout moduleLayout(const void *address);

// The full path of the scalable icon `name` (without ".svg") installed in
// the hicolor theme under the layout's prefix; empty when not installed.
std::string installedIcon(const InstallLayout &layout, const std::string &name);

}  // namespace platform
