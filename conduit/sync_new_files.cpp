/*
 * Creates the side a pair lacks: either a desktop file imported from a handheld item, or a
 * handheld file copied from a desktop entry. It also relinks an entry to a handheld file of its
 * name when the entry has no item. Each new record is paired by sharing a record id, a fresh GUID
 * for a new desktop entry, and the handheld item is marked dirty so the list write carries the
 * link. Failures are recorded in the caller's QVDP_Error and leave the pair without its other
 * side. An item whose format is unsupported, or whose file turns out to be gone, is marked
 * deleted.
 */
#include "sync_new_files.h"

#include "QVDPCommon.h"
#include "derived_names.h"
#include "desktop_names.h"
#include "error_record.h"
#include "guid.h"
#include "handheld_lists.h"
#include "handheld_transfer.h"
#include "palm_errors.h"
#include "status_codes.h"
#include "sync_pairs.h"
#include "times.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace conduit {

namespace {

constexpr int kMaxImportNumber = 99999;

qvplugin::PluginExports &plugin(ConduitContext &context) { return context.plugin->entry; }

// A desktop file name made of a handheld name: no folder separators, not
// "." or "..".
std::string desktopNameOf(const std::string &handheldName) {
    // Example: 'a/b.pdb' becomes 'a_b.pdb', and an empty, '.' or '..' name becomes '_', so the
    // result never names the sync folder or its parent.
    if (handheldName.empty() || handheldName == "." || handheldName == "..") return std::string(1, '_');
    std::string name(handheldName);
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// A free desktop path in the sync folder for a new handheld file: its base
// name with the extension, else the base with "_0", "_1" ... up to "_99999".
bool importTarget(const ConduitContext &context, const HandheldItem &item, const QVDP_Format *format,
                  std::string &target, QVDP_Error &error) {
    std::string folder(context.plugin->settings.syncDir);
    if (!folder.empty() && !folder.ends_with('/')) folder += '/';
    const std::string name = desktopNameOf(item.record.name);
    const std::size_t dot = name.rfind('.');
    // A leading dot is not taken as an extension: '.notes' keeps its whole name as the base, while
    // 'Memo.txt' gives the base 'Memo'. The extension actually used comes from desktopExtension,
    // not from this split.
    std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = desktopExtension(format, item.record.name);
    // Six characters are kept free for the longest suffix, '_99999'. When folder plus extension
    // plus six reach kMaxPathLength, std::min holds room at zero instead of letting it wrap, and
    // the import is refused.
    const std::size_t room = kMaxPathLength - std::min(kMaxPathLength, folder.size() + ext.size() + 6);
    if (room == 0) {
        qv::setConduitError(&error, qv::kBadParameters);
        return false;
    }
    qv::shortenUtf8(base, room);
    target = folder + base + ext;
    // Example: with base 'Memo' and extension E, 'Memo'+E is tried first, then 'Memo_0'+E,
    // 'Memo_1'+E and so on, and the first name not taken is used.
    if (!desktopPathTaken(context, target)) return true;
    for (int n = 0; n <= kMaxImportNumber; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "_%d", n);
        target = folder + base + number + ext;
        if (!desktopPathTaken(context, target)) return true;
    }
    // When all 100001 numbered names are taken, the failure is reported as a system EEXIST error.
    qv::setSystemError(&error, qv::kGeneralWindowsError, EEXIST);
    return false;
}

// Only a not-found answer from the RAM database or from the card file system counts as the
// handheld file being gone.
bool handheldFileMissing(const QVDP_Error &error) {
    return error.kind == QVDP_KIND_SYNC &&
           ((error.code == qv::kPalmDbIoError && error.syncError == palm::kSyncErrNotFound) ||
            (error.code == qv::kCardIoError && error.syncError == palm::kVfsErrFileNotFound));
}

void lookUpFormats(ConduitContext &context, const HandheldList &list, const std::string &source,
                   int32_t &desktopFormat, int32_t &handheldFormat) {
    // Both formats start at -1, so a lookup that sets nothing reads as unsupported.
    desktopFormat = handheldFormat = -1;
    if (list.card)
        plugin(context).QVDP_GetDesktopFormatFromCardFile(list.card->volume, source.c_str(), &desktopFormat,
                                                     &handheldFormat);
    else
        plugin(context).QVDP_GetDesktopFormatFromPalmDB(source.c_str(), &desktopFormat, &handheldFormat);
}

bool unsupported(int32_t desktopFormat, int32_t handheldFormat) {
    // Either both -1 (nothing found) or both 0 means the file is treated as unsupported.
    return (desktopFormat == -1 && handheldFormat == -1) || (desktopFormat == 0 && handheldFormat == 0);
}

bool listNames(const HandheldList &list, const std::string &name) {
    return std::any_of(list.items.begin(), list.items.end(), [&](const auto &item) {
        return sameHandheldName(list, item->record.name, name);
    });
}

// The entry's handheld name is taken. By a listed document: conduit error
// 11. By a file no list knows (left by a run that was cut short, or put
// there by someone else): that file stays, and the entry takes a free name.
bool takeFreeName(DesktopEntry &entry, const HandheldList &list, QVDP_Error &error) {
    qv::SyncFileRecord &r = entry.record;
    // A name held by a listed item is never renamed around, since that file belongs to another
    // document.
    if (listNames(list, r.handheldName)) {
        qv::setConduitError(&error, qv::kPalmDatabaseExists);
        return false;
    }
    char name[QVDP_MAX_PATH] = {};
    const bool named = entry.card ? GenerateUniqueCardName(&error, entry.card->volume, r.cardFolder.c_str(),
                                                           r.handheldName.c_str(), name)
                                  : GenerateUniquePalmName(&error, r.handheldName.c_str(), name);
    // A failed name generator that left no error still fails the pair, with the error for an
    // existing database.
    if (!named) {
        if (!failed(error)) qv::setConduitError(&error, qv::kPalmDatabaseExists);
        return false;
    }
    // The new name goes into the record and the handheld path is rebuilt from it, so the copy and
    // the later write-back both use the free name.
    r.handheldName = name;
    entry.handheldPath = handheldPathOf(r);
    return true;
}

}  // namespace

void createDesktop(ConduitContext &context, SyncPair &pair, QVDP_Error &error) {
    HandheldItem *item = pair.item;
    // Requires an item without an entry; anything else is a bad parameter.
    if (!item || pair.entry) {
        qv::setConduitError(&error, qv::kBadParameters);
        return;
    }
    const HandheldList &list = *item->list;
    const std::string source = itemPath(*item);
    int32_t desktopFormat = -1, handheldFormat = -1;
    lookUpFormats(context, list, source, desktopFormat, handheldFormat);
    // The record leaves the list for good when its format is not supported,
    // so a database lookup that found nothing is made once more: a lookup
    // that failed on the way must not part the file from its list.
    if (!list.card && unsupported(desktopFormat, handheldFormat))
        lookUpFormats(context, list, source, desktopFormat, handheldFormat);
    // A failed GetFormat leaves no format, so the category becomes -1 and importTarget gets a null
    // format.
    const QVDP_Format *format = nullptr;
    if (plugin(context).QVDP_GetFormat(desktopFormat, &format) != 0) format = nullptr;
    const int32_t category = format ? format->category : -1;
    if (unsupported(desktopFormat, handheldFormat)) {
        qv::setConduitError(&error, qv::kFormatNotSupported);
        item->record.deleted = 1;
        item->dirty = true;
        return;
    }
    std::string target;
    if (!importTarget(context, *item, format, target, error)) return;
    // A file already on disk at the chosen target stops the import rather than being overwritten.
    if (QVPCFileExists(target.c_str())) {
        qv::setConduitError(&error, qv::kPcFileExists);
        return;
    }
    copyFromHandheld(context, *item, target, desktopFormat, handheldFormat, error);
    // Only a handheld file found missing deletes the item. Any other copy failure keeps it, so a
    // later run can try the import again.
    if (failed(error)) {
        if (handheldFileMissing(error)) {
            item->record.deleted = 1;
            item->dirty = true;
        }
        return;
    }
    auto entry = std::make_unique<DesktopEntry>();
    qv::SyncFileRecord &r = entry->record;
    const qv::HandheldFileRecord &h = item->record;
    r.recordId = platform::createGuid();
    r.dateAdded = platform::oleDateNow();
    r.desktopPath = target;
    r.handheldName = h.name;
    // For a RAM item, the folder part of its handheld path is stored as the card folder.
    if (list.card) {
        r.cardFolder = list.cardFolder;
    } else {
        char folder[QVDP_MAX_PATH] = {};
        QVPALMGetOnlyFilePath(folder, source.c_str());
        r.cardFolder = folder;
    }
    int32_t pluginId = 0;
    plugin(context).QVDP_GetPluginID(&pluginId);
    // Signed values are stored unsigned, so a missing format's category of -1 is stored with all
    // bits set.
    r.pluginId = uint32_t(pluginId);
    r.desktopCategory = uint32_t(category);
    r.desktopFormat = uint32_t(desktopFormat);
    r.handheldFormat = uint32_t(handheldFormat);
    r.palmCategory = h.palmCategory;
    r.handheldStamp = h.stamp;
    r.syncMode = h.syncMode;
    r.handheldFlags = h.flags;
    r.creationMark = qv::kCreatedByConduit;
    takeLocationOf(*entry, list);
    entry->handheldPath = source;
    markSynchronized(context, *entry);
    // The item takes the new id and is marked dirty, so writing the list back records the link.
    item->record.recordId = r.recordId;
    item->dirty = true;
    // The pointer is taken before ownership moves into the vector; because the vector holds
    // unique_ptrs, the entry keeps its address as the vector grows.
    pair.entry = entry.get();
    context.desktop.entries.push_back(std::move(entry));
}

void createHandheld(ConduitContext &context, SyncPair &pair, QVDP_Error &error) {
    DesktopEntry *entry = pair.entry;
    // Card entries need a card folder starting with '/'. RAM entries pass this check, and an
    // absent entry passes it here only to fail the next test.
    const bool cardFolderUsable =
        !entry || !entry->card || (!entry->record.cardFolder.empty() && entry->record.cardFolder.front() == '/');
    if (!entry || pair.item || !usableHandheldName(*entry) || !cardFolderUsable) {
        qv::setConduitError(&error, qv::kBadParameters);
        return;
    }
    const qv::SyncFileRecord &r = entry->record;
    // The list the new item goes into; a list that could not be read takes
    // no new item, so no file is made that it would not know.
    HandheldList *list = context.handheld.ramList();
    // folderListFor yields a reference, so the null check below can only catch a missing RAM list.
    if (entry->card) list = &folderListFor(context, *entry->card, r.cardFolder);
    if (!list) {
        qv::setConduitError(&error, qv::kBadParameters);
        return;
    }
    if (!list->readable) {
        cardError(error, list->readError);
        return;
    }
    const uint16_t volume = entry->card ? entry->card->volume : uint16_t(QVDP_RAM_VOLUME);
    // An existing handheld file makes the entry take a free name first, which fails when a listed
    // document holds the name.
    const int32_t exists = QVHHFileExists(&error, volume, entry->handheldPath.c_str());
    if (failed(error)) return;
    if (exists && !takeFreeName(*entry, *list, error)) return;
    // The item is appended only after the copy succeeds, so a failed copy leaves no item in the
    // list. The new item starts with stamp 0.
    copyToHandheld(context, *entry, error);
    if (failed(error)) return;
    markSynchronized(context, *entry);
    qv::HandheldFileRecord h;
    h.recordId = r.recordId;
    h.stamp = 0;
    h.deleted = 0;
    h.flags = 0;
    h.name = r.handheldName;
    h.palmCategory = uint8_t(r.palmCategory);
    h.syncMode = uint8_t(r.syncMode);
    pair.item = &appendItem(*list, h);
}

// Relinks only entries that were transferred before (nonzero syncedFileTime), are not removed,
// have a resolved location and a usable name, and whose handheld file exists.
HandheldItem *relinkItem(ConduitContext &context, DesktopEntry &entry) {
    const qv::SyncFileRecord &r = entry.record;
    const bool located = r.locationKind == qv::kLocationRam ? true : entry.card != nullptr;
    if (r.syncedFileTime == 0 || r.removed || !located || !usableHandheldName(entry)) return nullptr;
    // The existence probe uses its own error record, so a failed probe only means no relink and
    // leaves the caller's error untouched.
    QVDP_Error probe{};
    const uint16_t volume = entry.card ? entry.card->volume : uint16_t(QVDP_RAM_VOLUME);
    if (!QVHHFileExists(&probe, volume, entry.handheldPath.c_str()) || failed(probe)) return nullptr;
    HandheldList *list = entry.card ? &folderListFor(context, *entry.card, r.cardFolder) : context.handheld.ramList();
    if (!list || !list->readable) return nullptr;
    // Any same-named item that is linked, deleted or already processed stops the relink. Among
    // same-named unlinked items, the last one is taken.
    HandheldItem *unlinked = nullptr;
    for (const auto &item : list->items) {
        if (!sameHandheldName(*list, item->record.name, r.handheldName)) continue;
        // The file belongs to another document.
        if (!qv::isZeroGuid(item->record.recordId) || item->record.deleted || item->processed) return nullptr;
        unlinked = item.get();
    }
    if (unlinked) {
        unlinked->record.recordId = r.recordId;
        unlinked->dirty = true;
        return unlinked;
    }
    // With no item of that name, one is made from the entry's record, and it keeps the entry's
    // handheld stamp and flags, unlike a new item made by createHandheld.
    qv::HandheldFileRecord h;
    h.recordId = r.recordId;
    h.stamp = r.handheldStamp;
    h.name = r.handheldName;
    h.palmCategory = uint8_t(r.palmCategory);
    h.syncMode = uint8_t(r.syncMode);
    h.flags = r.handheldFlags;
    return &appendItem(*list, h);
}

}  // namespace conduit
