#include "desktop_paths.h"

#include "module_file.h"
#include "registry.h"

#include <filesystem>

namespace desktop {

std::string withTrailingSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string executableFolder() { return platform::executableFolder(); }

std::string hotSyncPathFolder() {
    const auto path = platform::Registry::readString(platform::Hive::CurrentUser, kPalmCoreKey, "HotSyncPath");
    if (!path) return {};
    return withTrailingSlash(std::filesystem::path(*path).parent_path().string());
}

}  // namespace desktop
