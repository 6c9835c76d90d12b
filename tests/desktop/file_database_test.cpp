// The file lists of a user against the built record database library: the
// duplicate rules, cards that are gone, record sizes, damaged records and a
// database held by another process.
#include "card_records.h"
#include "desktop_fixture.h"
#include "file_database.h"
#include "guid.h"
#include "plugin_host.h"

#include <array>

namespace {

using namespace desktop;
using desktoptest::DesktopTest;

// Two card identities that differ in their first byte. The tests pair them with location kind 2,
// while kind 1 goes with a slot location id.
const qv::Guid kCardA = {0xA1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const qv::Guid kCardB = {0xB2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Builds an entry with a fresh record id, plug-in 1 and the desktop creation mark; the defaults
// are the ones the tests use for RAM entries in /Documents.
std::unique_ptr<TQVDBRecord> entry(const std::string &path, const std::string &name, uint32_t kind = 0,
                                   qv::Guid location = {}, const std::string &folder = "/Documents") {
    auto e = std::make_unique<TQVDBRecord>();
    e->record.recordId = platform::createGuid();
    e->record.desktopPath = path;
    e->record.handheldName = name;
    e->record.locationKind = kind;
    e->record.locationId = location;
    e->record.cardFolder = folder;
    e->record.pluginId = 1;
    e->record.creationMark = qv::kCreatedByDesktop;
    return e;
}

// The error_code overload does not throw; for a missing file it returns
// static_cast<uintmax_t>(-1).
uint64_t fileSize(const std::string &path) {
    std::error_code ec;
    return std::filesystem::file_size(path, ec);
}

// Writes one fixed-size record per id, back to back with no header, each named "Card " followed by
// the id's first byte in decimal. The ASSERT only returns from this helper.
void writeCardsTable(const std::filesystem::path &file, const std::vector<qv::Guid> &cards) {
    std::vector<uint8_t> bytes;
    for (const qv::Guid &id : cards) {
        qv::CardsTableRecord r;
        r.cardId = id;
        r.cardName = "Card " + std::to_string(id[0]);
        std::vector<uint8_t> record(qv::kCardsTableRecordSize);
        ASSERT_TRUE(qv::encodeCardsTableRecord(r, record));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    palmtest::writeFile(file, bytes);
}

// SetUp checks that exactly one plug-in is listed before any test opens a database, and keeps
// Ann's folder as the directory every open uses.
class FileDatabaseTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        registerPlugin();
        user_ = addUser("Ann");
        plugins_ = std::make_unique<TQVPluginsList>();
        ASSERT_EQ(plugins_->size(), 1u);
        directory_ = userFolder(user_).string();
    }

    // Asserting both hasDatabases and active stops a test whose open failed, with problem() in the
    // message; when cards is not given, no card list is passed.
    void open(TQVFileDatabase &db, const TQVCardList *cards = nullptr) {
        db.openForUser(directory_, plugins_.get(), cards);
        ASSERT_TRUE(db.hasDatabases());
        ASSERT_TRUE(db.active()) << db.problem();
    }

    // The plug-in's list file in Ann's folder, which the size checks read and the holders hold.
    std::string databasePath() const { return directory_ + "/QVPapyrine/PapyrineSync.dat"; }

    uint32_t user_ = 0;
    std::unique_ptr<TQVPluginsList> plugins_;
    std::string directory_;
};

// An insert answers 0 when the entry is stored and kDuplicateEntry when it clashes.
TEST_F(FileDatabaseTest, DuplicatePathsAndNamesPerPlace) {
    TQVFileDatabase db;
    open(db);
    ASSERT_EQ(db.insert(entry("/d/a.doc", "a.doc")), 0);
    // The desktop file is listed once per database, wherever it is.
    EXPECT_EQ(db.insert(entry("/D/A.DOC", "other.doc", 2, kCardA)), kDuplicateEntry);
    // RAM names are unique without regard to case.
    EXPECT_EQ(db.insert(entry("/d/b.doc", "A.doc")), kDuplicateEntry);
    // The same name is fine on two cards and in two folders of one card.
    EXPECT_EQ(db.insert(entry("/d/c.doc", "a.doc", 2, kCardA)), 0);
    EXPECT_EQ(db.insert(entry("/d/d.doc", "a.doc", 2, kCardB)), 0);
    EXPECT_EQ(db.insert(entry("/d/e.doc", "a.doc", 2, kCardA, "/Other")), 0);
    // "/documents/" matches c.doc's "/Documents" despite the case and the trailing slash, and
    // A.DOC matches a.doc, so this is a clash on card A.
    EXPECT_EQ(db.insert(entry("/d/f.doc", "A.DOC", 2, kCardA, "/documents/")), kDuplicateEntry);
    // a.doc, c.doc, d.doc and e.doc were stored; the three clashes were not.
    ASSERT_EQ(db.count(), 4u);

    // An entry marked removed blocks neither its path nor its name.
    TQVDBRecord &first = db.at(0);
    first.record.removed = 1;
    // The removed flag is written before the re-insert, so the rule is checked against the stored
    // state.
    ASSERT_EQ(db.updateInPlace(first, true), 0);
    EXPECT_EQ(db.insert(entry("/d/a.doc", "a.doc")), 0);

    // What was stored is what a new load finds; the file has 880-byte records.
    TQVFileDatabase again;
    open(again);
    ASSERT_EQ(again.count(), 5u);
    EXPECT_EQ(again.at(0).record, db.at(0).record);
    // The re-added entry comes last, at index 4, after the removed one that still stays.
    EXPECT_EQ(again.at(4).record.desktopPath, "/d/a.doc");
    // 16 header bytes plus five records of 880 bytes make 4416 bytes.
    EXPECT_EQ(fileSize(databasePath()), 16u + 5 * 880);
}

// b is renamed through a copy. A second database then deletes b from the file, after which db's
// update and delete of b fail with 28 and leave db's memory as it was.
TEST_F(FileDatabaseTest, UpdatesAndDeletesGoByRecordIdAndKeepMemoryOnFailure) {
    TQVFileDatabase db;
    open(db);
    ASSERT_EQ(db.insert(entry("/d/a.doc", "a.doc")), 0);
    ASSERT_EQ(db.insert(entry("/d/b.doc", "b.doc")), 0);
    TQVDBRecord &b = db.at(1);

    TQVDBRecord copy = b;
    copy.record.handheldName = "A.DOC";
    // A.DOC clashes with a.doc by a comparison that ignores case, and b keeps its name.
    EXPECT_EQ(db.updateFromCopy(copy, b), kDuplicateEntry);
    copy.record.handheldName = "renamed.doc";
    ASSERT_EQ(db.updateFromCopy(copy, b), 0);
    EXPECT_EQ(b.record.handheldName, "renamed.doc");

    // A record that vanished from the file: not found, memory unchanged.
    TQVFileDatabase other;
    open(other);
    // other deletes b from the file while db still lists b in memory.
    ASSERT_EQ(other.remove(other.at(1)), 0);
    copy.record.handheldName = "again.doc";
    EXPECT_EQ(db.updateFromCopy(copy, b), 28);
    EXPECT_EQ(b.record.handheldName, "renamed.doc");
    EXPECT_EQ(db.remove(b), 28);
    EXPECT_EQ(db.count(), 2u);
    // Removing a through db works; the file then holds only its 16-byte header, although db's
    // memory still lists b.
    EXPECT_EQ(db.remove(db.at(0)), 0);
    EXPECT_EQ(db.count(), 1u);
    EXPECT_EQ(fileSize(databasePath()), 16u);
}

// Writes down the notices in order: kind and handheld name.
class NoticeLog : public EntryListener {
public:
    void entryAdded(TQVDBRecord &e) override { seen.push_back("added " + e.record.handheldName); }
    void entryChanged(TQVDBRecord &e) override { seen.push_back("changed " + e.record.handheldName); }
    void entryRemoved(const TQVDBRecord &e) override { seen.push_back("removed " + e.record.handheldName); }
    void entriesCleared() override { seen.push_back("cleared"); }
    std::vector<std::string> seen;
};

// The expected log holds only stored changes. The refused insert, the refused rename and both
// writes while the file is held add nothing, and the second addListener does not double any
// notice.
TEST_F(FileDatabaseTest, ListenersHearOfStoredChangesOnly) {
    TQVFileDatabase db;
    NoticeLog log;
    db.addListener(&log);
    db.addListener(&log);   // once is enough
    // Opening clears the list first, which gives the first "cleared".
    open(db);
    ASSERT_EQ(db.insert(entry("/d/a.doc", "a.doc")), 0);
    ASSERT_EQ(db.insert(entry("/d/b.doc", "b.doc")), 0);
    EXPECT_EQ(db.insert(entry("/d/c.doc", "A.DOC")), kDuplicateEntry);
    TQVDBRecord copy = db.at(1);
    copy.record.handheldName = "a.doc";
    EXPECT_EQ(db.updateFromCopy(copy, db.at(1)), kDuplicateEntry);
    copy.record.handheldName = "renamed.doc";
    ASSERT_EQ(db.updateFromCopy(copy, db.at(1)), 0);
    // Marking a.doc removed counts as a change and is heard as "changed a.doc".
    db.at(0).record.removed = 1;
    ASSERT_EQ(db.updateInPlace(db.at(0), true), 0);
    // After this remove, at(0) is renamed.doc, which the held writes below target.
    ASSERT_EQ(db.remove(db.at(0)), 0);
    {
        // Held by another process: nothing is stored, nothing is told.
        desktoptest::FileHolder holder(databasePath());
        ASSERT_TRUE(holder.holding());
        copy.record.handheldName = "held.doc";
        EXPECT_NE(db.updateFromCopy(copy, db.at(0)), 0);
        EXPECT_NE(db.remove(db.at(0)), 0);
    }
    // clear gives the last "cleared"; once the listener is removed, the reopen is not logged.
    db.clear();
    db.removeListener(&log);
    open(db);
    EXPECT_EQ(log.seen, (std::vector<std::string>{"cleared", "added a.doc", "added b.doc", "changed renamed.doc",
                                                  "changed a.doc", "removed a.doc", "cleared"}));
}

// Five entries are stored while no card list is given. They are then reopened against card lists
// built from Ann's one slot and the cards table.
TEST_F(FileDatabaseTest, EntriesOfCardsNoLongerListedDisappearOnOpen) {
    const auto table = std::filesystem::path(directory_) / qv::kCardsTableFileName;
    writeCardsTable(table, {kCardA, kCardB});
    palm::users::setSlots(user_, {{1, "SD Slot"}});
    {
        TQVFileDatabase db;
        open(db);
        ASSERT_EQ(db.insert(entry("/d/ram.doc", "ram.doc")), 0);
        ASSERT_EQ(db.insert(entry("/d/a.doc", "a.doc", 2, kCardA)), 0);
        ASSERT_EQ(db.insert(entry("/d/b.doc", "b.doc", 2, kCardB)), 0);
        ASSERT_EQ(db.insert(entry("/d/s0.doc", "s0.doc", 1, qv::slotLocationId(0))), 0);
        ASSERT_EQ(db.insert(entry("/d/s1.doc", "s1.doc", 1, qv::slotLocationId(1))), 0);
    }
    TQVUserManager users;
    ASSERT_TRUE(users.active());

    // An unreadable cards table removes nothing.
    std::filesystem::rename(table, table.string() + ".away");
    // With the table moved away, the list holds only the slot and tableRead reports the table
    // unread, so opening against it drops no entry.
    const TQVCardList noTable = TQVCardList::build(users, user_, table.string());
    EXPECT_FALSE(noTable.tableRead());
    ASSERT_EQ(noTable.cards().size(), 1u);
    TQVFileDatabase keep;
    open(keep, &noTable);
    EXPECT_EQ(keep.count(), 5u);

    std::filesystem::rename(table.string() + ".away", table);
    writeCardsTable(table, {kCardA});   // card B was forgotten
    const TQVCardList cards = TQVCardList::build(users, user_, table.string());
    // The list holds the slot named "SD Slot" first, then card A.
    ASSERT_EQ(cards.cards().size(), 2u);
    EXPECT_EQ(cards.cards()[0].name, "SD Slot");
    TQVFileDatabase db;
    open(db, &cards);
    std::vector<std::string> names;
    for (size_t i = 0; i < db.count(); ++i) names.push_back(db.at(i).record.handheldName);
    // b.doc is dropped because card B left the table, and s1.doc because Ann has only one slot.
    EXPECT_EQ(names, (std::vector<std::string>{"ram.doc", "a.doc", "s0.doc"}));

    // Forgetting a card deletes its entries, never those in RAM.
    db.deleteCardEntries(kCardA);
    // The reopen shows that a.doc is gone while ram.doc and s0.doc stay.
    TQVFileDatabase after;
    open(after, &cards);
    ASSERT_EQ(after.count(), 2u);
    EXPECT_EQ(after.at(0).record.handheldName, "ram.doc");
}

// A list written with the conduit's record size is read, extended and updated without its records
// being rewritten at 880 bytes.
TEST_F(FileDatabaseTest, ListsWrittenByTheConduitKeepTheirRecordSize) {
    // The conduit writes 874-byte records.
    std::filesystem::create_directories(std::filesystem::path(databasePath()).parent_path());
    std::vector<uint8_t> bytes(16);
    // The header is built for 874-byte records, and the record is encoded into exactly that many
    // bytes.
    qv::encodeDBHeader(qv::makeDBHeader(874), std::span<uint8_t, 16>(bytes.data(), 16));
    std::vector<uint8_t> record(874);
    auto conduitEntry = entry("/d/from handheld.doc", "from handheld.doc");
    conduitEntry->record.creationMark = qv::kCreatedByConduit;
    conduitEntry->record.syncedFileTime = 12345;
    ASSERT_TRUE(qv::encodeSyncFileRecord(conduitEntry->record, record));
    bytes.insert(bytes.end(), record.begin(), record.end());
    palmtest::writeFile(databasePath(), bytes);

    TQVFileDatabase db;
    open(db);
    ASSERT_EQ(db.count(), 1u);
    EXPECT_EQ(db.at(0).record, conduitEntry->record);
    // The loaded entry counts as synchronized, and its syncedFileTime is set.
    EXPECT_TRUE(db.at(0).synchronized());
    ASSERT_EQ(db.insert(entry("/d/new.doc", "new.doc")), 0);
    db.at(0).record.status = 1;
    ASSERT_EQ(db.updateInPlace(db.at(0), false), 0);
    // 16 + 2 × 874 = 1764 bytes, so both the new entry and the update kept the 874-byte size.
    EXPECT_EQ(fileSize(databasePath()), 16u + 2 * 874);

    TQVFileDatabase again;
    open(again);
    ASSERT_EQ(again.count(), 2u);
    EXPECT_EQ(again.at(0).record.status, 1);
    EXPECT_EQ(again.at(1).record.desktopPath, "/d/new.doc");
}

// With a second library under id "00000001", two databases are open. Damage to one record of the
// first loses only that record, and the problem is reported for that database alone.
TEST_F(FileDatabaseTest, ADamagedRecordLosesNothingElse) {
    registerLibrary("00000001", STUB_PLUGIN_PATH);
    plugins_ = std::make_unique<TQVPluginsList>();
    ASSERT_EQ(plugins_->size(), 2u);
    {
        TQVFileDatabase db;
        open(db);
        ASSERT_EQ(db.paths().size(), 2u);
        for (const char *name : {"one", "two", "three"}) {
            auto e = entry(std::string("/d/") + name + ".stub", std::string(name) + ".stb");
            // databaseIndex picks the database; 0 is the stub plug-in's list, which is read below.
            e->databaseIndex = 0;
            ASSERT_EQ(db.insert(std::move(e)), 0);
        }
        auto e = entry("/d/word.doc", "word.doc");
        e->databaseIndex = 1;
        ASSERT_EQ(db.insert(std::move(e)), 0);
    }
    // The second record's desktop path loses its terminator.
    const std::string stubList = directory_ + "/StubPlugin/StubSync.dat";
    auto bytes = palmtest::readFile(stubList);
    ASSERT_EQ(bytes.size(), 16u + 3 * 880);
    // Skips the 16-byte header and the first 880-byte record, then writes 'x' over bytes 24 to 283
    // of the second, 260 bytes in all, so no terminator is left among them.
    std::fill(bytes.begin() + 16 + 880 + 24, bytes.begin() + 16 + 880 + 284, uint8_t('x'));
    palmtest::writeFile(stubList, bytes);

    TQVFileDatabase db;
    open(db);
    std::vector<std::string> names;
    for (size_t i = 0; i < db.count(); ++i) names.push_back(db.at(i).record.handheldName);
    EXPECT_EQ(names, (std::vector<std::string>{"one.stb", "three.stb", "word.doc"}));
    EXPECT_NE(db.loadProblems()[0], "");
    EXPECT_EQ(db.loadProblems()[1], "");
}

// While the file is held, insert and remove both answer kDatabaseUnavailable and memory keeps its
// one entry; after stop the same insert succeeds.
TEST_F(FileDatabaseTest, ADatabaseHeldByAnotherProcessAnswers1003AndChangesNothing) {
    TQVFileDatabase db;
    open(db);
    ASSERT_EQ(db.insert(entry("/d/a.doc", "a.doc")), 0);
    desktoptest::FileHolder holder(databasePath());
    ASSERT_TRUE(holder.holding());
    EXPECT_EQ(db.insert(entry("/d/b.doc", "b.doc")), kDatabaseUnavailable);
    EXPECT_EQ(db.remove(db.at(0)), kDatabaseUnavailable);
    EXPECT_EQ(db.count(), 1u);
    holder.stop();
    EXPECT_EQ(db.insert(entry("/d/b.doc", "b.doc")), 0);
}

}  // namespace
