#include "conduit_context.h"

#include "QVDPCommon.h"
#include "QVDPDatabase.h"
#include "conduit_strings.h"
#include "user_manager.h"

#include <cstring>
#include <new>

namespace conduit {

namespace {

inline constexpr const char kCannotUseFolderText[] = "Can not use folder on PC: ";

// A list header blob larger than this is not a header the lists can use.
constexpr uint32_t kMaxHeaderBlob = 64 * 1024;

// The record the plug-in reads its settings for: only the size, the creator,
// the user id and the user name are filled.
bool loadSettings(PluginBinding &plugin, const ConduitContext &context) {
    HotSyncConfig config{};
    config.size = sizeof(HotSyncConfig);
    config.creatorId = context.properties.creator;
    config.userId = context.userId;
    const std::string &name = context.properties.userName;
    if (name.size() >= sizeof config.userName) return false;
    std::memcpy(config.userName, name.data(), name.size());
    plugin.entry.QVDP_LoadSettings(&config, &plugin.settings);
    plugin.settings.syncDir[sizeof plugin.settings.syncDir - 1] = '\0';
    return true;
}

bool copyHeader(const QVDP_DBHeader *header, const void *blob, QVDP_DBHeader &outHeader,
                std::vector<uint8_t> &outBlob) {
    if (!header || header->blobSize > kMaxHeaderBlob || (header->blobSize && !blob)) return false;
    outHeader = *header;
    const auto *bytes = static_cast<const uint8_t *>(blob);
    outBlob.assign(bytes, bytes + (blob ? header->blobSize : 0));
    return true;
}

// The desktop list header stays the plug-in's; the two handheld list headers
// are copied at once.
bool takeListHeaders(ConduitContext &context) {
    const qvplugin::PluginExports &e = context.plugin->entry;
    context.desktop.blob = e.QVDP_GetDBHeaderData();
    context.desktop.header = e.QVDP_GetDBHeader();
    if (!context.desktop.header) return false;
    const void *cardBlob = e.QVDP_GetPalmCardDBHeaderData();
    if (!copyHeader(e.QVDP_GetPalmCardDBHeader(), cardBlob, context.handheld.cardHeader, context.handheld.cardBlob))
        return false;
    const void *ramBlob = e.QVDP_GetPalmDeviceDBHeaderData();
    return copyHeader(e.QVDP_GetPalmDeviceDBHeader(), ramBlob, context.handheld.ramHeader, context.handheld.ramBlob);
}

// The plug-in is told that the run is over before it is unloaded: it may
// keep something running for the run's conversions (a LibreOffice).
void unbindPlugin(ConduitContext &context) {
    context.desktop.header = nullptr;
    context.desktop.blob = nullptr;
    if (context.plugin && context.plugin->entry.QVDP_Destroy) context.plugin->entry.QVDP_Destroy();
    context.plugin.reset();
}

}  // namespace

ConduitContext::~ConduitContext() {
    if (desktop.database) QVDP_DBClose(desktop.database);
    if (ramDatabase) palm::sync::closeDatabase(*ramDatabase);
    handheld.lists.clear();
    desktop.entries.clear();
    cards.clear();
    backupFolder.reset();
    unbindPlugin(*this);
}

std::unique_ptr<ConduitContext> createConduitContext(void *hotSyncArgument, const SyncProperties &properties,
                                                     ConduitLog *log) {
    std::unique_ptr<ConduitContext> context(new (std::nothrow) ConduitContext);
    if (!context) return nullptr;
    context->hotSyncArgument = hotSyncArgument;
    context->properties = properties;
    context->log = log;

    if (palm::users::idFromName(properties.userName, context->userId) != 0) return context;
    char folder[QVDP_MAX_PATH] = {};
    if (GetUserFullPath(context->userId, folder) != 1) return context;
    context->userFolder = folder;

    std::string why;
    context->plugin = bindPlugin(properties.creator, why);
    if (!context->plugin) {
        if (log) log->logResource(kConduitMessageLevel, kStrCannotLoadPlugin, why);
        return context;
    }
    if (!preparePluginFolders(*context->plugin, context->userFolder)) {
        const std::string &folder =
            context->plugin->pluginFolder.empty() ? context->userFolder : context->plugin->pluginFolder;
        if (log) log->logText(kConduitMessageLevel, std::string(kCannotUseFolderText) + folder);
        unbindPlugin(*context);
    } else if (!loadSettings(*context->plugin, *context) || !takeListHeaders(*context)) {
        if (log) log->logResource(kConduitMessageLevel, kStrCannotLoadPlugin);
        unbindPlugin(*context);
    }
    return context;
}

}  // namespace conduit
