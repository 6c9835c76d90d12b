// Memory cards during HotSyncs: card identities and the cards table, names
// given on the desktop, documents in card folders and the paths file, and
// cards that are absent, write-protected or full.
#include "sync_test_support.h"

using namespace synctest;

namespace {

// Scans the table in order and returns a copy of the first record whose cardId equals id, or
// nullopt when no record matches.
std::optional<qv::CardsTableRecord> cardRecord(const std::vector<qv::CardsTableRecord> &table, const qv::Guid &id) {
    for (const auto &r : table)
        if (r.cardId == id) return r;
    return std::nullopt;
}

// Extends SyncTest with card helpers: one gives a card its identity, one reads back the card's
// paths file, and one returns the device description.
class CardSyncTest : public SyncTest {
protected:
    // Inserts a card and lets a HotSync give it its identity.
    qv::Guid identifiedCard(int slot = 1, uint64_t capacity = 8 << 20) {
        // The label is "CARD" plus the slot number, so slot 1 becomes "CARD1". The default
        // capacity is 8 << 20, which is 8388608 bytes.
        insertCard(slot, "CARD" + std::to_string(slot), capacity);
        // A non-fatal check is used because gtest's fatal assertions cannot return from a function
        // that returns a Guid. The identity is read even if the sync failed.
        EXPECT_EQ(sync(), 0) << lastRun_.output;
        return cardIdentity(slot);
    }

    std::vector<std::string> pathsFile(int slot = 1) {
        const fs::path out = home_ / "paths-copy";
        // The earlier copy is removed first. Otherwise a stale copy could remain after a failed
        // card-get, and a later test reads this file's size directly.
        fs::remove(out);
        // A failed copy from the card yields an empty list, so callers cannot tell a missing paths
        // file from an empty one.
        if (runTool("palmdevice", {"card-get", "hh", std::to_string(slot), "/PapyrineSyncMain.dat", out.string()})
                .status != 0)
            return {};
        const std::string bytes = readText(out);
        // The copied bytes are viewed as unsigned bytes for the card-paths decoder.
        return qv::readCardPaths(std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    }

    std::string deviceInfo() { return runTool("palmdevice", {"info", "hh"}).output; }
};

}  // namespace

TEST_F(CardSyncTest, CardsGetAnIdentityAndARecordThatOutlivesTheirAbsence) {
    // Before any card is inserted, the table holds only the internal memory. Its identity is all
    // zero and it is not marked present.
    ASSERT_EQ(sync(), 0);
    auto table = cardsTable();
    ASSERT_EQ(table.size(), 1u) << "only the internal memory";
    EXPECT_EQ(table[0].cardKind, qv::kCardInternalMemory);
    EXPECT_TRUE(qv::isZeroGuid(table[0].cardId));
    EXPECT_EQ(table[0].presentAtLastSync, 0u);
    EXPECT_EQ(table[0].capacity, 4000000u);
    EXPECT_GT(table[0].usedBytes, 0u) << "free memory";

    const qv::Guid id = identifiedCard(1);
    EXPECT_FALSE(qv::isZeroGuid(id));
    table = cardsTable();
    ASSERT_EQ(table.size(), 2u);
    auto card = cardRecord(table, id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->cardKind, qv::kCardMemoryCard);
    EXPECT_EQ(card->cardName, "CARD1");
    EXPECT_EQ(card->presentAtLastSync, 1u);
    // 8u << 20 matches the default capacity that identifiedCard gave the card.
    EXPECT_EQ(card->capacity, 8u << 20);
    EXPECT_GT(card->lastSyncDate, 36526.0) << "after the year 2000";

    // Relabelled in a card reader: the same card with its new label.
    device({"card-label", "hh", "1", "HOLIDAY"});
    ASSERT_EQ(sync(), 0);
    // Relabelling keeps the identity. Only the stored name follows the card's new label.
    EXPECT_EQ(cardIdentity(1), id);
    EXPECT_EQ(cardRecord(cardsTable(), id)->cardName, "HOLIDAY");

    // After removal the record stays in the table with its last name, but it is no longer marked
    // present.
    device({"card-remove", "hh", "1"});
    ASSERT_EQ(sync(), 0);
    table = cardsTable();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(cardRecord(table, id)->presentAtLastSync, 0u);
    EXPECT_EQ(cardRecord(table, id)->cardName, "HOLIDAY");
}

TEST_F(CardSyncTest, ANameGivenOnTheDesktopGoesToTheCardUnlessTheCardRefusesIt) {
    const qv::Guid first = identifiedCard(1);
    const qv::Guid second = identifiedCard(2);
    auto table = cardsTable();
    // Both cards get the same desktop name, with the changed-on-desktop flag set. Only card 2 is
    // then write-protected, so the two outcomes can be compared in one run.
    for (auto &r : table) {
        if (r.cardId == first || r.cardId == second) {
            r.cardName = "Travel";
            r.nameChangedOnDesktop = 1;
        }
    }
    writeCardsTable(table);
    device({"card-protect", "hh", "2", "on"});
    ASSERT_EQ(sync(), 0);

    table = cardsTable();
    EXPECT_EQ(cardRecord(table, first)->cardName, "Travel");
    // Once the name reaches the card, the flag is cleared and the device reports the new label.
    EXPECT_EQ(cardRecord(table, first)->nameChangedOnDesktop, 0u);
    EXPECT_NE(deviceInfo().find("card \"Travel\""), std::string::npos) << deviceInfo();
    // The protected card kept its label; the second card pass of the run
    // read it again.
    EXPECT_EQ(cardRecord(table, second)->cardName, "CARD2");
    EXPECT_EQ(cardRecord(table, second)->nameChangedOnDesktop, 0u);
}

TEST_F(CardSyncTest, DocumentsTravelToAndFromACardFolder) {
    const qv::Guid id = identifiedCard();
    const auto added = addCardFile("trip.txt", "itinerary", id);
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_EQ(handheldText(kCardDocs, "trip.txt"), "itinerary");
    const auto item = itemNamed(kCardDocs, "trip.txt");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, added.recordId);
    // The card's paths file lists the one folder the document went to.
    EXPECT_EQ(pathsFile(), std::vector<std::string>{"/Documents"});
    auto entry = entryOf(added.recordId);
    EXPECT_EQ(entry->status, qv::kSynchronized);
    // The 9 is the length of "itinerary".
    EXPECT_EQ(entry->handheldSize, 9u);
    EXPECT_EQ(entry->locationKind, qv::kLocationCard);

    editOnHandheld(kCardDocs, "trip.txt", "itinerary, changed on the road");
    ASSERT_EQ(sync(), 0);
    EXPECT_EQ(readText(added.desktopPath), "itinerary, changed on the road");

    // A file made on the handheld in that folder arrives on the desktop.
    newOnHandheld(kCardDocs, "diary.txt", "day one", {});
    // A file created on the handheld card lands in syncDir_, not docs_. Its entry records the card
    // identity and the card folder.
    ASSERT_EQ(sync(), 0);
    EXPECT_EQ(readText(syncDir_ / "diary.txt"), "day one");
    const auto diary = entryAt(syncDir_ / "diary.txt");
    ASSERT_TRUE(diary);
    EXPECT_EQ(diary->locationKind, qv::kLocationCard);
    EXPECT_EQ(diary->locationId, id);
    EXPECT_EQ(diary->cardFolder, "/Documents");
}

TEST_F(CardSyncTest, BothChangedOnACardKeepsBothVersionsInTheFolder) {
    const qv::Guid id = identifiedCard();
    const auto added = addCardFile("plan.txt", "original", id);
    ASSERT_EQ(sync(), 0);
    writeText(added.desktopPath, "desktop edit");
    editOnHandheld(kCardDocs, "plan.txt", "handheld edit");
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    // In a conflict, the desktop path takes the handheld version. The desktop version moves to
    // plan(1).txt, which is also copied onto the card under a new record id.
    EXPECT_EQ(readText(added.desktopPath), "handheld edit");
    EXPECT_EQ(readText(docs_ / "plan(1).txt"), "desktop edit");
    EXPECT_EQ(handheldText(kCardDocs, "plan.txt"), "handheld edit");
    EXPECT_EQ(handheldText(kCardDocs, "plan(1).txt"), "desktop edit");
    const auto copy = entryAt(docs_ / "plan(1).txt");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->locationId, id);
    EXPECT_EQ(copy->cardFolder, "/Documents");
    EXPECT_EQ(itemNamed(kCardDocs, "plan(1).txt")->id, copy->recordId);
    EXPECT_EQ(itemNamed(kCardDocs, "plan.txt")->id, added.recordId);
}

TEST_F(CardSyncTest, ASlotRecordGoesToTheCardInThatSlotAndTakesItsIdentity) {
    const qv::Guid id = identifiedCard();
    const fs::path file = docs_ / "slot.txt";
    writeText(file, "by slot");
    auto r = newRecord(file, "slot.txt");
    r.locationKind = qv::kLocationSlot;
    // slotLocationId(0) reaches the card inserted as slot 1. After the sync, the entry is
    // rewritten to name that card by its identity.
    r.locationId = qv::slotLocationId(0);
    writeList({r});
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_EQ(handheldText(kCardDocs, "slot.txt"), "by slot");
    const auto entry = entryOf(r.recordId);
    EXPECT_EQ(entry->locationKind, qv::kLocationCard);
    EXPECT_EQ(entry->locationId, id);

    // No card in the second position.
    r = newRecord(file, "other.txt");
    r.locationKind = qv::kLocationSlot;
    r.locationId = qv::slotLocationId(1);
    // The list is read back, so the first entry stays alongside the new slot record.
    auto list = readList();
    list.push_back(r);
    writeList(list);
    ASSERT_EQ(sync(), 0);
    // slotLocationId(1) has no card behind it. The entry is marked instead of failing the run, so
    // sync still returns 0.
    EXPECT_EQ(entryOf(r.recordId)->status, qv::kNoCardInSlot);
}

TEST_F(CardSyncTest, AbsentCardLeavesItsFilesAlone) {
    const qv::Guid id = identifiedCard();
    const auto added = addCardFile("away.txt", "text", id);
    ASSERT_EQ(sync(), 0);
    device({"card-remove", "hh", "1"});
    writeText(added.desktopPath, "edited while the card was away");
    ASSERT_EQ(sync(), 0);
    // With the card gone, the entry is only marked and no conduit log line is written. The desktop
    // edit waits and reaches the card once it is reinserted.
    EXPECT_EQ(entryOf(added.recordId)->status, qv::kCardNotFound);
    EXPECT_TRUE(conduitLines().empty());

    device({"card-insert", "hh", "1"});
    ASSERT_EQ(sync(), 0);
    EXPECT_EQ(entryOf(added.recordId)->status, qv::kSynchronized);
    EXPECT_EQ(handheldText(kCardDocs, "away.txt"), "edited while the card was away");
}

TEST_F(CardSyncTest, WriteProtectedCardMarksItsEntriesAndANewOneIsLeftOut) {
    const qv::Guid id = identifiedCard();
    const auto added = addCardFile("locked.txt", "text", id);
    device({"card-protect", "hh", "1", "on"});
    // The card is protected before the document ever reached it, so the run fails with -1 and the
    // entry is marked read-only.
    ASSERT_EQ(sync(), -1);
    EXPECT_EQ(entryOf(added.recordId)->status, qv::kCardReadOnly);
    // The entry's folder is not in the paths file yet, and the card takes no new one.
    EXPECT_EQ(conduitLines(), (std::vector<std::string>{"Sync Error: Card IO error, Sync Error Code : 10503",
                                                        "PC File: " + added.desktopPath,
                                                        "Cannot save paths database on card"}));

    // A protected card that never had an identity cannot get one.
    device({"card-insert", "hh", "2", "--label", "NEW"});
    device({"card-protect", "hh", "2", "on"});
    ASSERT_EQ(sync(), -1);
    // A protected card that never had an identity gets no QVCardInfo.db, so card-get returns
    // status 1. No table record is added for it.
    EXPECT_EQ(runTool("palmdevice", {"card-get", "hh", "2", "/QVCardInfo.db", (home_ / "x").string()}).status, 1);
    EXPECT_EQ(cardsTable().size(), 2u) << "the internal memory and the first card";
}

TEST_F(CardSyncTest, FullCardMarksTheEntry) {
    const qv::Guid id = identifiedCard(1, 4096);
    // A 6000-byte document cannot fit on a 4096-byte card. The entry is marked and nothing is left
    // on the card.
    const auto added = addCardFile("large.txt", std::string(6000, 'x'), id);
    ASSERT_EQ(sync(), -1);
    EXPECT_EQ(entryOf(added.recordId)->status, qv::kNoFreeMemory);
    EXPECT_FALSE(itemNamed(kCardDocs, "large.txt"));
}

TEST_F(CardSyncTest, ThePathsFileForgetsFoldersThatAreGoneAndNamesEachFolderOnce) {
    const qv::Guid id = identifiedCard();
    const auto kept = addCardFile("kept.txt", "a", id, "/Documents");
    addCardFile("gone.txt", "b", id, "/Old");
    ASSERT_EQ(sync(), 0);
    EXPECT_EQ(pathsFile(), (std::vector<std::string>{"/Documents", "/Old"}));

    // A paths file that repeats a folder in another case, with a trailing "/".
    auto bytes = qv::writeCardPaths({"/Documents", "/Old"});
    std::vector<uint8_t> twice = *bytes;
    qv::CardPathRecord repeat{0, "/documents/"};
    std::vector<uint8_t> extra(qv::kCardPathRecordSize);
    ASSERT_TRUE(qv::encodeCardPathRecord(repeat, extra));
    twice.insert(twice.end(), extra.begin(), extra.end());
    palmtest::writeFile(home_ / "paths-in", twice);
    device({"card-put", "hh", "1", (home_ / "paths-in").string(), "/PapyrineSyncMain.dat"});
    // /Old is emptied and removed from the card, and its entries are dropped from the desktop
    // list, so that folder is gone on both sides.
    device({"card-rm", "hh", "1", "/Old/gone.txt"});
    device({"card-rm", "hh", "1", "/Old/PapyrineSync.dat"});
    device({"card-rm", "hh", "1", "/Old"});
    auto list = readList();
    std::erase_if(list, [](const auto &r) { return r.cardFolder == "/Old"; });
    writeList(list);
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_EQ(pathsFile(), std::vector<std::string>{"/Documents"});
    // The copy made by pathsFile holds exactly one record: the duplicate and the vanished folder
    // were both dropped.
    EXPECT_EQ(fs::file_size(home_ / "paths-copy"), qv::kCardPathRecordSize) << "one record";
    EXPECT_EQ(entryOf(kept.recordId)->status, qv::kSynchronized);
}

TEST_F(CardSyncTest, ACardWithRoomForTheDocumentButNotItsListsLeavesTheEntryToTheNextHotSync) {
    const qv::Guid id = identifiedCard(1, 4096);
    const fs::path filler = home_ / "filler";
    // 4096 − 16 − 1500 − 100 leaves a 2480-byte filler. By the test's name, that leaves room for
    // the 1500-byte document but not for its lists.
    palmtest::writeFile(filler, std::vector<uint8_t>(4096 - 16 - 1500 - 100, 'f'));
    device({"card-put", "hh", "1", filler.string(), "/filler"});
    const auto added = addCardFile("c.txt", std::string(1500, 'c'), id);
    // The sync's return value is not asserted here. The failure is checked through the entry
    // status and lastRun_.status instead.
    sync();
    EXPECT_NE(entryOf(added.recordId)->status, qv::kSynchronized) << lastRun_.output;
    EXPECT_NE(lastRun_.status, 0);
    bool named = false;
    // The log must name the document whose entry was left unsynchronized.
    for (const auto &line : conduitLines()) named = named || line == "Palm File: c.txt";
    EXPECT_TRUE(named) << lastRun_.output;

    // Removing the filler frees the space. The next sync completes the entry under its original
    // record id, leaving a single item on the card.
    device({"card-rm", "hh", "1", "/filler"});
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_EQ(entryOf(added.recordId)->status, qv::kSynchronized) << lastRun_.output;
    const auto item = itemNamed(kCardDocs, "c.txt");
    ASSERT_TRUE(item) << lastRun_.output;
    EXPECT_EQ(item->id, added.recordId);
    EXPECT_EQ(items(kCardDocs).size(), 1u) << "no second copy";
}
