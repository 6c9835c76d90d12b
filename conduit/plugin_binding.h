// The document plug-in a conduit run serves: found in the registry under the
// creator the run was called for, loaded for the run, bound by the exports
// the contract marks for the conduit and unloaded when the binding is
// destroyed. The plug-in's
// names give the folders it keeps in the user's folder.
#pragma once

#include "dynamic_library.h"
#include "plugin_exports.h"

#include <cstdint>
#include <memory>
#include <string>

namespace conduit {

// One per sync context; owns the loaded module.
struct PluginBinding {
    PluginBinding() = default;
    PluginBinding(const PluginBinding &) = delete;
    PluginBinding &operator=(const PluginBinding &) = delete;

    platform::DynamicLibrary library;
    std::string cardPathsFileName;   // card path of the plug-in's paths file
    std::string databaseName;        // the file-list database, in the plug-in folder and in handheld RAM
    std::string pluginFolder;        // user folder + the plug-in's folder name
    std::string tempFolder;          // plug-in folder + "TEMP"
    std::string backupRoot;          // plug-in folder + "BACKUP"
    QVDP_Settings settings{};
    qvplugin::PluginExports entry;
};

// The registry key of a creator's plug-in: the creator in lower-case
// hexadecimal without leading zeros.
std::string pluginKeyOf(uint32_t creator);

// Loads the plug-in registered for the creator and binds every export the
// conduit needs; nullptr when the key, its "PluginDLL" value, the module or
// an export is missing (a loaded module is unloaded again), with the reason
// in `why` (the loader's text when the module cannot be loaded).
std::unique_ptr<PluginBinding> bindPlugin(uint32_t creator, std::string &why);

// Reads the plug-in's card paths file name, database name and folder name,
// and makes the plug-in folder in the user folder with its "TEMP" and
// "BACKUP" subfolders. False when a name is unusable or a folder cannot be made.
bool preparePluginFolders(PluginBinding &plugin, const std::string &userFolder);

}  // namespace conduit
