// Slots and cards as places for files without a window: which places each
// card view shows and how the panel names them, the card manager's renames
// and deletions of cards (with a table that cannot be saved), and the four
// ways of moving an entry between handheld RAM and the cards, as one table.
#include "card_places.h"
#include "card_records.h"
#include "desktop_fixture.h"
#include "entry_moves.h"
#include "file_database.h"
#include "plugin_host.h"

namespace {

using namespace desktop;
using desktoptest::DesktopTest;
using desktoptest::FileHolder;

// The two card ids differ only in their first byte.
const qv::Guid kMain = {0xC1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const qv::Guid kOld = {0xC2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// In these tests kind 1 marks a slot and kind 2 a card. A place is absent, with a zero identity,
// unless the caller says otherwise.
TQVCard place(uint32_t kind, const std::string &name, qv::Guid identity = {}, bool present = false) {
    TQVCard c;
    c.kind = kind;
    c.name = name;
    c.identity = identity;
    c.present = present;
    return c;
}

// Flattens places to their names in order, so whole orderings compare in one expectation.
std::vector<std::string> names(const std::vector<const TQVCard *> &places) {
    std::vector<std::string> out;
    for (const TQVCard *p : places) out.push_back(p->name);
    return out;
}

// Slots and cards in list order as the card list builds them.
TQVCardList listOf(std::vector<TQVCard> places) {
    // Sets the list's cards directly, so no card table or HotSync data is needed.
    TQVCardList list;
    list.cards() = std::move(places);
    return list;
}

TEST(CardViews, EachViewShowsItsKindsAndNamesThePanel) {
    // Old is an absent card and Main the only present one; the two slots have zero identities.
    const TQVCardList both = listOf({place(1, "Slot 1"), place(1, "Slot 2"), place(2, "Old", kOld),
                                     place(2, "Main", kMain, true)});
    const TQVCardList slotsOnly = listOf({place(1, "Slot 1"), place(1, "Slot 2")});
    const TQVCardList nothing;
    struct Case {
        CardView view;
        const TQVCardList *list;
        std::vector<std::string> tabs, menu;
        std::string title;
    };
    const Case cases[] = {
        {CardView::Auto, &both, {"Old", "Main"}, {"Old", "Main"}, "Memory Cards"},
        {CardView::Auto, &slotsOnly, {"Slot 1", "Slot 2"}, {"Slot 1", "Slot 2"}, "Memory Slots"},
        {CardView::Auto, &nothing, {}, {}, "Memory Cards and Slots"},
        // Tabs put the cards first; the add menu keeps the list's order.
        {CardView::SlotsAndCards, &both, {"Old", "Main", "Slot 1", "Slot 2"}, {"Slot 1", "Slot 2", "Old", "Main"},
         "Memory Cards and Slots"},
        {CardView::Slots, &both, {"Slot 1", "Slot 2"}, {"Slot 1", "Slot 2"}, "Memory Slots"},
        {CardView::Cards, &both, {"Old", "Main"}, {"Old", "Main"}, "Memory Cards"},
        {CardView::Cards, &slotsOnly, {}, {}, "Memory Cards"},
    };
    for (const Case &c : cases) {
        // The trace names the view and the list size, so a failing row can be told apart.
        SCOPED_TRACE(std::string(cardViewName(c.view)) + " over " + std::to_string(c.list->cards().size()));
        // Auto shows cards when the list has any and slots otherwise. SlotsAndCards tabs put cards
        // first, while its add menu keeps the list order.
        EXPECT_EQ(names(tabPlaces(c.view, *c.list)), c.tabs);
        EXPECT_EQ(names(menuPlaces(c.view, *c.list)), c.menu);
        EXPECT_EQ(cardPanelTexts(shownKinds(c.view, *c.list)).title, c.title);
    }
    // The argument's first member selects cards and the second slots, as the three texts show.
    EXPECT_STREQ(cardPanelTexts({true, false}).emptyText, "No memory cards detected. Please synchronize.");
    EXPECT_STREQ(cardPanelTexts({false, true}).emptyText, "No slots detected");
    EXPECT_STREQ(cardPanelTexts({true, true}).emptyText, "No memory cards or slots detected");

    // The first card seen at the last HotSync; slots and absent cards never.
    EXPECT_EQ(firstPresentCard(tabPlaces(CardView::SlotsAndCards, both)), 1);
    // Indices count in tab order: in SlotsAndCards the tabs are Old, Main, Slot 1, Slot 2, so
    // present Main is 1. The Slots view has no card and gives -1.
    EXPECT_EQ(firstPresentCard(tabPlaces(CardView::Slots, both)), -1);
    // The picture follows kind and presence: slot, absent card (Old), present card (Main).
    EXPECT_EQ(placePicture(both.cards()[0]), kPictureSlot);
    EXPECT_EQ(placePicture(both.cards()[2]), kPictureCardAbsent);
    EXPECT_EQ(placePicture(both.cards()[3]), kPictureCard);
}

TEST(CardViews, APlaceReadsBackFromItsTextAndNothingElseDoes) {
    // formatPlace and parsePlace round-trip kind and identity.
    const auto key = parsePlace(formatPlace(2, kMain));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->kind, 2u);
    EXPECT_EQ(key->identity, kMain);
    // Refused: empty text, a kind with no identity, kind 3 with a braced identity, an identity
    // that is not one, and a kind that is not a number.
    for (const char *bad : {"", "2", "2:", "3:{C1020304-0506-0708-090A-0B0C0D0E0F10}", "2:{nonsense}", "x:{}"})
        EXPECT_FALSE(parsePlace(bad)) << bad;
}

class CardManagerTest : public DesktopTest {
protected:
    // The table holds three records in order: absent Old, an internal-memory record with zero id
    // and empty name, and present Main. Loading yields two cards, so the internal-memory record
    // never becomes a list entry.
    void SetUp() override {
        DesktopTest::SetUp();
        registerPlugin();
        ann_ = addUser("Ann");
        table_ = userFolder(ann_) / qv::kCardsTableFileName;
        std::vector<uint8_t> bytes;
        for (auto [id, name, kind] : {std::tuple{kOld, "Old", qv::kCardMemoryCard},
                                      std::tuple{qv::Guid{}, "", qv::kCardInternalMemory},
                                      std::tuple{kMain, "Main", qv::kCardMemoryCard}}) {
            qv::CardsTableRecord r;
            r.cardKind = kind;
            r.cardId = id;
            r.cardName = name;
            // 8 MiB capacity with 1 MiB used; the size checks here do not depend on these values.
            r.capacity = 8u << 20;
            r.usedBytes = 1u << 20;
            r.presentAtLastSync = id == kMain ? 1 : 0;
            std::vector<uint8_t> record(qv::kCardsTableRecordSize);
            ASSERT_TRUE(qv::encodeCardsTableRecord(r, record));
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        palmtest::writeFile(table_, bytes);
        data_ = std::make_unique<DesktopData>();
        std::string problem;
        ASSERT_TRUE(data_->selectUser(ann_, problem)) << problem;
        ASSERT_EQ(data_->cards()->cards().size(), 2u);
    }
    // Reads the table file in whole records, skipping any trailing partial record. Each record is
    // dereferenced without checking that it decoded.
    std::vector<qv::CardsTableRecord> stored() const {
        std::vector<qv::CardsTableRecord> records;
        const auto bytes = palmtest::readFile(table_);
        for (size_t at = 0; at + qv::kCardsTableRecordSize <= bytes.size(); at += qv::kCardsTableRecordSize)
            records.push_back(*qv::decodeCardsTableRecord(
                std::span<const uint8_t>(bytes.data() + at, qv::kCardsTableRecordSize)));
        return records;
    }
    TQVDBRecord *addTo(const TQVCard &card, const std::string &file) {
        // No name question is passed and the add code is discarded; a null return is the only
        // failure signal.
        FileAdder adder(*data_->plugins(), data_->files(), data_->settings(), nullptr);
        int32_t code = 0;
        return adder.createEntry(AddTarget::of(card), makeFile(file), code);
    }

    uint32_t ann_ = 0;
    std::filesystem::path table_;
    std::unique_ptr<DesktopData> data_;
};

TEST_F(CardManagerTest, ARenamedCardIsMarkedForTheHotSyncAndKeepsItsEntries) {
    TQVCardList &cards = *data_->cards();
    ASSERT_TRUE(addTo(cards.cards()[1], "on-main.txt"));
    // An empty name and a 256-character name are both refused, and the card keeps "Main".
    for (const std::string &bad : {std::string(), std::string(256, 'n')}) {
        EXPECT_EQ(renameCard(cards, 1, bad), kInvalidCardName);
        EXPECT_EQ(cards.cards()[1].name, "Main");
    }
    // 255 characters is the longest name accepted, and an empty string means success.
    EXPECT_EQ(renameCard(cards, 1, std::string(255, 'n')), "");
    EXPECT_EQ(renameCard(cards, 1, "Photos"), "");
    const auto records = stored();
    // The handheld memory record goes with the save; the next HotSync writes it.
    ASSERT_EQ(records.size(), 2u);
    // After the internal-memory record is dropped, index 1 is Main, now renamed and flagged for
    // the next HotSync. Its presence flag is kept.
    EXPECT_EQ(records[1].cardName, "Photos");
    EXPECT_EQ(records[1].nameChangedOnDesktop, 1u);
    EXPECT_EQ(records[1].presentAtLastSync, 1u);
    EXPECT_EQ(records[0].nameChangedOnDesktop, 0u);

    // A fresh DesktopData reads everything back from disk. The entry still points at kMain because
    // a rename keeps the card's identity.
    DesktopData again;
    std::string problem;
    ASSERT_TRUE(again.selectUser(ann_, problem));
    ASSERT_EQ(again.files().count(), 1u);
    EXPECT_EQ(again.files().at(0).record.locationId, kMain);
    EXPECT_EQ(again.cards()->cards()[1].name, "Photos");
}

TEST_F(CardManagerTest, AForgottenCardTakesItsEntriesAndNoOther) {
    TQVCardList &cards = *data_->cards();
    ASSERT_TRUE(addTo(cards.cards()[0], "on-old.txt"));
    ASSERT_TRUE(addTo(cards.cards()[0], "also-old.txt"));
    ASSERT_TRUE(addTo(cards.cards()[1], "on-main.txt"));
    // Index 0 is Old. Forgetting it removes the card from the list and the table, and removes both
    // entries stored on it.
    EXPECT_EQ(forgetCard(data_->files(), cards, 0), "");
    ASSERT_EQ(cards.cards().size(), 1u);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].cardId, kMain);
    DesktopData again;
    std::string problem;
    ASSERT_TRUE(again.selectUser(ann_, problem));
    ASSERT_EQ(again.files().count(), 1u);
    // Only the first seven characters are compared, so the check holds whatever ending the stored
    // handheld name has.
    EXPECT_EQ(again.files().at(0).record.handheldName.substr(0, 7), "on-main");
}

TEST_F(CardManagerTest, ATableThatCannotBeWrittenIsReportedAndTheListStaysAsStored) {
    TQVCardList &cards = *data_->cards();
    // Something in the way of the new table: it cannot take the old one's place.
    std::filesystem::remove(table_);
    std::filesystem::create_directories(table_ / "in-the-way");
    const std::string problem = renameCard(cards, 1, "Photos");
    EXPECT_NE(problem.find("cannot be saved"), std::string::npos) << problem;
    // A failed save leaves the in-memory card untouched: same name, no rename flag.
    EXPECT_EQ(cards.cards()[1].name, "Main");
    EXPECT_EQ(cards.cards()[1].nameChanged, 0);
    // Forgetting also fails to save, and the card stays in the list.
    EXPECT_NE(forgetCard(data_->files(), cards, 0), "");
    EXPECT_EQ(cards.cards().size(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(table_ / "in-the-way"));

    // A table that is not a file is not read either: no entry looks stray.
    ASSERT_TRUE(addTo(cards.cards()[1], "kept.txt"));
    DesktopData again;
    std::string ignored;
    ASSERT_TRUE(again.selectUser(ann_, ignored));
    // The table could not be read, and the entry is still loaded rather than dropped as belonging
    // to no known card.
    EXPECT_FALSE(again.cards()->tableRead());
    EXPECT_EQ(again.files().count(), 1u);
}

// ---- moves ----------------------------------------------------------------------

class AcceptingQuestion : public FileNameQuestion {
public:
    explicit AcceptingQuestion(bool accept) : accept_(accept) {}
    // Returns the proposed name unchanged, or no name, which the mover treats as a cancelled
    // dialog.
    std::optional<std::string> askFileName(const std::string &proposed) override {
        if (!accept_) return std::nullopt;
        return proposed;
    }

private:
    bool accept_;
};

class MoveTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        registerPlugin();
        ann_ = addUser("Ann");
        data_ = std::make_unique<DesktopData>();
        std::string problem;
        ASSERT_TRUE(data_->selectUser(ann_, problem)) << problem;
        // A present card named Main, used as the card side of every move.
        card_ = place(2, "Main", kMain, true);
    }
    TQVDBRecord *add(const AddTarget &where, const std::string &file) { return addEntry(*data_, where, file); }
    // The entry as its database holds it.
    qv::SyncFileRecord storedRecord(const TQVDBRecord &e) {
        // Uses a fresh load so the check sees the saved record, not the entry's in-memory copy.
        DesktopData fresh;
        std::string problem;
        EXPECT_TRUE(fresh.selectUser(ann_, problem));
        for (size_t i = 0; i < fresh.files().count(); ++i)
            if (fresh.files().at(i).record.recordId == e.record.recordId) return fresh.files().at(i).record;
        // A missing record fails the test and returns a default record so the caller can go on.
        ADD_FAILURE() << "not stored";
        return {};
    }

    uint32_t ann_ = 0;
    std::unique_ptr<DesktopData> data_;
    TQVCard card_;
};

TEST_F(MoveTest, TheFourWaysResetWhatTheySayAndRefuseWhatTheyMust) {
    enum Setup { Plain, Synchronized, NameTakenOnCard, RamNameTaken, DatabaseHeld };
    struct Case {
        const char *what;
        MoveWay way;
        bool fromRam;
        std::string file;
        Setup setup;
        std::optional<int32_t> code;
        std::string name;        // expected handheld name after the move
        uint32_t status, syncMode;
    };
    // Stored before each move: status 4, sync mode 1; cards default to copy only.
    const std::string longFile = "A rather long document name for the handheld.txt";
    // Way A resets status to 0 and takes the target's sync mode: copy-only (0) on cards, 1 in RAM.
    // B, C and D keep status 4 and mode 1. RAM names keep the extension and cut the stem to fit 31
    // characters: "A rather long document name" is 27 characters, plus ".txt" gives 31.
    const Case cases[] = {
        {"A into the card list", MoveWay::BetweenLists, true, "Letter.txt", Plain, {}, "Letter.txt", 0, 0},
        {"A back to RAM, cut to 31", MoveWay::BetweenLists, false, longFile, Plain, {},
         "A rather long document name.txt", 0, 1},
        {"B keeps everything", MoveWay::OntoTab, true, "Keep.txt", Plain, {}, "Keep.txt", 4, 1},
        {"C renames only", MoveWay::MoveCommand, false, "Another fairly long name for a document.txt", Plain, {},
         "Another fairly long name fo.txt", 4, 1},
        {"D renames only", MoveWay::LocationChoice, true, "Memo.txt", Plain, {}, "Memo.txt", 4, 1},
        {"synchronized", MoveWay::MoveCommand, true, "Sent.txt", Synchronized, kAddAlreadyTransferred, "", 0, 0},
        {"synchronized, B", MoveWay::OntoTab, false, "Sent.txt", Synchronized, kAddAlreadyTransferred, "", 0, 0},
        {"same name in the folder", MoveWay::LocationChoice, true, "Twin.txt", NameTakenOnCard, kAddAlreadyAdded, "", 0, 0},
        {"RAM name taken, dialog cancelled", MoveWay::BetweenLists, false, "Taken.txt", RamNameTaken, kAddCanceled, "", 0, 0},
        {"database held", MoveWay::OntoTab, true, "Held.txt", DatabaseHeld, kAddDatabaseError, "", 0, 0},
    };
    // Per the comment above, these settings give cards the copy-only default.
    const DesktopSettings cardsCopyOnly{1, 0, "/Documents"};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so documents from earlier cases do not clash by name.
        const std::string folder = "case" + std::to_string(n++) + "/";
        const AddTarget card = AddTarget::of(card_);
        // The entry starts on the side opposite the move's target.
        TQVDBRecord *e = add(c.fromRam ? AddTarget::ram() : card, folder + c.file);
        ASSERT_TRUE(e);
        TQVDBRecord changed = *e;
        changed.record.status = 4;
        changed.record.syncMode = 1;
        // A non-zero synced time marks the entry as already sent to the handheld, which
        // MoveCommand and OntoTab refuse.
        if (c.setup == Synchronized) changed.record.syncedFileTime = 1;
        // The changed copy is stored so that "before" is read from disk with status 4 and mode 1.
        ASSERT_EQ(data_->files().updateFromCopy(changed, *e), 0);
        if (c.setup == NameTakenOnCard) {
            // A second document with the same name on the card makes the target name taken.
            ASSERT_TRUE(add(card, folder + "twin/" + c.file));
        }
        if (c.setup == RamNameTaken) {
            // A RAM entry with the same name forces the name dialog; this case answers it by
            // cancelling.
            ASSERT_TRUE(add(AddTarget::ram(), folder + "ram/" + c.file));
        }
        const qv::SyncFileRecord before = storedRecord(*e);
        std::unique_ptr<FileHolder> holder;
        if (c.setup == DatabaseHeld) {
            // Another process opens the first of the file database's paths without sharing, so
            // saving the moved entry fails with a database error.
            holder = std::make_unique<FileHolder>(data_->files().paths()[0]);
            ASSERT_TRUE(holder->holding());
        }
        // The name dialog: the cut RAM names are taken as proposed, a numbered
        // one is refused.
        AcceptingQuestion question(c.setup != RamNameTaken);
        EntryMover mover(*data_->plugins(), data_->files(), cardsCopyOnly, &question);
        const AddTarget target = c.fromRam ? card : AddTarget::ram();
        // The move returns no code on success and the refusal code otherwise, matching the case's
        // optional code.
        EXPECT_EQ(mover.move(*e, target, c.way), c.code);
        // The holder is released before the stored record is read back.
        holder.reset();
        const qv::SyncFileRecord after = storedRecord(*e);
        if (c.code) {
            // Refused: the entry and its stored record are as they were.
            EXPECT_TRUE(after == before);
            EXPECT_EQ(e->record.locationKind, before.locationKind);
            continue;
        }
        // A move to a card sets its identity as the location id, and a move to RAM sets the zero
        // id. The in-memory entry must equal what was stored.
        EXPECT_TRUE(isAtPlace(after, target));
        EXPECT_EQ(after.locationId, c.fromRam ? kMain : qv::Guid{});
        EXPECT_EQ(after.handheldName, c.name);
        EXPECT_EQ(after.status, c.status);
        EXPECT_EQ(after.syncMode, c.syncMode);
        EXPECT_TRUE(after == e->record);
    }
    // Ways A and B report that files cannot be moved, while C and D report that their location
    // cannot be changed.
    EXPECT_STREQ(moveFailuresHeading(MoveWay::BetweenLists), "The following files cannot be moved:");
    EXPECT_STREQ(moveFailuresHeading(MoveWay::OntoTab), "The following files cannot be moved:");
    EXPECT_STREQ(moveFailuresHeading(MoveWay::MoveCommand), "The location of the following files cannot be changed:");
    EXPECT_STREQ(moveFailuresHeading(MoveWay::LocationChoice),
                 "The location of the following files cannot be changed:");
}

}  // namespace
