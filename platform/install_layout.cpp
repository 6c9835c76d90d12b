/*
 * Decides from the folder a program or library lies in whether it sits in an installed tree or in
 * the build tree, and fills InstallLayout accordingly. withoutSlash normalises paths and
 * folderText ends them with a slash again. An installed tree is recognised only when the sibling
 * folder actually exists on disk.
 */
#include "install_layout.h"

#include "module_file.h"

#include <filesystem>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string folderText(const fs::path &folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

bool isFolder(const fs::path &path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// The folder without its trailing "/" (the root stays "/").
fs::path withoutSlash(const std::string &folder) {
    fs::path path(folder);
    // "/usr/bin/" has no filename part, so its parent "/usr/bin" is returned, while "/usr/bin" is
    // kept as it is.
    return path.has_filename() ? path : path.parent_path();
}

InstallLayout together(const std::string &folder) {
    InstallLayout layout;
    // An empty folder gives a layout with every field empty.
    if (folder.empty()) return layout;
    layout.programs = layout.libraries = folderText(withoutSlash(folder));
    return layout;
}

InstallLayout underPrefix(const fs::path &prefix) {
    InstallLayout layout;
    layout.prefix = folderText(prefix);
    layout.programs = folderText(prefix / kInstalledProgramDir);
    layout.libraries = folderText(prefix / kInstalledLibraryDir);
    return layout;
}

}  // namespace

InstallLayout layoutOfProgramFolder(const std::string &folder) {
    const fs::path programs = withoutSlash(folder);
    if (!folder.empty() && programs.filename() == kInstalledProgramDir &&
        isFolder(programs.parent_path() / kInstalledLibraryDir))
        return underPrefix(programs.parent_path());
    return together(folder);
}

InstallLayout layoutOfLibraryFolder(const std::string &folder) {
    const fs::path libraries = withoutSlash(folder);
    const fs::path installedAs(kInstalledLibraryDir);
    // For "/usr/lib/papyrine/", the libraries path is "/usr/lib/papyrine" and its two parents give
    // the prefix "/usr". The checks below compare "papyrine" and "lib" with the parts of
    // kInstalledLibraryDir.
    const fs::path prefix = libraries.parent_path().parent_path();
    if (!folder.empty() && libraries.filename() == installedAs.filename() &&
        libraries.parent_path().filename() == installedAs.parent_path() && isFolder(prefix / kInstalledProgramDir))
        return underPrefix(prefix);
    return together(folder);
}

InstallLayout programLayout() { return layoutOfProgramFolder(executableFolder()); }

InstallLayout libraryLayout(const void *address) { return layoutOfLibraryFolder(moduleFolderOf(address)); }

InstallLayout moduleLayout(const void *address) {
    const std::string folder = moduleFolderOf(address);
    const InstallLayout asLibraries = layoutOfLibraryFolder(folder);
    // The library test runs first. Code in a build-tree folder fails it and falls back to the
    // program test, which then treats the folder as holding everything.
    return asLibraries.installed() ? asLibraries : layoutOfProgramFolder(folder);
}

std::string installedIcon(const InstallLayout &layout, const std::string &name) {
    if (!layout.installed() || name.empty()) return {};
    const fs::path icon = fs::path(layout.prefix) / kInstalledIconDir / (name + ".svg");
    std::error_code ec;
    // Empty when the icon is not a regular file under the prefix.
    return fs::is_regular_file(icon, ec) ? icon.string() : std::string();
}

}  // namespace platform
