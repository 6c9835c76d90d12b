#include "desktop_paths.h"

#include "install_layout.h"
#include "module_file.h"
#include "registry.h"

#include <filesystem>

namespace desktop {

std::string withTrailingSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string executableFolder() { return platform::executableFolder(); }

// The libraries of the HotSync installation lie in the library folder that
// goes with the HotSync program's folder (the same folder in the build tree).
std::string hotSyncPathFolder() {
    const auto path = platform::Registry::readString(platform::Hive::CurrentUser, kPalmCoreKey, "HotSyncPath");
    if (!path) return {};
    const std::string folder = std::filesystem::path(*path).parent_path().string();
    return folder.empty() ? folder : platform::layoutOfProgramFolder(folder).libraries;
}

}  // namespace desktop
