/*
 * Resolves the machine folder from environment variables and hands out named subfolders of it,
 * creating each on request.
 */
#include "home.h"

#include <cstdlib>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

fs::path machineFolderOf(const std::function<const char *(const char *)> &variable) {
    // PAPYRINE_HOME takes precedence over XDG_DATA_HOME, which takes precedence over HOME; an
    // empty value counts as unset.
    if (const char *home = variable("PAPYRINE_HOME"); home && *home) return fs::path(home);
    if (const char *data = variable("XDG_DATA_HOME"); data && *data) return fs::path(data) / "papyrine";
    const char *user = variable("HOME");
    // When HOME is unset too, /tmp stands in.
    return fs::path(user && *user ? user : "/tmp") / ".local" / "share" / "papyrine";
}

fs::path machineFolder() {
    return machineFolderOf([](const char *name) -> const char * { return std::getenv(name); });
}

namespace {
fs::path subfolder(const char *name) {
    fs::path p = machineFolder() / name;
    std::error_code ec;
    // The error code is not inspected, so the path is returned whether or not the folder could be
    // made.
    fs::create_directories(p, ec);
    return p;
}
}  // namespace

fs::path registryFolder() { return subfolder("registry"); }
fs::path programFolder() { return subfolder("program"); }
fs::path hotSyncRoot() { return subfolder("Palm"); }
fs::path handheldsFolder() { return subfolder("handhelds"); }
fs::path tempFolder() { return subfolder("temp"); }
fs::path runFolder() { return subfolder("run"); }
fs::path documentsFolder() { return subfolder("Documents"); }

}  // namespace platform
