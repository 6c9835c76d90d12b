// The six entry points the HotSync Manager calls.
#include "QVPalmConduit.h"

#include "byte_order.h"
#include "conduit_strings.h"
#include "export_guard.h"
#include "sync_run.h"

namespace {

constexpr int32_t kConduitVersion = 0x0102;
constexpr uint32_t kMfcNotUsed = 0x10000000;

}  // namespace

// Gives 0 when the name loads into buffer within size, otherwise -1.
QV_EXPORT int32_t GetConduitName(char *buffer, uint16_t size) {
    return qv::guardExport<int32_t>(-1, [&]() -> int32_t {
        return conduit::loadStringInto(conduit::kStrConduitName, buffer, size) ? 0 : -1;
    });
}

QV_EXPORT int32_t GetConduitVersion(void) { return kConduitVersion; }

// Configuration through this entry point is always refused; CfgConduit is where configuration is
// done.
QV_EXPORT int32_t ConfigureConduit(void) { return -1; }

QV_EXPORT int32_t GetConduitInfo(int32_t kind, const void *versionRecord, void *output, uint32_t *size) {
    return qv::guardExport<int32_t>(-1, [&]() -> int32_t {
        // Output and size are checked before kind, so a null buffer fails even for an unknown
        // kind.
        if (!output) return QVC_ERR_NO_OUTPUT_BUFFER;
        if (!size) return QVC_ERR_NO_SIZE;
        auto *out = static_cast<uint8_t *>(output);
        switch (kind) {
        case QVC_INFO_DISPLAY_NAME: {
            if (!versionRecord) return QVC_ERR_NO_ARGUMENT;
            const auto *version = static_cast<const uint8_t *>(versionRecord);
            // The version record holds two little-endian 32-bit words, a version and then a size;
            // both must match exactly before any name is written.
            if (qv::loadLE32(version) != QVC_INFO_VERSION || qv::loadLE32(version + 4) != QVC_INFO_VERSION_SIZE)
                return QVC_ERR_BAD_VERSION_RECORD;
            return conduit::loadStringInto(conduit::kStrConduitName, static_cast<char *>(output), *size)
                       ? 0
                       : QVC_ERR_NAME_NOT_LOADED;
        }
        // The MFC-version and default-action kinds each write one little-endian 32-bit word, so
        // *size must be exactly 4.
        case QVC_INFO_MFC_VERSION:
            if (*size != 4) return QVC_ERR_BAD_OUTPUT_SIZE;
            qv::storeLE32(out, kMfcNotUsed);
            return 0;
        case QVC_INFO_DEFAULT_ACTION:
            if (*size != 4) return QVC_ERR_BAD_OUTPUT_SIZE;
            qv::storeLE32(out, 0);
            return 0;
        default:
            return QVC_ERR_UNKNOWN_INFO_KIND;
        }
    });
}

QV_EXPORT int32_t CfgConduit(int32_t kind, void *config, uint32_t *size) {
    // These checks run outside guardExport, in this order: config, size, the size value, kind,
    // then the version word at the start of config. Only configureConduit runs inside the guard.
    if (!config) return QVC_ERR_NO_ARGUMENT;
    if (!size) return QVC_ERR_NO_CONFIG_SIZE;
    if (*size != QVC_CONFIG_SIZE) return QVC_ERR_BAD_CONFIG_SIZE;
    if (kind != 0) return QVC_ERR_UNKNOWN_CONFIG_KIND;
    if (qv::loadLE32(static_cast<const uint8_t *>(config)) != QVC_CONFIG_VERSION) return QVC_ERR_BAD_CONFIG_VERSION;
    return qv::guardExport(-1, [&] { return conduit::configureConduit(config); });
}

QV_EXPORT int32_t OpenConduit(void *hotSyncArgument, const void *syncProperties) {
    return qv::guardExport<int32_t>(-1, [&]() -> int32_t {
        // The whole HotSync run takes place inside this call; its result is runConduit's, or -1
        // from the guard.
        return conduit::runConduit(hotSyncArgument, syncProperties);
    });
}
