/*
 * Registers the installed plug-in on a program's start. The plug-in's path is built from the
 * layout and canonicalised when possible. Then existing registrations and the note of an earlier
 * first start are checked, in that order. Only when neither applies is the plug-in loaded and its
 * DllRegisterServer called. Success is noted in HKLM, so later starts stop at DoneBefore.
 */
#include "first_start.h"

#include "QVDocsPlugin.h"
#include "dynamic_library.h"
#include "registry.h"

#include <cstdio>
#include <filesystem>

namespace qvplugin {

namespace {

using platform::Hive;
using platform::Registry;

// The error_code overload keeps a failed status check from throwing. Such a path, like an empty
// one, just counts as not a file.
bool isFile(const std::string &path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A registration naming a file that is gone (a removed build tree, say)
// serves no host, so it does not count.
bool aPluginIsRegistered() {
    for (const std::string &subkey : Registry::subkeys(Hive::LocalMachine, QVDP_PLUGINS_KEY)) {
        const auto library = Registry::readString(Hive::LocalMachine, std::string(QVDP_PLUGINS_KEY) + "\\" + subkey,
                                                  QVDP_PLUGIN_LIBRARY_VALUE);
        if (library && isFile(*library)) return true;
    }
    return false;
}

bool callRegistration(const std::string &plugin, std::string &problem) {
    platform::DynamicLibrary library;
    if (!library.load(plugin, problem)) return false;
    int32_t (*registerServer)() = nullptr;
    // bind looks the export up by name and fills registerServer. A plug-in without that export
    // fails with its own message.
    if (!library.bind(registerServer, "DllRegisterServer")) {
        problem = "the plug-in has no DllRegisterServer";
        return false;
    }
    // Only a return of exactly 1 counts as registered. Zero or any other value is a failure.
    if (registerServer() != 1) {
        problem = "the plug-in's registration failed";
        return false;
    }
    return true;
}

}  // namespace

FirstStartResult registerInstalledPlugin(const platform::InstallLayout &layout) {
    FirstStartResult result;
    // The result keeps its default NotInstalled outcome and an empty plugin path.
    if (!layout.installed()) return result;
    result.plugin = layout.libraries + QVDP_PLUGIN_LIBRARY_FILE;
    std::error_code ec;
    // When canonicalisation fails, the joined path is kept as it is rather than giving up.
    const auto canonical = std::filesystem::weakly_canonical(result.plugin, ec);
    if (!ec) result.plugin = canonical.string();
    if (aPluginIsRegistered()) {
        result.outcome = FirstStart::AlreadyRegistered;
    } else if (Registry::readString(Hive::LocalMachine, QVDP_FIRST_START_KEY, QVDP_FIRST_START_VALUE) ==
               result.plugin) {
        result.outcome = FirstStart::DoneBefore;
    } else if (!callRegistration(result.plugin, result.problem)) {
        result.outcome = FirstStart::Failed;
    } else {
        // The note is written only after a successful registration, so a failed attempt is tried
        // again on the next start.
        Registry::writeString(Hive::LocalMachine, QVDP_FIRST_START_KEY, QVDP_FIRST_START_VALUE, result.plugin);
        result.outcome = FirstStart::Registered;
    }
    return result;
}

FirstStartResult registerInstalledPluginAtStart(const char *program) {
    const FirstStartResult result = registerInstalledPlugin(platform::programLayout());
    // Only a failure is reported. Every other outcome stays silent.
    if (result.outcome == FirstStart::Failed)
        std::fprintf(stderr, "%s: cannot register the installed plug-in %s: %s\n", program, result.plugin.c_str(),
                     result.problem.c_str());
    return result;
}

}  // namespace qvplugin
