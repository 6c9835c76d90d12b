/*
 * Finds a creator's plug-in in the registry, loads it and binds its conduit exports.
 * preparePluginFolders is then called on the bound plug-in to read its names and create the
 * plug-in, TEMP and BACKUP folders inside the user folder.
 */
#include "plugin_binding.h"

#include "QVDPCommon.h"
#include "registry.h"

#include <cstdio>
#include <cstring>

namespace conduit {

namespace {

constexpr std::size_t kNameBuffer = QVDP_MAX_PATH;

using TextExport = int32_t (*)(char *, uint32_t *);

// A name handed out by the plug-in into a 260-byte buffer.
bool readPluginText(TextExport fn, std::string &out) {
    char buffer[kNameBuffer] = {};
    uint32_t size = kNameBuffer;
    if (fn(buffer, &size) != 0) return false;
    const std::size_t length = ::strnlen(buffer, kNameBuffer);
    // An empty name is rejected. So is a buffer with no terminating zero, where strnlen returns
    // the full buffer length.
    if (length == 0 || length == kNameBuffer) return false;
    out.assign(buffer, length);
    return true;
}

// The folder name is one name inside the user folder.
bool usableFolderName(const std::string &name) {
    // Rejecting "." and ".." and any slash keeps the folder directly inside the user folder.
    return name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool makeFolder(const std::string &path) {
    // Only a return value of 1 from QVPCCheckPath counts as success; paths too long for the buffer
    // are rejected before the call.
    return path.size() < QVDP_MAX_PATH && QVPCCheckPath(path.c_str()) == 1;
}

}  // namespace

std::string pluginKeyOf(uint32_t creator) {
    char hex[16];
    // For example, creator 0x0000ABCD gives "abcd"; 16 bytes hold any 32-bit value in hexadecimal.
    std::snprintf(hex, sizeof hex, "%x", unsigned(creator));
    return std::string(QVDP_PLUGINS_KEY) + "\\" + hex;
}

std::unique_ptr<PluginBinding> bindPlugin(uint32_t creator, std::string &why) {
    using platform::Hive;
    const std::string key = pluginKeyOf(creator);
    const auto library = platform::Registry::readString(Hive::LocalMachine, key, QVDP_PLUGIN_LIBRARY_VALUE);
    // The value is read into 260 bytes: a longer one is not a usable path.
    if (!library || library->empty() || library->size() >= kNameBuffer) {
        why = "no usable \"" QVDP_PLUGIN_LIBRARY_VALUE "\" value under " + key;
        return nullptr;
    }
    auto plugin = std::make_unique<PluginBinding>();
    if (!plugin->library.load(*library, why)) return nullptr;
    std::string missing;
    if (!qvplugin::bindPluginExports(plugin->library, QVDP_HOST_CONDUIT, plugin->entry, missing)) {
        why = *library + " has no " + missing;
        // Returning drops the binding, and its library member unloads the module.
        return nullptr;   // unloads the module
    }
    return plugin;
}

bool preparePluginFolders(PluginBinding &plugin, const std::string &userFolder) {
    std::string folderName;
    if (!readPluginText(plugin.entry.QVDP_GetPluginCardPathsFileName, plugin.cardPathsFileName) ||
        !readPluginText(plugin.entry.QVDP_GetPluginDatabaseName, plugin.databaseName) ||
        !readPluginText(plugin.entry.QVDP_GetPluginFolder, folderName) || !usableFolderName(folderName))
        return false;
    // A slash is added only when it is missing, so "/home/u" and "/home/u/" with "Docs" both give
    // "/home/u/Docs".
    plugin.pluginFolder = userFolder + (userFolder.ends_with('/') ? "" : "/") + folderName;
    plugin.tempFolder = plugin.pluginFolder + "/TEMP";
    plugin.backupRoot = plugin.pluginFolder + "/BACKUP";
    // The evaluation stops at the first folder that cannot be made; folders already made stay.
    return makeFolder(plugin.pluginFolder) && makeFolder(plugin.tempFolder) && makeFolder(plugin.backupRoot);
}

}  // namespace conduit
