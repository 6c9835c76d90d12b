// The sync decision as one table: each row the facts of a pair in one sync
// mode and what the walk is to do with it. The HotSyncs of the other sync
// tests cover gathering the facts, the walks and the transfers.
#include "status_codes.h"
#include "sync_decision.h"

#include <gtest/gtest.h>

#include <string>

using namespace conduit;

namespace {

// A pair in the given mode: an entry transferred before and unchanged, its
// item on the handheld, syncing both ways, unchanged too.
struct Facts {
    PairFacts f;

    // Starts every row from the same baseline, so each row only states how its pair differs: an
    // entry with status kNeedSync that was transferred before, an item that syncs both ways, the
    // handheld file Present and no edit on either side.
    explicit Facts(SyncMode mode) {
        f.mode = mode;
        f.hasEntry = f.hasItem = true;
        f.entryStatus = qv::kNeedSync;
        f.everTransferred = true;
        f.itemSyncsBothWays = true;
        f.handheldFile = HandheldFile::Present;
    }
    // Each modifier sets its facts through the comma operator and returns *this, so rows chain
    // them, as in Facts(kSync).desktopEdit().handheldEdit().f.
    Facts &desktopEdit() { return f.changedOnDesktop = true, *this; }
    Facts &handheldEdit() { return f.changedOnHandheld = true, *this; }
    Facts &status(int32_t s) { return f.entryStatus = s, *this; }
    Facts &neverTransferred() { return f.everTransferred = false, *this; }
    Facts &copyOnlyAndDone() { return f.entryCopyOnlyAndDone = true, *this; }
    // Also clears changedOnDesktop, so a desktopEdit() earlier in the same chain does not survive
    // into a pair that has no entry.
    Facts &noEntry() { return f.hasEntry = false, f.changedOnDesktop = false, *this; }
    // Without an item there is nothing to look for on the handheld, so the file state falls back
    // to Unknown rather than the baseline's Present.
    Facts &noItem() { return f.hasItem = false, f.handheldFile = HandheldFile::Unknown, *this; }
    Facts &copyOnlyItem() { return f.itemSyncsBothWays = false, *this; }
    Facts &noActionFlag() { return f.itemWantsNoAction = true, *this; }
    // Gone means the handheld was asked and the file is no longer there, unlike notAskedYet(),
    // where it has not been looked for.
    Facts &gone() { return f.handheldFile = HandheldFile::Gone, *this; }
    // Leaves the item in place but marks its file as not yet looked for; in the "file not yet
    // looked for" row this yields kAskHandheld.
    Facts &notAskedYet() { return f.handheldFile = HandheldFile::Unknown, *this; }
};

constexpr SyncMode kSync = SyncMode::Synchronize;
constexpr SyncMode kDesktopWins = SyncMode::DesktopOverwrites;
constexpr SyncMode kHandheldWins = SyncMode::HandheldOverwrites;

// A decision with only an action: no change to the pair's record and no need to ask the handheld
// first.
SyncDecision act(SyncAction action) { return {action, PairChange::None, false}; }
// The opposite of act(): the pair's record is changed, as with MarkMissingOnHandheld or
// ForgetGoneItem, and no transfer happens.
SyncDecision change(PairChange c) { return {SyncAction::None, c, false}; }
const SyncDecision kNothing = act(SyncAction::None);
// The answer when the outcome depends on a handheld file still Unknown: no action or change yet,
// only the request to look. A desktop edit on an unasked file gives this; a missing desktop file
// in desktop-wins mode does not, and gives kNothing.
const SyncDecision kAskHandheld = {SyncAction::None, PairChange::None, true};

struct Row {
    std::string name;
    PairFacts facts;
    SyncDecision expected;
};

// Prints the enums as their integer values, so a failure shows which decision came back even
// without printers for the types. For example, an update of the handheld reads "action N, change
// 0", where N is UpdateHandheld's value.
std::string describe(const SyncDecision &d) {
    return "action " + std::to_string(int(d.action)) + ", change " + std::to_string(int(d.change)) +
           (d.needsHandheldFile ? ", ask the handheld" : "");
}

}  // namespace

// Rows are grouped by situation: unchanged pairs, edits in each mode, bad entry statuses, missing
// items, missing entries, and the handheld file's state.
TEST(SyncDecision, Table) {
    const Row rows[] = {
        {"unchanged", Facts(kSync).f, kNothing},
        {"unchanged, desktop wins", Facts(kDesktopWins).f, kNothing},
        {"unchanged, handheld wins", Facts(kHandheldWins).f, kNothing},

        {"desktop edit", Facts(kSync).desktopEdit().f, act(SyncAction::UpdateHandheld)},
        {"desktop edit, desktop wins", Facts(kDesktopWins).desktopEdit().f, act(SyncAction::UpdateHandheld)},
        {"desktop edit, handheld wins", Facts(kHandheldWins).desktopEdit().f, act(SyncAction::UpdateDesktop)},
        {"handheld edit", Facts(kSync).handheldEdit().f, act(SyncAction::UpdateDesktop)},
        {"handheld edit, desktop wins", Facts(kDesktopWins).handheldEdit().f, act(SyncAction::UpdateHandheld)},
        {"handheld edit, handheld wins", Facts(kHandheldWins).handheldEdit().f, act(SyncAction::UpdateDesktop)},
        {"edits on both sides", Facts(kSync).desktopEdit().handheldEdit().f, act(SyncAction::KeepBoth)},
        {"edits on both, desktop wins", Facts(kDesktopWins).desktopEdit().handheldEdit().f,
         act(SyncAction::UpdateHandheld)},
        {"edits on both, handheld wins", Facts(kHandheldWins).desktopEdit().handheldEdit().f,
         act(SyncAction::UpdateDesktop)},
        {"edits, but the handheld says no action", Facts(kSync).desktopEdit().handheldEdit().noActionFlag().f,
         kNothing},

        {"desktop file missing", Facts(kSync).status(qv::kMissingDesktopFile).handheldEdit().f, kNothing},
        {"desktop file missing, handheld wins", Facts(kHandheldWins).status(qv::kMissingDesktopFile).f,
         act(SyncAction::UpdateDesktop)},
        {"desktop file missing, handheld wins, copy-only item",
         Facts(kHandheldWins).status(qv::kMissingDesktopFile).copyOnlyItem().f, kNothing},
        {"desktop file missing, handheld wins, no item",
         Facts(kHandheldWins).status(qv::kMissingDesktopFile).noItem().f, kNothing},
        {"desktop file missing: the handheld is not asked",
         Facts(kDesktopWins).status(qv::kMissingDesktopFile).notAskedYet().f, kNothing},
        {"card not found", Facts(kDesktopWins).status(qv::kCardNotFound).desktopEdit().f, kNothing},
        {"no card in the slot", Facts(kSync).status(qv::kNoCardInSlot).noItem().f, kNothing},
        {"copied once and done", Facts(kSync).copyOnlyAndDone().desktopEdit().f, kNothing},

        {"new on the desktop", Facts(kSync).noItem().neverTransferred().f, act(SyncAction::CreateHandheld)},
        {"gone from the handheld list", Facts(kSync).noItem().f, change(PairChange::MarkMissingOnHandheld)},
        {"gone from the handheld list, desktop wins", Facts(kDesktopWins).noItem().f,
         act(SyncAction::CreateHandheld)},
        {"gone from the handheld list, handheld wins", Facts(kHandheldWins).noItem().f,
         act(SyncAction::CreateHandheld)},

        {"new on the handheld", Facts(kSync).noEntry().f, act(SyncAction::CreateDesktop)},
        {"new on the handheld, copy-only", Facts(kHandheldWins).noEntry().copyOnlyItem().f, kNothing},
        {"new on the handheld, its file gone", Facts(kSync).noEntry().gone().f,
         change(PairChange::ForgetGoneItem)},
        {"nothing at all", Facts(kSync).noEntry().noItem().f, kNothing},

        {"file not yet looked for", Facts(kSync).desktopEdit().notAskedYet().f, kAskHandheld},
        {"new item not yet looked for", Facts(kSync).noEntry().notAskedYet().f, kAskHandheld},
        {"file gone", Facts(kSync).gone().f, change(PairChange::ForgetGoneItem)},
        {"file gone, handheld wins", Facts(kHandheldWins).gone().desktopEdit().f,
         change(PairChange::ForgetGoneItem)},
        {"file gone, desktop edit", Facts(kSync).gone().desktopEdit().f, act(SyncAction::UpdateHandheld)},
        {"file gone, desktop wins", Facts(kDesktopWins).gone().f, act(SyncAction::UpdateHandheld)},
    };
    // EXPECT_EQ rather than ASSERT_EQ, so every row is checked in one run and each failing row is
    // reported by its name.
    for (const Row &row : rows) {
        // decideSync gets only the facts of the row, so the same facts must always give the same
        // decision, with no device or files involved.
        const SyncDecision got = decideSync(row.facts);
        EXPECT_EQ(got, row.expected) << row.name << ": got " << describe(got) << ", expected "
                                     << describe(row.expected);
    }
}
