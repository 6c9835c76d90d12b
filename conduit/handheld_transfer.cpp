/*
 * Moves files between the desktop and the handheld for the sync actions. The plug-in does each
 * conversion, into handheld RAM by name or through a card file this code opens. A card copy goes
 * to "<target>.tmp" first and takes the target's name only after the copy and the close both
 * succeed. A failed copy from the handheld deletes the partial desktop file. After a transfer,
 * markSynchronized stamps the entry and notes the transfer before it asks the handheld for the new
 * size.
 */
#include "handheld_transfer.h"

#include "QVDPCommon.h"
#include "card_files.h"
#include "card_fs.h"
#include "derived_names.h"
#include "error_record.h"
#include "handheld_lists.h"
#include "status_codes.h"
#include "sync_manager.h"
#include "times.h"
#include "transfer_notes.h"

#include <algorithm>
#include <climits>
#include <filesystem>

namespace conduit {

namespace {

constexpr std::size_t kMaxRamNameLength = QVDP_PALM_NAME_SIZE - 1;

qvplugin::PluginExports &plugin(ConduitContext &context) { return context.plugin->entry; }

// The bytes every copy to handheld RAM must leave free.
int32_t reserveBytes(const QVDP_Settings &settings) {
    // Kilobytes become bytes in 64 bits, so a large setting cannot overflow: 100 gives 102400, a
    // negative value gives 0, and 3000000 gives 3072000000, which is cut to INT32_MAX.
    const int64_t bytes = int64_t(std::max<int32_t>(settings.minFreeSpaceOnDevice, 0)) * 1024;
    return int32_t(std::min<int64_t>(bytes, INT32_MAX));
}

}  // namespace

void cardError(QVDP_Error &error, int32_t answer) { qv::setSyncError(&error, qv::kCardIoError, answer); }

std::string desktopFileBehind(const std::string &path) {
    std::error_code ec;
    // A plain file, or any error while testing for a link, returns the path unchanged; if the link
    // cannot be resolved, the link path itself is used.
    if (!std::filesystem::is_symlink(path, ec)) return path;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    return ec ? path : real.string();
}

std::string desktopTemporaryPath(const std::string &desktopFile) {
    return qv::derivedPath(desktopFile, ".TMP", kMaxPathLength);
}

void deleteDesktopFile(const std::string &path) {
    QVDP_Error ignored{};
    if (QVPCFileExists(path.c_str())) QVPCDeleteFile(&ignored, path.c_str());
}

bool usableHandheldName(const DesktopEntry &entry) {
    const std::string &name = entry.record.handheldName;
    if (name.empty()) return false;
    // RAM names are limited only by length, while card names must also be a single path component
    // with a known full path.
    if (!entry.card) return name.size() <= kMaxRamNameLength;
    return name.find('/') == std::string::npos && !entry.handheldPath.empty() &&
           entry.handheldPath.size() + 4 <= kMaxPathLength;
}

void copyToHandheld(ConduitContext &context, DesktopEntry &entry, QVDP_Error &error) {
    const qv::SyncFileRecord &r = entry.record;
    if (!usableHandheldName(entry)) {
        qv::setConduitError(&error, qv::kBadParameters);
        return;
    }
    if (!entry.card) {
        plugin(context).QVDP_CopyToPalmDevice(&error, r.desktopPath.c_str(), entry.handheldPath.c_str(),
                                         int32_t(r.desktopFormat), int32_t(r.handheldFormat),
                                         reserveBytes(context.plugin->settings));
        return;
    }
    const CardEntry &card = *entry.card;
    if (!card.mounted) {
        qv::setConduitError(&error, qv::kCardNotPresent);
        return;
    }
    const std::string &target = entry.handheldPath;
    const std::string temp = target + ".tmp";
    // The target path is checked before anything is written to the card.
    if (int32_t answer = QVVFSCheckPath(card.volume, target.c_str())) return cardError(error, answer);
    // A leftover temporary file from an earlier attempt is removed; it is not an error for there
    // to be none.
    if (int32_t answer = palm::vfs::fileDelete(card.volume, temp); answer && answer != palm::kVfsErrFileNotFound)
        return cardError(error, answer);
    palm::vfs::FileRef file = 0;
    if (int32_t answer = palm::vfs::fileOpen(card.volume, temp, kCardOpenCreateTruncate, file))
        return cardError(error, answer);
    plugin(context).QVDP_CopyToPalmCard(&error, r.desktopPath.c_str(), file, int32_t(r.desktopFormat),
                                   int32_t(r.handheldFormat));
    // The file is closed even after a failed copy, but a close failure is recorded only when the
    // copy succeeded, so the plug-in's error is kept.
    const int32_t closed = palm::vfs::fileClose(file);
    if (!failed(error) && closed) cardError(error, closed);
    if (!failed(error)) {
        // Only a complete temporary file replaces the target, so a failure leaves the old card
        // file in place.
        if (int32_t answer = QVVFSReplaceFile(card.volume, target.c_str(), temp.c_str())) cardError(error, answer);
    }
    // The result of deleting the temporary file is ignored because the error already set takes
    // priority.
    if (failed(error)) palm::vfs::fileDelete(card.volume, temp);
}

void copyFromHandheld(ConduitContext &context, const HandheldItem &item, const std::string &target,
                      int32_t desktopFormat, int32_t handheldFormat, QVDP_Error &error, const std::string &userFile) {
    const std::string source = itemPath(item);
    if (const CardEntry *card = item.list->card) {
        if (!card->mounted) {
            qv::setConduitError(&error, qv::kCardNotPresent);
            return;
        }
        palm::vfs::FileRef file = 0;
        if (int32_t answer = palm::vfs::fileOpen(card->volume, source, kCardOpenRead, file))
            return cardError(error, answer);
        plugin(context).QVDP_CopyFromPalmCard(&error, target.c_str(), file, desktopFormat, handheldFormat);
        // The close result is ignored here; only the plug-in's error decides the outcome.
        palm::vfs::fileClose(file);
    } else {
        plugin(context).QVDP_CopyFromPalmDevice(&error, target.c_str(), source.c_str(), desktopFormat, handheldFormat);
    }
    if (!failed(error)) return;
    // The partial desktop file is removed before the error is renamed for the user's file.
    deleteDesktopFile(target);
    if (!userFile.empty()) qv::renameConversionFile(&error, target, userFile);
}

void markSynchronized(const ConduitContext &context, DesktopEntry &entry, const DesktopEntry *alsoNoted) {
    qv::SyncFileRecord &r = entry.record;
    if (const CardEntry *card = entry.card) {
        // Only card entries get their location kind set here; a RAM entry keeps the kind it
        // already had.
        r.locationKind = qv::kLocationCard;
        r.locationId = card->identity;
    }
    r.status = qv::kSynchronized;
    r.syncedFileTime = platform::fileTimeNow();
    // Noted before the handheld is asked anything more: a run cut short at
    // the next call has already moved the document.
    noteTransfer(context, entry);
    if (alsoNoted) noteTransfer(context, *alsoNoted);
    if (const CardEntry *card = entry.card) {
        palm::vfs::FileRef file = 0;
        // If the card file cannot be opened or sized, or the database is not found, handheldSize
        // keeps its previous value.
        if (palm::vfs::fileOpen(card->volume, entry.handheldPath, kCardOpenRead, file) == 0) {
            uint32_t size = 0;
            if (palm::vfs::fileSize(file, size) == 0) r.handheldSize = size;
            palm::vfs::fileClose(file);
        }
    } else {
        palm::sync::DbInfo info;
        if (palm::sync::findDatabase(r.handheldName, 0, info) == 0) r.handheldSize = info.totalBytes;
    }
}

void takeHandheldVersion(DesktopEntry &entry, const HandheldItem &item) {
    qv::SyncFileRecord &r = entry.record;
    const qv::HandheldFileRecord &h = item.record;
    r.palmCategory = h.palmCategory;
    r.handheldStamp = h.stamp;
    r.handheldName = h.name;
    r.syncMode = h.syncMode;
    // The location is taken before the path, because itemPath reads the item's own list.
    takeLocationOf(entry, *item.list);
    entry.handheldPath = itemPath(item);
}

void takeLocationOf(DesktopEntry &entry, const HandheldList &list) {
    qv::SyncFileRecord &r = entry.record;
    entry.card = list.card;
    if (list.card) {
        r.locationKind = qv::kLocationCard;
        r.locationId = list.card->identity;
        r.cardFolder = list.cardFolder;
    } else {
        r.locationKind = qv::kLocationRam;
        // RAM entries clear their id but keep any earlier cardFolder.
        r.locationId = {};
    }
}

}  // namespace conduit
