/*
 * Runs one synchronization: it loads the desktop list, the handheld RAM list and the folder lists
 * of mounted cards, then clears leftovers of a run that was cut short, walks the pairs, and
 * finally writes the lists back and frees them. The walks share the lists through the context. For
 * each pair, decideSync decides, the list change is applied and the action is carried out, and the
 * processed flags stop a later step from handling a pair twice. Errors are kept per pair in a
 * QVDP_Error that becomes the entry's status and a report. Only a failed load or a failed
 * desktop-list write makes the run fail.
 */
#include "sync_engine.h"

#include "QVDPCommon.h"
#include "backups.h"
#include "card_folders.h"
#include "conduit_log.h"
#include "derived_names.h"
#include "desktop_list.h"
#include "error_record.h"
#include "file_progress.h"
#include "handheld_lists.h"
#include "handheld_transfer.h"
#include "status_codes.h"
#include "sync_actions.h"
#include "sync_new_files.h"
#include "sync_pairs.h"
#include "transfer_notes.h"

#include <cstdio>

namespace conduit {

namespace {

inline constexpr const char kCannotReadDesktopListText[] = "Can not read file list on PC: ";
inline constexpr const char kCannotReadRamListText[] = "Can not read file list on palm: ";

// An error counts as held when either its code or its kind is set, so a record with only a kind
// still marks the pair as failed.
bool holdsError(const QVDP_Error &error) { return error.code != 0 || error.kind != QVDP_KIND_NONE; }

// Names only the sides the pair has; an absent side leaves its file name at the PairFiles default.
void report(const QVDP_Error &error, const SyncPair &pair) {
    PairFiles files;
    if (pair.item) files.palmFile = pair.item->record.name.c_str();
    if (pair.entry) files.pcFile = pair.entry->record.desktopPath.c_str();
    reportPairError(error, files);
}

// The pair's decision, the handheld asked only when it depends on the
// handheld file; no decision when the handheld cannot be asked (the error
// record holds why).
SyncDecision decide(const SyncPair &pair, QVDP_Error &error) {
    PairFacts facts = gatherFacts(pair);
    SyncDecision decision = decideSync(facts);
    if (!decision.needsHandheldFile) return decision;
    // When the handheld cannot be asked, the default decision is returned, with no change and no
    // action, so the pair stays as it was and recordOutcome turns the error into its status.
    if (!askHandheldFile(*pair.item, facts, error)) return {};
    // Decides again on the facts as askHandheldFile updated them.
    return decideSync(facts);
}

// Decides, makes the decision's change to the lists and acts; without an
// action a pair that needed nothing is synchronized. The desktop walk
// reports a missing desktop file.
void decideAndAct(ConduitContext &context, SyncPair &pair, QVDP_Error &error, bool reportMissingDesktopFile) {
    const SyncDecision decision = decide(pair, error);
    applyChange(pair, decision.change);
    pair.action = decision.action;
    if (pair.action != SyncAction::None) {
        performAction(context, pair, error);
        return;
    }
    // Without an action only the entry's status can change: in the desktop walk a missing desktop
    // file becomes an error, and an entry waiting for sync that needs nothing is now synchronized.
    if (!pair.entry) return;
    qv::SyncFileRecord &r = pair.entry->record;
    // The missing-file error is set only when no earlier error is held. Example: if decide failed
    // while the status was kNeedSync, the status is set to kSynchronized here, and then
    // recordOutcome replaces it with statusForError.
    if (reportMissingDesktopFile && r.status == qv::kMissingDesktopFile && !holdsError(error))
        qv::setConduitError(&error, qv::kDesktopFileMissing);
    else if (r.status == qv::kNeedSync)
        r.status = qv::kSynchronized;
}

// Progress is reported for every pair, failed or not. A held error then overrides the entry's
// status, so the next run sees the failure.
void recordOutcome(const QVDP_Error &error, const SyncPair &pair) {
    reportFileDone(pair, error);
    if (!holdsError(error)) return;
    if (pair.entry) pair.entry->record.status = statusForError(error);
    report(error, pair);
}

void desktopWalk(ConduitContext &context, SyncMode mode) {
    auto &entries = context.desktop.entries;
    // Entries an action appends are already handled.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Indexing keeps the loop valid when an action appends entries. The entries sit behind
        // unique_ptr, so this reference survives the vector growing.
        DesktopEntry &entry = *entries[i];
        if (entry.processed) continue;
        QVDP_Error error{};
        SyncPair pair{mode, SyncAction::None, &entry, findItemFor(context, entry.record.recordId)};
        matchPair(context, pair);
        // Relinking by name is tried only for entries still on the desktop, and a relinked item is
        // matched again like one found by id.
        if (!pair.item && !entry.record.removed && (pair.item = relinkItem(context, entry))) matchPair(context, pair);
        // An item deleted on the handheld is undeleted and marked for write-back when the desktop
        // overwrites and still has the file. In every other case both sides are dropped without a
        // decision.
        if (HandheldItem *item = pair.item; item && item->record.deleted) {
            if (mode == SyncMode::DesktopOverwrites && !entry.record.removed) {
                item->record.deleted = 0;
                item->dirty = true;
            } else {
                entry.dropped = entry.processed = true;
                item->processed = true;
                continue;
            }
        }
        // An entry removed on the desktop is not written back, and its item loses the link to it.
        if (entry.record.removed) {
            entry.dropped = true;
            if (pair.item) unlinkItem(*pair.item);
        } else {
            decideAndAct(context, pair, error, true);
            recordOutcome(error, pair);
        }
        // All three flags are set so that the handheld walk skips this item.
        entry.processed = true;
        if (pair.entry) pair.entry->processed = true;
        if (pair.item) pair.item->processed = true;
    }
}

// A deleted item is handled only when the handheld overwrites, and then its entry is dropped. In
// Synchronize it is left untouched and unprocessed.
void handheldWalkItem(ConduitContext &context, HandheldItem &item, SyncMode mode) {
    const qv::Guid id = item.record.recordId;
    if (item.record.deleted) {
        if (mode == SyncMode::HandheldOverwrites) {
            if (DesktopEntry *entry = findEntryFor(context, id)) entry->dropped = entry->processed = true;
            item.processed = true;
        }
        return;
    }
    QVDP_Error error{};
    SyncPair pair{mode, SyncAction::None, findEntryFor(context, id), &item};
    matchPair(context, pair);
    DesktopEntry *entry = pair.entry;
    // Outside HandheldOverwrites a desktop removal wins: the entry is dropped and the item
    // unlinked, with no decision made.
    if (mode != SyncMode::HandheldOverwrites && entry && entry->record.removed) {
        entry->dropped = true;
        unlinkItem(item);
    } else {
        // When the handheld overwrites, a removed entry is revived for a two-way item. A copy-only
        // item is instead cut loose: its record id and stamp are cleared and it is written back
        // unlinked.
        if (mode == SyncMode::HandheldOverwrites && entry && entry->record.removed) {
            if (item.record.syncMode == qv::kSyncCopyOnly) {
                entry->dropped = true;
                item.record.recordId = {};
                item.record.stamp = 0;
                item.dirty = true;
            } else {
                entry->dropped = false;
                entry->record.removed = 0;
            }
        }
        // This walk does not turn a missing desktop file into an error.
        decideAndAct(context, pair, error, false);
        recordOutcome(error, pair);
    }
    if (pair.entry) pair.entry->processed = true;
    if (pair.item) pair.item->processed = true;
    item.processed = true;
}

// Lists that could not be read are skipped, so their items are neither paired nor acted on. Items
// appended during the walk are reached by the index loop, but they are already processed.
void handheldWalk(ConduitContext &context, SyncMode mode) {
    auto &lists = context.handheld.lists;
    for (std::size_t l = 0; l < lists.size(); ++l) {
        HandheldList &list = *lists[l];
        if (!list.readable) continue;
        for (std::size_t i = 0; i < list.items.size(); ++i)
            if (!list.items[i]->processed) handheldWalkItem(context, *list.items[i], mode);
    }
}

// Fast and slow syncs run both walks, with the desktop walk first, so the handheld walk only sees
// items that no entry claimed. Each overwrite type runs only the walk of the winning side. Any
// other sync type changes nothing, yet the lists are still loaded and written.
void walk(ConduitContext &context) {
    switch (context.properties.syncType) {
    case kSyncTypeFast:
    case kSyncTypeSlow:
        desktopWalk(context, SyncMode::Synchronize);
        handheldWalk(context, SyncMode::Synchronize);
        break;
    case kSyncTypeHandheldOverwrites: handheldWalk(context, SyncMode::HandheldOverwrites); break;
    case kSyncTypeDesktopOverwrites: desktopWalk(context, SyncMode::DesktopOverwrites); break;
    default: break;
    }
}

void logText(const ConduitContext &context, const std::string &text) {
    if (context.log) context.log->logText(kConduitMessageLevel, text);
}

// A desktop list that loaded is closed again when the RAM list fails. Card folder lists are loaded
// only for mounted cards, and their outcome does not stop the load.
bool loadLists(ConduitContext &context) {
    if (!loadDesktopList(context)) {
        logText(context, std::string(kCannotReadDesktopListText) + context.desktop.path);
        return false;
    }
    if (context.desktop.repeatedRecords)
        logText(context, qv::repeatedRecordsNote(context.desktop.repeatedRecords, context.desktop.path));
    if (!loadRamList(context)) {
        logText(context, std::string(kCannotReadRamListText) + context.plugin->databaseName);
        closeDesktopList(context);
        return false;
    }
    for (CardEntry &card : context.cards)
        if (card.isCard() && card.mounted) loadCardFolders(context, card);
    return true;
}

// A handheld list that could not be written lacks its new and changed
// items: their entries are not synchronized, and carry the list's error so
// that the next HotSync tries again.
void markUnlisted(ConduitContext &context, const HandheldList &list, const QVDP_Error &error) {
    // Only dirty, undeleted items count, since those are what the failed write would have added or
    // changed. Entries that are dropped are skipped because they are not written back.
    for (const auto &item : list.items) {
        if (!item->dirty || item->record.deleted) continue;
        DesktopEntry *entry = findEntryFor(context, item->record.recordId);
        if (!entry || entry->dropped) continue;
        entry->record.status = statusForError(error);
        reportPairError(error, {item->record.name.c_str(), entry->record.desktopPath.c_str()});
    }
}

// Handheld lists first, the desktop list last: a run cut short in between
// leaves desktop records that the next run matches again.
bool writeLists(ConduitContext &context) {
    // A failed handheld write marks the affected entries but does not fail the run; only the
    // desktop list write decides the result.
    if (HandheldList *ram = context.handheld.ramList()) {
        if (const int32_t answer = writeRamList(context)) {
            QVDP_Error error{};
            qv::setSyncError(&error, qv::kPalmDbIoError, answer);
            markUnlisted(context, *ram, error);
        }
    }
    for (CardEntry &card : context.cards) {
        if (!card.isCard() || !card.mounted) continue;
        const int32_t pathsAnswer = saveCardFolders(context, card);
        for (const auto &list : context.handheld.lists) {
            if (list->card != &card || !list->needsWrite()) continue;
            // A failure to save the card's folder paths stands for every list on that card, and
            // none of those lists is then written.
            const int32_t answer = pathsAnswer ? pathsAnswer : writeFolderList(*list);
            if (answer == 0) continue;
            QVDP_Error error{};
            cardError(error, answer);
            markUnlisted(context, *list, error);
        }
    }
    // Transfer notes are forgotten only after the desktop list is written, so a failed write keeps
    // them for the next run.
    if (!writeDesktopList(context)) return false;
    forgetTransferNotes(context);
    return true;
}

// Leftovers of a run cut short while it replaced a desktop file: its
// temporary file, and the old file moved aside (put back when the desktop
// file is missing, deleted otherwise).
void removeStaleFiles(const ConduitContext &context) {
    // Runs before the walk, and skips entries removed on the desktop. Example: for desktop file F
    // the aside copy is F's '.$$$' derived path. If F exists, the aside copy is deleted; otherwise
    // it is renamed back to F.
    for (const auto &entry : context.desktop.entries) {
        if (entry->record.removed) continue;
        const std::string file = desktopFileBehind(entry->record.desktopPath);
        const std::string temp = desktopTemporaryPath(file);
        if (!temp.empty()) deleteDesktopFile(temp);
        const std::string aside = qv::derivedPath(file, ".$$$", kMaxPathLength);
        if (aside.empty() || !QVPCFileExists(aside.c_str())) continue;
        if (QVPCFileExists(file.c_str()))
            deleteDesktopFile(aside);
        else
            std::rename(aside.c_str(), file.c_str());
    }
}

void freeLists(ConduitContext &context) {
    closeDesktopList(context);
    context.handheld.lists.clear();
    context.desktop.entries.clear();
}

}  // namespace

// Returns 0 when the desktop list was written. It returns -1 when there is no plug-in, when the
// load fails, or when the desktop write fails. Past the plug-in check the lists are freed on every
// path.
int32_t synchronize(ConduitContext &context) {
    if (!context.plugin) return -1;
    if (!loadLists(context)) {
        freeLists(context);
        return -1;
    }
    removeStaleFiles(context);
    takeTransferNotes(context);
    walk(context);
    const bool written = writeLists(context);
    freeLists(context);
    return written ? 0 : -1;
}

// Old backups are removed only when a plug-in is set.
void cleanBackups(ConduitContext &context) {
    if (context.plugin) removeOldBackups(context);
}

}  // namespace conduit
