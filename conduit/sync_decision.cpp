#include "sync_decision.h"

#include "status_codes.h"

namespace conduit {

namespace {

constexpr SyncDecision act(SyncAction action) { return {action, PairChange::None, false}; }
constexpr SyncDecision nothing() { return act(SyncAction::None); }

// The outcome when a file was changed on one side or both.
SyncAction settleChanges(const PairFacts &f) {
    if (f.changedOnDesktop) {
        if (!f.changedOnHandheld)
            return f.mode == SyncMode::HandheldOverwrites ? SyncAction::UpdateDesktop : SyncAction::UpdateHandheld;
        switch (f.mode) {
        case SyncMode::Synchronize: return SyncAction::KeepBoth;
        case SyncMode::DesktopOverwrites: return SyncAction::UpdateHandheld;
        case SyncMode::HandheldOverwrites: return SyncAction::UpdateDesktop;
        }
    }
    if (!f.changedOnHandheld) return SyncAction::None;
    return f.mode == SyncMode::DesktopOverwrites ? SyncAction::UpdateHandheld : SyncAction::UpdateDesktop;
}

}  // namespace

SyncDecision decideSync(const PairFacts &f) {
    if (f.hasEntry) {
        if (f.entryStatus == qv::kMissingDesktopFile)
            return act(f.mode == SyncMode::HandheldOverwrites && f.hasItem && f.itemSyncsBothWays
                           ? SyncAction::UpdateDesktop
                           : SyncAction::None);
        if (f.entryStatus == qv::kCardNotFound || f.entryStatus == qv::kNoCardInSlot) return nothing();
        if (f.entryCopyOnlyAndDone) return nothing();
        if (!f.hasItem) {
            if (f.mode != SyncMode::Synchronize || !f.everTransferred) return act(SyncAction::CreateHandheld);
            return {SyncAction::None, PairChange::MarkMissingOnHandheld, false};
        }
    }
    if (!f.hasItem) return nothing();
    if (f.handheldFile == HandheldFile::Unknown) return {SyncAction::None, PairChange::None, true};
    if (f.handheldFile == HandheldFile::Gone) {
        // A file gone from the handheld comes back when the desktop
        // overwrites, and when the desktop has a newer version: an edit
        // outweighs a file that vanished (as after an update cut short).
        if (f.hasEntry && (f.mode == SyncMode::DesktopOverwrites ||
                           (f.mode == SyncMode::Synchronize && f.changedOnDesktop)))
            return act(SyncAction::UpdateHandheld);
        return {SyncAction::None, PairChange::ForgetGoneItem, false};
    }
    if (!f.hasEntry) return act(f.itemSyncsBothWays ? SyncAction::CreateDesktop : SyncAction::None);
    if (f.itemWantsNoAction) return nothing();
    return act(settleChanges(f));
}

}  // namespace conduit
