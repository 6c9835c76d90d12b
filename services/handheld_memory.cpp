// Free handheld memory, the room check before a copy to handheld RAM, and
// creating handheld databases.
#include "QVDPCommon.h"
#include "error_record.h"
#include "export_guard.h"
#include "status_codes.h"
#include "sync_manager.h"
#include "text_out.h"

#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>

using namespace services;

QV_EXPORT int32_t QVGetFreeSpaceOnPalmDevice(QVDP_Error *error) {
    return qv::guardReport(error, -1, [&]() -> int32_t {
        palm::sync::CardInfo info;
        // Only card 0 is asked; a nonzero answer is recorded as a sync error and the result is -1.
        if (int32_t answer = palm::sync::readSingleCardInfo(0, info)) {
            qv::setSyncError(error, qv::kGeneralSyncError, answer);
            return -1;
        }
        // More than 2 GiB free reads as the largest answer, never as a failure.
        return info.freeRam > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(info.freeRam);
    });
}

QV_EXPORT int32_t CheckAvailableSpaceOnPalmDevice(QVDP_Error *error, const char *desktopPath, int32_t reserve) {
    return qv::guardReport(error, 0, [&]() -> int32_t {
        int32_t freeBytes = QVGetFreeSpaceOnPalmDevice(error);
        // A failure is already recorded in error by the call above, and 0 then means "does not
        // fit".
        if (freeBytes < 0 || (error && error->code != 0)) return 0;
        std::string_view path;
        struct stat st;
        // The path must be readable, non-empty text within kMaxPathLength that stat can reach;
        // anything else is recorded as kDesktopFileMissing.
        if (!readText(desktopPath, kMaxPathLength, path) || path.empty() || ::stat(std::string(path).c_str(), &st) != 0) {
            qv::setConduitError(error, qv::kDesktopFileMissing);
            return 0;
        }
        // Files of 4 GiB or more answer 0 without an error record. Example: 100000 bytes free, a
        // 60000-byte file and a reserve of 50000 leave 40000, which is less than 50000, so the
        // answer is 0.
        if (uint64_t(st.st_size) >= (uint64_t(1) << 32)) return 0;
        // Wide arithmetic: a file larger than the free memory never wraps round to "fits".
        return int64_t(freeBytes) - int64_t(st.st_size) >= int64_t(reserve) ? 1 : 0;
    });
}

// Answers 1 only when the database opens read-only on card 0 and its creator matches; any failure,
// including an unreadable name, answers 0.
QV_EXPORT int32_t QVCheckDBCreatorID(const char *name, uint32_t creator) {
    return qv::guardExport<int32_t>(0, [&]() -> int32_t {
        std::string_view text;
        if (!readText(name, kMaxPalmNameLength, text) || text.empty()) return 0;
        palm::sync::DbHandle handle = 0;
        if (palm::sync::openDatabase(std::string(text), 0, palm::sync::kModeRead, handle) != 0) return 0;
        palm::sync::DbInfo info;
        bool same = palm::sync::readOpenDatabaseInfo(handle, info) == 0 && info.creator == creator;
        palm::sync::closeDatabase(handle);
        return same ? 1 : 0;
    });
}

QV_EXPORT int32_t QVCreatePalmDatabase(uint8_t *outHandle, const char *name, uint32_t creator, uint32_t type,
                                       uint32_t flags, int32_t replace) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        std::string_view text;
        // -2 marks an unreadable name, apart from the sync manager's answers.
        if (!readText(name, kMaxPalmNameLength, text)) return -2;
        palm::sync::CreateDbInfo info;
        info.creator = creator;
        info.type = type;
        info.name.assign(text);
        // Only the low 16 bits of flags reach the database.
        info.flags = uint16_t(flags);
        palm::sync::DbHandle handle = 0;
        int32_t answer = palm::sync::createDatabase(info, handle);
        if (answer == palm::kSyncErrExists) {
            // An existing database is replaced only when replace is set and its creator matches;
            // otherwise the caller gets the "exists" answer.
            if (!replace || !QVCheckDBCreatorID(name, creator)) return answer;
            // If deletion fails, the old database stays and its answer is returned.
            if (int32_t deleted = palm::sync::deleteDatabase(info.name, 0)) return deleted;
            answer = palm::sync::createDatabase(info, handle);
        }
        if (answer != 0) return answer;
        // With a handle out, the caller owns the open database and must close it.
        if (outHandle)
            *outHandle = handle;
        else
            palm::sync::closeDatabase(handle);  // nobody could ever close it
        return 0;
    });
}
