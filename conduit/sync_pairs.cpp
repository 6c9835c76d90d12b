/*
 * Matches desktop entries with handheld items and turns each pair into facts for the sync
 * decision. matchPair refreshes an entry from its desktop file, takes location and names from its
 * paired item, then finds the card that location names among the context's cards. gatherFacts
 * reads a pair without asking the handheld, askHandheldFile adds the handheld file's presence with
 * one query, and applyChange writes the decided change back. findItemFor skips processed items, so
 * each item pairs with one entry; findEntryFor does not. statusForError turns an error record into
 * a file status.
 */
#include "sync_pairs.h"

#include "QVDPCommon.h"
#include "error_record.h"
#include "handheld_lists.h"
#include "palm_errors.h"
#include "status_codes.h"
#include "times.h"

namespace conduit {

namespace {

// A slot location of 32 or more never matches a card, so its entry gets kNoCardInSlot.
constexpr uint32_t kMaxSlot = 32;

// Copy-only entries keep their status unless the desktop file is missing. A transferred entry
// counts as changed when the file was written after the transfer: synced at 1000 and written at
// 1001 is changed, written at 1000 is not.
void matchEntry(DesktopEntry &entry) {
    qv::SyncFileRecord &r = entry.record;
    if (r.syncMode != qv::kSyncCopyOnly) r.status = qv::kNeedSync;
    entry.handheldPath = handheldPathOf(r);
    entry.changedOnDesktop = false;
    if (r.syncedFileTime == 0) {
        if (!QVPCFileExists(r.desktopPath.c_str()))
            r.status = qv::kMissingDesktopFile;
        else
            // Never transferred: the handheld cannot hold this version yet
            // (the record was pointed at a new file, or a run was cut short).
            entry.changedOnDesktop = true;
        return;
    }
    const auto written = platform::lastWriteFileTime(r.desktopPath);
    if (!written) {
        r.status = qv::kMissingDesktopFile;
        return;
    }
    if (*written > r.syncedFileTime) entry.changedOnDesktop = true;
    // A copy-only entry keeps kSynchronized; any other status becomes kNeedSync.
    if (r.status != qv::kSynchronized) r.status = qv::kNeedSync;
}

// The entry lives where the item's list is.
void takeItemLocation(DesktopEntry &entry, const HandheldItem &item) {
    qv::SyncFileRecord &r = entry.record;
    // The item must belong to a list.
    const HandheldList &list = *item.list;
    if (list.card) {
        r.locationKind = qv::kLocationCard;
        r.locationId = list.card->identity;
        r.cardFolder = list.cardFolder;
    } else {
        r.locationKind = qv::kLocationRam;
        r.locationId = {};
    }
    r.handheldName = item.record.name;
    // Recomputed because the location and name just changed.
    entry.handheldPath = handheldPathOf(r);
    r.syncMode = item.record.syncMode;
    r.handheldFlags = item.record.flags;
}

void resolveCard(ConduitContext &context, DesktopEntry &entry) {
    qv::SyncFileRecord &r = entry.record;
    // Cleared first, so a pointer from an earlier resolution never survives a failed lookup.
    entry.card = nullptr;
    if (r.locationKind == qv::kLocationRam) return;
    if (r.locationKind == qv::kLocationSlot) {
        const uint32_t slot = qv::slotOfLocationId(r.locationId);
        for (CardEntry &card : context.cards)
            if (slot < kMaxSlot && card.isCard() && card.position == int32_t(slot)) entry.card = &card;
        if (!entry.card) r.status = qv::kNoCardInSlot;
        return;
    }
    if (r.locationKind == qv::kLocationCard) {
        for (CardEntry &card : context.cards) {
            if (card.isCard() && card.identity == r.locationId) {
                entry.card = &card;
                break;
            }
        }
    }
    // A location this conduit does not know is a card it cannot find.
    if (!entry.card) r.status = qv::kCardNotFound;
}

bool handheldChanged(const DesktopEntry &entry, const HandheldItem &item) {
    return qv::handheldFileChanged(entry.record, item.record);
}

}  // namespace

std::string handheldPathOf(const qv::SyncFileRecord &record) {
    if (record.locationKind == qv::kLocationRam) return record.handheldName;
    return joinCardPath(record.cardFolder, record.handheldName);
}

HandheldItem *findItemFor(const ConduitContext &context, const qv::Guid &id) {
    // A zero id matches nothing, so an item cleared by unlinkItem pairs with no entry.
    if (qv::isZeroGuid(id)) return nullptr;
    for (const auto &list : context.handheld.lists) {
        if (!list->readable) continue;
        for (const auto &item : list->items)
            if (!item->processed && qv::sameDocument(item->record.recordId, id)) return item.get();
    }
    return nullptr;
}

DesktopEntry *findEntryFor(const ConduitContext &context, const qv::Guid &id) {
    if (qv::isZeroGuid(id)) return nullptr;
    for (const auto &entry : context.desktop.entries)
        if (qv::sameDocument(entry->record.recordId, id)) return entry.get();
    return nullptr;
}

void matchPair(ConduitContext &context, SyncPair &pair) {
    DesktopEntry *entry = pair.entry;
    // A pair with only an item is left as it is.
    if (!entry) return;
    matchEntry(*entry);
    if (pair.item) takeItemLocation(*entry, *pair.item);
    // Runs after the location is taken from the item, so the card follows it; a missing card
    // overrides the status matchEntry set.
    resolveCard(context, *entry);
    // Only the category is new here; the other three fields already came from takeItemLocation.
    if (pair.item) {
        const qv::HandheldFileRecord &h = pair.item->record;
        entry->record.syncMode = h.syncMode;
        entry->record.handheldFlags = h.flags;
        entry->record.handheldName = h.name;
        entry->record.palmCategory = h.palmCategory;
    }
}

PairFacts gatherFacts(const SyncPair &pair) {
    PairFacts facts;
    facts.mode = pair.mode;
    if (const DesktopEntry *entry = pair.entry) {
        const qv::SyncFileRecord &r = entry->record;
        facts.hasEntry = true;
        facts.entryStatus = r.status;
        facts.entryCopyOnlyAndDone = qv::copyOnlyAndDone(r);
        facts.everTransferred = r.syncedFileTime != 0;
        facts.changedOnDesktop = entry->changedOnDesktop;
    }
    if (const HandheldItem *item = pair.item) {
        facts.hasItem = true;
        facts.itemSyncsBothWays = item->record.syncMode == qv::kSyncBothWays;
        facts.itemWantsNoAction = (item->record.flags & qv::kHandheldFlagNoAction) != 0;
        // Left at its default unless both sides exist.
        if (pair.entry) facts.changedOnHandheld = handheldChanged(*pair.entry, *item);
    }
    return facts;
}

bool askHandheldFile(const HandheldItem &item, PairFacts &facts, QVDP_Error &error) {
    const std::string path = itemPath(item);
    const int32_t exists = QVHHFileExists(&error, volumeOf(*item.list), path.c_str());
    // On failure the facts keep their previous handheldFile value.
    if (error.code != 0) return false;
    facts.handheldFile = exists ? HandheldFile::Present : HandheldFile::Gone;
    return true;
}

void applyChange(SyncPair &pair, PairChange change) {
    switch (change) {
    case PairChange::None: break;
    // Needs an entry; ForgetGoneItem needs an item.
    case PairChange::MarkMissingOnHandheld: pair.entry->record.status = qv::kMissingPalmDatabase; break;
    case PairChange::ForgetGoneItem:
        // The item stays in its list, marked deleted and dirty, so the deletion is written back.
        pair.item->record.deleted = 1;
        pair.item->dirty = true;
        if (pair.entry) pair.entry->dropped = true;
        break;
    }
}

int32_t statusForError(const QVDP_Error &error) {
    switch (error.kind) {
    case QVDP_KIND_FILE: return qv::kFileErrorStatus;
    case QVDP_KIND_SYSTEM: return qv::kSystemErrorStatus;
    case QVDP_KIND_CONVERSION: return qv::kConversionErrorStatus;
    case QVDP_KIND_SYNC:
        // A full volume and a directory with no room both become kNoFreeMemory.
        if (error.syncError == palm::kExpErrCardReadOnly) return qv::kCardReadOnly;
        if (error.syncError == palm::kVfsErrVolumeFull || error.syncError == palm::kVfsErrNoRoomForEntry)
            return qv::kNoFreeMemory;
        return qv::kSyncManagerError;
    default:
        // Errors of any other kind are judged by code alone.
        switch (error.code) {
        case qv::kPalmDatabaseExists: return qv::kFileAlreadyExists;
        case qv::kNotEnoughPalmMemory: return qv::kNoFreeMemory;
        case qv::kCardNotPresent: return qv::kCardNotFound;
        default: return qv::kConduitError;
        }
    }
}

void unlinkItem(HandheldItem &item) {
    // A zero id leaves the item out of findItemFor and findEntryFor; dirty makes the change get
    // written.
    item.record.recordId = {};
    item.record.stamp = 0;
    item.record.syncMode = qv::kSyncCopyOnly;
    item.dirty = true;
}

}  // namespace conduit
