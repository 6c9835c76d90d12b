// Handheld RAM databases and card files: existence tests, card folders,
// replacing a card file, unique names, and recognising a database's format.
#include "QVDPCommon.h"
#include "card_fs.h"
#include "card_paths.h"
#include "error_record.h"
#include "export_guard.h"
#include "numbering.h"
#include "status_codes.h"
#include "sync_manager.h"
#include "text_out.h"

#include <string>

using namespace services;

namespace {

// The answer of opening a card path read-only (closed again at once).
int32_t probeCardPath(uint16_t volume, const std::string &path) {
    palm::vfs::FileRef ref = 0;
    // Folders are tested the same way, so a path counts as present whenever it opens read-only.
    int32_t answer = palm::vfs::fileOpen(volume, path, palm::vfs::kModeRead, ref);
    if (answer == 0) palm::vfs::fileClose(ref);
    return answer;
}

// Null, over-long or empty text gives false.
bool readName(const char *text, std::size_t limit, std::string &result) {
    std::string_view view;
    if (!readText(text, limit, view) || view.empty()) return false;
    result.assign(view);
    return true;
}

// Only "not found" means free. Any other failure is recorded as kPalmDbIoError and gives Failed,
// so numbering stops instead of taking an unknown name as free.
qv::NameProbe databaseProbe(QVDP_Error *error, const std::string &name) {
    palm::sync::DbInfo info;
    int32_t answer = palm::sync::findDatabase(name, 0, info);
    if (answer == 0) return qv::NameProbe::Taken;
    if (answer == palm::kSyncErrNotFound) return qv::NameProbe::Free;
    qv::setSyncError(error, qv::kPalmDbIoError, answer);
    return qv::NameProbe::Failed;
}

// The same three outcomes as databaseProbe, for a card path, with failures recorded as
// kCardIoError.
qv::NameProbe cardFileProbe(QVDP_Error *error, uint16_t volume, const std::string &path) {
    int32_t answer = probeCardPath(volume, path);
    if (answer == 0) return qv::NameProbe::Taken;
    if (answer == palm::kVfsErrFileNotFound) return qv::NameProbe::Free;
    qv::setSyncError(error, qv::kCardIoError, answer);
    return qv::NameProbe::Failed;
}

// The outcome of a numbering as the export's result; every number taken is
// an error, since the caller would otherwise create or overwrite that name.
int32_t uniqueResult(QVDP_Error *error, qv::NumberingResult result) {
    switch (result) {
    case qv::NumberingResult::Found: return 1;
    case qv::NumberingResult::Unusable: qv::setConduitError(error, qv::kBadParameters); return 0;
    case qv::NumberingResult::AllTaken: qv::setConduitError(error, qv::kPalmDatabaseExists); return 0;
    // The probe has already recorded the error.
    case qv::NumberingResult::Failed: return 0;
    }
    return 0;
}

}  // namespace

QV_EXPORT int32_t QVPALMDBExists(QVDP_Error *error, const char *name) {
    return qv::guardReport(error, 0, [&]() -> int32_t {
        std::string n;
        if (!readName(name, kMaxPalmNameLength, n)) {
            qv::setSyncError(error, qv::kPalmDbIoError, palm::kSyncErrBadArgument);
            return 0;
        }
        // Failed also answers 0, but with error set; callers tell "absent" from "could not tell"
        // by the error record.
        return databaseProbe(error, n) == qv::NameProbe::Taken ? 1 : 0;
    });
}

QV_EXPORT int32_t QVVFSFileExists(QVDP_Error *error, uint16_t volume, const char *path) {
    return qv::guardReport(error, 0, [&]() -> int32_t {
        std::string p;
        if (!readName(path, kMaxPathLength, p)) {
            qv::setSyncError(error, qv::kCardIoError, palm::kVfsErrBadName);
            return 0;
        }
        return cardFileProbe(error, volume, p) == qv::NameProbe::Taken ? 1 : 0;
    });
}

QV_EXPORT int32_t QVHHFileExists(QVDP_Error *error, uint16_t volume, const char *path) {
    return qv::guardReport(error, 0, [&]() -> int32_t {
        // The RAM volume holds databases named by name; any other volume holds card files named by
        // path.
        return volume == QVDP_RAM_VOLUME ? QVPALMDBExists(error, path) : QVVFSFileExists(error, volume, path);
    });
}

QV_EXPORT int32_t QVVFSDirExists(uint16_t volume, const char *path) {
    return qv::guardExport<int32_t>(0, [&]() -> int32_t {
        std::string p;
        // Any failure answers 0 without an error record, and a file of that path also counts.
        return readName(path, kMaxPathLength, p) && probeCardPath(volume, p) == 0 ? 1 : 0;
    });
}

// Answers 0 when the path already opens or is created now, otherwise the card's error; parents are
// not made.
QV_EXPORT int32_t QVVFSCheckDir(uint16_t volume, const char *path) {
    return qv::guardExport<int32_t>(0, [&]() -> int32_t {
        std::string p;
        if (!readName(path, kMaxPathLength, p)) return palm::kVfsErrBadName;
        if (probeCardPath(volume, p) == 0) return 0;
        return palm::vfs::dirCreate(volume, p);
    });
}

QV_EXPORT int32_t QVVFSCheckPath(uint16_t volume, const char *path) {
    return qv::guardExport<int32_t>(0, [&]() -> int32_t {
        std::string p;
        if (!readName(path, kMaxPathLength, p)) return palm::kVfsErrBadName;
        // The search starts at 1 so the root "/" is never probed. For "/A/B/f.txt", "/A" and then
        // "/A/B" are made when missing, and the last part is left for the file.
        for (std::size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1)) {
            std::string folder = p.substr(0, slash);
            if (probeCardPath(volume, folder) == 0) continue;
            // Every folder below one that cannot be made would fail the same way.
            if (int32_t answer = palm::vfs::dirCreate(volume, folder)) return answer;
        }
        return 0;
    });
}

QV_EXPORT int32_t QVVFSReplaceFile(uint16_t volume, const char *target, const char *tempFile) {
    return qv::guardExport<int32_t>(0, [&]() -> int32_t {
        std::string t, temp;
        if (!readName(target, kMaxPathLength, t) || !readName(tempFile, kMaxPathLength, temp)) return palm::kVfsErrBadName;
        std::string name(cardNameOf(t));
        // A target that ends in "/" has no name and is refused.
        if (name.empty()) return palm::kVfsErrBadName;

        int32_t answer = probeCardPath(volume, t);
        // With no old file, the temporary file only takes the name.
        if (answer == palm::kVfsErrFileNotFound) return palm::vfs::fileRename(volume, temp, name);
        if (answer != 0) return answer;

        // The old file is renamed aside, not deleted, until the new one has its name.
        std::string asideName = name + ".$$$";
        std::string aside = joinCardPath(cardFolderOf(t), asideName);
        // Example: when name plus ".$$$" would pass kMaxPathLength, the fixed "~QV.$$$" is tried
        // in the same folder.
        if (aside.size() > kMaxPathLength) {
            asideName = "~QV.$$$";
            aside = joinCardPath(cardFolderOf(t), asideName);
            if (aside.size() > kMaxPathLength) return palm::kVfsErrBadName;
        }
        answer = probeCardPath(volume, aside);
        // A left-over aside file is deleted first, so renaming the old file aside cannot collide
        // with it.
        if (answer == 0) {
            if (int32_t deleted = palm::vfs::fileDelete(volume, aside)) return deleted;
        } else if (answer != palm::kVfsErrFileNotFound) {
            return answer;
        }
        if (int32_t renamed = palm::vfs::fileRename(volume, t, asideName)) return renamed;
        answer = palm::vfs::fileRename(volume, temp, name);
        if (answer != 0) {
            palm::vfs::fileRename(volume, aside, name);  // if even this fails, the old file stays aside
            return answer;
        }
        // The replacement is already done, so a failure to delete the aside file is not reported.
        palm::vfs::fileDelete(volume, aside);
        return 0;
    });
}

QV_EXPORT int32_t GenerateUniquePalmName(QVDP_Error *error, const char *name, char *outName) {
    return qv::guardReport(error, 0, [&]() -> int32_t {
        // The output is emptied first, so every early failure leaves an empty name.
        copyOut(outName, kPalmNameBuffer, {});
        std::string n;
        if (!readName(name, kMaxPalmNameLength, n)) {
            qv::setConduitError(error, qv::kBadParameters);
            return 0;
        }
        std::string found;
        // Each candidate is checked against the RAM databases; numbers go up to 9998, and a
        // numbered name longer than kMaxPalmNameLength is refused, never cut.
        qv::NumberingResult result = qv::findNumberedName(
            n, numberingWithin(kMaxPalmNameLength),
            [&](const std::string &candidate) { return databaseProbe(error, candidate); }, found);
        // found is copied out even on failure, when it may be empty.
        copyOut(outName, kPalmNameBuffer, found);
        return uniqueResult(error, result);
    });
}

QV_EXPORT int32_t GenerateUniqueCardName(QVDP_Error *error, uint16_t volume, const char *folder, const char *name,
                                         char *outName) {
    return qv::guardReport(error, 0, [&]() -> int32_t {
        copyOut(outName, kPathBuffer, {});
        std::string_view folderText;
        std::string n;
        if (!readText(folder, kMaxPathLength, folderText) || !readName(name, kMaxPathLength, n)) {
            qv::setConduitError(error, qv::kBadParameters);
            return 0;
        }
        // One leading "/" is dropped because the prefix already ends the folder.
        if (n.front() == '/') n.erase(0, 1);
        std::string prefix = joinCardPath(folderText, "");
        // The name gets what is left of kMaxPathLength after the prefix; a prefix that fills it
        // leaves no room, and is refused before the subtraction below could wrap.
        if (prefix.size() >= kMaxPathLength) {
            qv::setConduitError(error, qv::kBadParameters);
            return 0;
        }
        std::string found;
        qv::NumberingResult result = qv::findNumberedName(
            n, numberingWithin(kMaxPathLength - prefix.size()),
            [&](const std::string &candidate) { return cardFileProbe(error, volume, prefix + candidate); }, found);
        // outName receives only the name, not the folder joined with it.
        copyOut(outName, kPathBuffer, found);
        return uniqueResult(error, result);
    });
}

QV_EXPORT int32_t QVRecognizePalmFileType(const QVDP_Format *table, const char *name, const QVDP_Format **out) {
    return qv::guardExport<int32_t>(qv::kFormatNotRecognized, [&]() -> int32_t {
        if (out) *out = nullptr;
        std::string n;
        // An unreadable name is answered like a missing database.
        if (!readName(name, kMaxPalmNameLength, n)) return qv::kPalmDbNotFound;
        palm::sync::DbInfo info;
        if (palm::sync::findDatabase(n, 0, info) != 0) return qv::kPalmDbNotFound;
        // The first table row with the database's type is chosen.
        const QVDP_Format *row = QVGetFormatFromHHType(info.type, table);
        if (out) *out = row;
        return row ? qv::kOk : qv::kFormatNotRecognized;
    });
}
