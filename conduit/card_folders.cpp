/*
 * Keeps each memory card's list of folders that hold plug-in file lists in step with the card's
 * paths file. loadCardFolders reads that file, drops damaged or repeated records, and adds folders
 * named by desktop records on the same card. It then loads each folder's list, or marks the folder
 * deleted when it is gone. Each change sets the dirty flag, and saveCardFolders writes the live
 * folders back only when the list is dirty and was readable, clearing the flag once the file is
 * replaced.
 */
#include "card_folders.h"

#include "QVDPCommon.h"
#include "card_files.h"
#include "conduit_strings.h"
#include "export_guard.h"
#include "handheld_lists.h"
#include "palm_errors.h"

#include <algorithm>
#include <new>
#include <span>

namespace conduit {

namespace {

// A paths file larger than this is not read (20000 folders).
constexpr uint32_t kMaxPathsFileSize = 20000 * qv::kCardPathRecordSize;

// Logging is skipped when the context has no log.
void logText(const ConduitContext &context, const char *text) {
    if (context.log) context.log->logText(kConduitMessageLevel, text);
}

void logResource(const ConduitContext &context, uint32_t id) {
    if (context.log) context.log->logResource(kConduitMessageLevel, id);
}

// Deleted records do not count, so a folder marked gone can be listed again. Folders are matched
// by sameCardFolder, not by plain string equality.
bool isListed(const CardPathsList &paths, const std::string &folder) {
    return std::any_of(paths.records.begin(), paths.records.end(), [&](const qv::CardPathRecord &r) {
        return r.pathDeleted == 0 && qv::sameCardFolder(r.folderPath, folder);
    });
}

// The valid records of a paths file, each folder once; dirty when anything
// was left out.
void readPaths(const std::vector<uint8_t> &bytes, CardPathsList &paths) {
    // Integer division drops a trailing partial record without marking the list dirty.
    const std::size_t count = bytes.size() / qv::kCardPathRecordSize;
    for (std::size_t i = 0; i < count; ++i) {
        std::span<const uint8_t> slot(bytes.data() + i * qv::kCardPathRecordSize, qv::kCardPathRecordSize);
        auto record = qv::decodeCardPathRecord(slot);
        // A record is kept only if it decodes, is not deleted, names a folder starting with '/'
        // and repeats no folder kept before it. Anything dropped sets dirty, so the next save
        // writes the file without it.
        const bool usable = record && record->pathDeleted == 0 && !record->folderPath.empty() &&
                            record->folderPath.front() == '/' && !isListed(paths, record->folderPath);
        if (usable)
            paths.records.push_back(std::move(*record));
        else
            paths.dirty = true;
    }
}

// Reads the paths file; a missing file is an empty list.
void readPathsFile(ConduitContext &context, CardEntry &card) {
    CardPathsList &paths = card.paths;
    // The list starts empty, so nothing from an earlier load survives.
    paths = {};
    try {
        std::vector<uint8_t> bytes;
        const int32_t answer =
            readCardFile(card.volume, context.plugin->cardPathsFileName, kMaxPathsFileSize, bytes);
        // A missing file is not an error: the freshly reset list is kept and readable is not
        // cleared.
        if (answer == palm::kVfsErrFileNotFound) return;
        if (answer == kCardFileTooLarge) {
            logResource(context, kStrNotEnoughMemory);
            paths.readable = false;
            return;
        }
        if (answer != 0) {
            logText(context, kCannotReadPathsText);
            paths.readable = false;
            return;
        }
        readPaths(bytes, paths);
    } catch (const std::bad_alloc &) {
        logResource(context, kStrNotEnoughMemory);
        // Records decoded before the failure are discarded along with the rest.
        paths = {};
        paths.readable = false;
    } catch (...) {
        logText(context, kPathsReadExceptionText);
        if (const std::string why = qv::exceptionText(); !why.empty()) logText(context, why.c_str());
        paths = {};
        paths.readable = false;
    }
}

}  // namespace

void addCardFolder(CardEntry &card, const std::string &folder) {
    if (isListed(card.paths, folder)) return;
    // Appends the folder and marks the list dirty so that saveCardFolders rewrites the paths file.
    card.paths.records.push_back({0, folder});
    card.paths.dirty = true;
}

void loadCardFolders(ConduitContext &context, CardEntry &card) {
    if (!card.isCard()) return;
    readPathsFile(context, card);
    for (const auto &entry : context.desktop.entries) {
        const qv::SyncFileRecord &r = entry->record;
        // Only desktop records placed on this card, by kind and identity, with a folder starting
        // with '/' contribute. They are added even when the paths file was unreadable, though such
        // a list is never saved.
        if (r.locationKind == qv::kLocationCard && r.locationId == card.identity && !r.cardFolder.empty() &&
            r.cardFolder.front() == '/')
            addCardFolder(card, r.cardFolder);
    }
    // Folders that are gone are marked deleted rather than erased, so they stay in the list but
    // are left out of the saved file.
    for (std::size_t i = 0; i < card.paths.records.size(); ++i) {
        qv::CardPathRecord &record = card.paths.records[i];
        if (record.pathDeleted != 0) continue;
        if (QVVFSDirExists(card.volume, record.folderPath.c_str())) {
            loadFolderList(context, card, record.folderPath);
        } else {
            record.pathDeleted = 1;
            card.paths.dirty = true;
        }
    }
}

int32_t saveCardFolders(ConduitContext &context, CardEntry &card) {
    CardPathsList &paths = card.paths;
    // A paths file that could not be read is left as it is; the lists that
    // were read may still be written.
    if (!paths.dirty || !paths.readable) return 0;
    std::vector<std::string> folders;
    for (const qv::CardPathRecord &r : paths.records)
        if (r.pathDeleted == 0) folders.push_back(r.folderPath);
    const auto bytes = qv::writeCardPaths(folders);
    if (!bytes) {
        logResource(context, kStrCannotWriteCardPaths);
        return palm::kVfsErrBadData;
    }
    const CardWriteResult result = replaceCardFile(card.volume, context.plugin->cardPathsFileName, *bytes);
    // A failure to create the file gets a different message from a later failure. A zero answer on
    // failure becomes kVfsErrFileGeneric, so the caller never reads 0 as success.
    if (result.failedAt == CardWriteStage::Create) {
        logResource(context, kStrCannotSaveCardPaths);
        return result.answer ? result.answer : palm::kVfsErrFileGeneric;
    }
    if (!result.ok()) {
        logResource(context, kStrCannotWriteCardPaths);
        return result.answer ? result.answer : palm::kVfsErrFileGeneric;
    }
    // dirty is cleared only after the file is replaced, so a failed save is tried again on the
    // next call.
    paths.dirty = false;
    return 0;
}

}  // namespace conduit
