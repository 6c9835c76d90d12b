/*
 * Forms the folders the desktop program loads libraries from: its own library folder, and the
 * library folder that goes with the registered HotSync program.
 */
#include "desktop_paths.h"

#include "install_layout.h"
#include "registry.h"

#include <filesystem>

namespace desktop {

std::string withTrailingSlash(std::string folder) {
    // Adds '/' only when it is missing, so "a" becomes "a/" and "a/" stays as it is.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string ownLibraryFolder() { return platform::programLayout().libraries; }

std::string hotSyncPathFolder() {
    const auto path = platform::Registry::readString(platform::Hive::CurrentUser, kPalmCoreKey, "HotSyncPath");
    if (!path) return {};
    const std::string folder = std::filesystem::path(*path).parent_path().string();
    // An empty parent folder is returned as it is.
    return folder.empty() ? folder : platform::layoutOfProgramFolder(folder).libraries;
}

}  // namespace desktop
