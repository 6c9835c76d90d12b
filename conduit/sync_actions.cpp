#include "sync_actions.h"

#include "QVDPCommon.h"
#include "backups.h"
#include "conduit_log.h"
#include "error_record.h"
#include "guid.h"
#include "handheld_lists.h"
#include "handheld_transfer.h"
#include "keep_beside.h"
#include "keep_formatting.h"
#include "format_ids.h"
#include "status_codes.h"
#include "sync_new_files.h"
#include "sync_pairs.h"
#include "writeback_format.h"

#include <cerrno>
#include <filesystem>
#include <functional>

namespace conduit {

namespace {

namespace fs = std::filesystem;

qvplugin::PluginExports &plugin(ConduitContext &context) { return context.plugin->entry; }

void updateHandheld(ConduitContext &context, DesktopEntry *entry, HandheldItem *item, QVDP_Error &error) {
    if (!entry || !item) {
        qv::setConduitError(&error, qv::kBadParameters);
        return;
    }
    copyToHandheld(context, *entry, error);
    if (failed(error)) return;
    markSynchronized(context, *entry);
    const qv::SyncFileRecord &r = entry->record;
    qv::HandheldFileRecord &h = item->record;
    h.recordId = r.recordId;
    h.stamp = r.handheldStamp;
    h.name = r.handheldName;
    h.palmCategory = uint8_t(r.palmCategory);
    h.syncMode = uint8_t(r.syncMode);
    item->dirty = true;
}

bool fromAnotherDocument(const QVDP_Error &error) {
    return error.kind == QVDP_KIND_CONVERSION && error.code == qv::kNotFromThisDocument;
}

std::string fileNameOf(const std::string &path) { return fs::path(path).filename().string(); }

// Why a handheld file goes beside the desktop file of a format nothing writes.
std::string cannotWriteReason(ConduitContext &context, int32_t format) {
    const QVDP_Format *row = nullptr;
    const bool named = plugin(context).QVDP_GetFormat(format, &row) == 0 && row && row->name;
    return "no " + (named ? std::string(row->name) : "format " + std::to_string(format)) + " file can be written";
}

// Why a handheld file that is another document goes beside the desktop file.
std::string anotherDocumentReason(const QVDP_Error &error, const std::string &desktopFile) {
    const std::string why = qv::reasonFor(error, desktopFile);
    return "it is not a version of " + fileNameOf(desktopFile) + (why.empty() ? "" : ": " + why);
}

// The desktop file is made ready for the conversion (a copy the plug-in
// works on) except for a Docs file that is to be converted whole: in a
// conflict (both versions are kept as they are) or when the user does not
// keep the desktop document's formatting.
bool prepareDesktopCopy(const ConduitContext &context, const qv::SyncFileRecord &r, const DesktopEntry *preserved) {
    if (r.handheldFormat != uint32_t(qv::kFormatDocs)) return true;
    return !preserved && qvplugin::keepsDesktopFormatting(context.userFolder);
}

// "Letter.docx: the desktop document's formatting was not kept (why); the
// handheld's version was converted whole".
// The reason is cut to keep it one line of the log.
std::string wholeConversionLine(const std::string &desktopFile, const std::string &why) {
    const std::string before = fileNameOf(desktopFile) + ": the desktop document's formatting was not kept (",
                      after = "); the handheld's version was converted whole";
    const size_t room = kMaxLogLine > before.size() + after.size() + 3 ? kMaxLogLine - before.size() - after.size() : 3;
    std::string reason = why;
    if (reason.size() > room) {
        reason.resize(room - 3);
        // No half of a UTF-8 character is left at the cut.
        while (!reason.empty() && (uint8_t(reason.back()) & 0xC0) == 0x80) reason.pop_back();
        if (!reason.empty() && uint8_t(reason.back()) >= 0xC0) reason.pop_back();
        reason += "...";
    }
    return before + reason + after;
}

// The handheld's version over the entry's desktop file (backed up first
// unless a conflict has preserved it already, in `preserved`, noted with
// the entry). A handheld file that is another document than the desktop
// file replaces nothing: `anotherDocument` then says why, the error record
// left clear.
void replaceDesktopFile(ConduitContext &context, DesktopEntry &entry, const HandheldItem &item, QVDP_Error &error,
                        bool backup, const DesktopEntry *preserved, std::string &anotherDocument) {
    qv::SyncFileRecord &r = entry.record;
    const std::string target = desktopFileBehind(r.desktopPath);
    const std::string temp = desktopTemporaryPath(target);
    if (temp.empty()) {
        qv::setConduitError(&error, qv::kBadParameters);
        return;
    }
    if (QVPCFileExists(temp.c_str()) && !QVPCDeleteFile(&error, temp.c_str())) return;
    if (prepareDesktopCopy(context, r, preserved))
        plugin(context).QVDP_PrepareDestPCFile(&error, target.c_str(), temp.c_str(), int32_t(r.desktopFormat),
                                               int32_t(r.handheldFormat));
    if (!failed(error))
        copyFromHandheld(context, item, temp, int32_t(r.desktopFormat), int32_t(r.handheldFormat), error,
                         r.desktopPath);
    // A conversion that went well may carry a note: why the handheld's
    // document was converted whole instead of merged.
    const std::string note = failed(error) ? std::string() : std::string(error.text);
    if (!note.empty()) {
        if (context.log) context.log->logNotice(kConduitMessageLevel, wholeConversionLine(r.desktopPath, note));
        qv::clearError(&error);
    }
    if (fromAnotherDocument(error)) {
        anotherDocument = anotherDocumentReason(error, r.desktopPath);
        qv::clearError(&error);
        return;
    }
    if (!failed(error) && backup) backupDesktopFile(context, target, error);
    if (!failed(error)) QVPCReplaceTmpFile(&error, temp.c_str(), target.c_str());
    if (failed(error)) {
        deleteDesktopFile(temp);
        return;
    }
    takeHandheldVersion(entry, item);
    markSynchronized(context, entry, preserved);
}

// The handheld's version to the desktop: over the entry's desktop file, or
// as a new file beside it when the entry's format cannot be written or the
// handheld's file is another document. A conflict passes `preserved` (see
// replaceDesktopFile) and `beforeKeptBeside`, run before a file is kept
// beside: the desktop version then stays where it is.
void updateDesktop(ConduitContext &context, DesktopEntry *entry, HandheldItem *item, QVDP_Error &error,
                   bool backup = true, const DesktopEntry *preserved = nullptr,
                   const std::function<void()> &beforeKeptBeside = {}) {
    if (!entry || !item) {
        qv::setConduitError(&error, qv::kBadParameters);
        return;
    }
    const qv::SyncFileRecord &r = entry->record;
    const WriteBackFormat format = writeBackFormat(int32_t(r.desktopFormat), int32_t(r.handheldFormat));
    std::string because;
    if (format.besideOriginal) {
        because = cannotWriteReason(context, int32_t(r.desktopFormat));
    } else {
        replaceDesktopFile(context, *entry, *item, error, backup, preserved, because);
        if (because.empty()) return;
    }
    if (beforeKeptBeside) beforeKeptBeside();
    keepBeside(context, *entry, *item, format.desktopFormat, because, error, preserved);
}

// Both sides changed. The handheld version stays with the entry and its
// handheld file and takes the entry's desktop path (or a new file beside
// it, see updateDesktop); the desktop version becomes a new entry with a
// numbered desktop name (or its own, when the handheld version went
// beside it) and a new handheld file under a free name. Each handheld
// record keeps pairing with the desktop entry of its own version, so a run
// cut short between writing the handheld lists and the desktop list parts
// no version from its entry.
void keepBoth(ConduitContext &context, SyncPair &pair, QVDP_Error &error) {
    DesktopEntry *entry = pair.entry;
    HandheldItem *item = pair.item;
    if (!entry || !item) {
        qv::setConduitError(&error, qv::kBadParameters);
        return;
    }
    const qv::SyncFileRecord &r = entry->record;
    const std::string listed = r.desktopPath;
    HandheldList &list = *item->list;
    const bool besideByFormat =
        writeBackFormat(int32_t(r.desktopFormat), int32_t(r.handheldFormat)).besideOriginal;

    // The desktop version is copied to its numbered path, not moved: the
    // entry's path keeps a file until the handheld version replaces it.
    char numbered[QVDP_MAX_PATH] = {};
    if (!besideByFormat && !GenerateUniquePCFileName(listed.c_str(), numbered)) {
        qv::setConduitError(&error, qv::kPcFileExists);
        return;
    }
    char freeName[QVDP_MAX_PATH] = {};
    const bool named = list.card ? GenerateUniqueCardName(&error, list.card->volume, list.cardFolder.c_str(),
                                                          item->record.name.c_str(), freeName)
                                 : GenerateUniquePalmName(&error, item->record.name.c_str(), freeName);
    if (!named) {
        if (!failed(error)) qv::setConduitError(&error, qv::kPalmDatabaseExists);
        return;
    }
    std::error_code ec;
    if (!besideByFormat && (!fs::copy_file(listed, numbered, fs::copy_options::none, ec) || ec)) {
        // A copy cut short (a full disk) leaves nothing behind; a name taken
        // meanwhile is someone else's file.
        const bool taken = ec == std::errc::file_exists;
        qv::setFileError(&error, qv::kGeneralFileError, taken ? std::string(numbered) : listed,
                         uint32_t(ec ? ec.value() : EEXIST));
        if (!taken) deleteDesktopFile(numbered);
        return;
    }
    auto copy = std::make_unique<DesktopEntry>(*entry);
    qv::SyncFileRecord &c = copy->record;
    c.recordId = platform::createGuid();
    c.desktopPath = besideByFormat ? listed : std::string(numbered);
    c.handheldName = freeName;
    c.syncedFileTime = 0;
    copy->handheldPath = handheldPathOf(c);
    copy->processed = true;
    // The numbered copy goes again when the desktop version keeps its file.
    const auto dropNumberedCopy = [&] {
        if (c.desktopPath == listed) return;
        QVDP_Error ignored{};
        QVPCDeleteFile(&ignored, c.desktopPath.c_str());
        c.desktopPath = listed;
    };

    // The handheld version replaces the entry's desktop file ...
    updateDesktop(context, entry, item, error, false, copy.get(), dropNumberedCopy);
    if (failed(error)) {
        dropNumberedCopy();
        return;
    }
    // ... and the desktop version becomes a new handheld file. If that
    // fails, its entry stays and the file is made at the next HotSync.
    qv::HandheldFileRecord h = item->record;
    h.recordId = c.recordId;
    h.name = c.handheldName;
    h.stamp = c.handheldStamp;
    auto newItem = std::make_unique<HandheldItem>();
    newItem->list = &list;
    newItem->record = h;
    newItem->raw.assign(list.header.recordSize, 0);
    newItem->dirty = newItem->processed = true;
    QVDP_Error copyError{};
    copyToHandheld(context, *copy, copyError);
    if (failed(copyError)) {
        c.status = statusForError(copyError);
        reportPairError(copyError, {newItem->record.name.c_str(), c.desktopPath.c_str()});
    } else {
        markSynchronized(context, *copy);
        list.items.push_back(std::move(newItem));
    }
    context.desktop.entries.push_back(std::move(copy));
}

}  // namespace

void performAction(ConduitContext &context, SyncPair &pair, QVDP_Error &error) {
    switch (pair.action) {
    case SyncAction::UpdateHandheld: updateHandheld(context, pair.entry, pair.item, error); break;
    case SyncAction::UpdateDesktop: updateDesktop(context, pair.entry, pair.item, error); break;
    case SyncAction::KeepBoth: keepBoth(context, pair, error); break;
    case SyncAction::CreateDesktop: createDesktop(context, pair, error); break;
    case SyncAction::CreateHandheld: createHandheld(context, pair, error); break;
    case SyncAction::None: break;
    }
}

}  // namespace conduit
