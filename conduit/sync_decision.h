// What a desktop entry and its handheld item need, decided from facts
// gathered beforehand: a pure function of those facts, so the whole rule
// reads (and is tested) as one table. The walks gather the facts, apply the
// decision's change to the lists and carry out its action.
#pragma once

#include <cstdint>

namespace conduit {

// How a walk settles a pair that changed.
enum class SyncMode {
    Synchronize,          // both sides count; a file changed on both is kept twice
    DesktopOverwrites,    // the desktop's version wins
    HandheldOverwrites,   // the handheld's version wins
};

enum class SyncAction { None, UpdateHandheld, UpdateDesktop, KeepBoth, CreateDesktop, CreateHandheld };

// Whether the item's file is still on the handheld; Unknown until the
// handheld was asked, which happens only when the decision needs it.
enum class HandheldFile { Unknown, Present, Gone };

// Everything the decision looks at. The entry fields count only with
// hasEntry, the item fields only with hasItem.
struct PairFacts {
    SyncMode mode = SyncMode::Synchronize;

    bool hasEntry = false;
    int32_t entryStatus = 0;          // the file status after matching
    bool entryCopyOnlyAndDone = false;
    bool everTransferred = false;     // the entry has a synchronized file time
    bool changedOnDesktop = false;

    bool hasItem = false;
    bool itemSyncsBothWays = false;
    bool itemWantsNoAction = false;   // the handheld's "no action" flag
    bool changedOnHandheld = false;
    HandheldFile handheldFile = HandheldFile::Unknown;
};

// What the walk changes in the lists besides the action.
enum class PairChange {
    None,
    MarkMissingOnHandheld,   // the entry's status becomes "missing on the handheld"
    ForgetGoneItem,          // the item is marked deleted and the entry dropped
};

struct SyncDecision {
    SyncAction action = SyncAction::None;
    PairChange change = PairChange::None;
    // The facts do not say yet whether the handheld file exists, and the
    // decision depends on it: ask the handheld and decide again.
    bool needsHandheldFile = false;

    bool operator==(const SyncDecision &) const = default;
};

SyncDecision decideSync(const PairFacts &facts);

}  // namespace conduit
