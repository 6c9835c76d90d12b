// The edits of listed entries against the built plug-in and record database
// library: what each edit stores, the text it gives the user when it
// cannot, and that a refused edit leaves the entry and its database as they
// were; adding a batch that is stopped; removing entries.
#include "desktop_fixture.h"
#include "entry_edits.h"
#include "card_records.h"
#include "plugin_host.h"

namespace {

using namespace desktop;
using desktoptest::DesktopTest;
using desktoptest::FileHolder;

// Each test gets the plug-in registered, a user named Ann and data_ loaded for her. load() gives
// further, separate views, and the tests use them to see what the database file holds rather than
// what data_ keeps in memory.
class EntryEditTest : public DesktopTest {
protected:
    // registerPlugin and addUser run before load(), so the first DesktopData is built with both
    // already in place.
    void SetUp() override {
        DesktopTest::SetUp();
        registerPlugin();
        ann_ = addUser("Ann");
        data_ = load();
    }
    // A failed selectUser is reported with the text it gave, yet the object is still returned to
    // the caller.
    std::unique_ptr<DesktopData> load() {
        auto data = std::make_unique<DesktopData>();
        std::string problem;
        EXPECT_TRUE(data->selectUser(ann_, problem)) << problem;
        return data;
    }
    // Adds a file through addEntry to data_, in RAM unless a target is given; callers test the
    // pointer for null before using it.
    TQVDBRecord *add(const std::string &file, AddTarget where = AddTarget::ram()) {
        return addEntry(*data_, where, file);
    }
    // The entry as its database holds it.
    qv::SyncFileRecord stored(const TQVDBRecord &e) {
        // Reloads instead of reading data_, then matches by recordId; a default-constructed record
        // comes back when the id is no longer stored.
        auto fresh = load();
        for (size_t i = 0; i < fresh->files().count(); ++i)
            if (fresh->files().at(i).record.recordId == e.record.recordId) return fresh->files().at(i).record;
        return {};
    }
    // Holds data_'s first database file so that writes to it fail while the holder lives; the
    // caller owns it, and a reset or the end of its scope releases it.
    std::unique_ptr<FileHolder> holdDatabase() {
        auto holder = std::make_unique<FileHolder>(data_->files().paths()[0]);
        EXPECT_TRUE(holder->holding());
        return holder;
    }

    uint32_t ann_ = 0;
    std::unique_ptr<DesktopData> data_;
};

// Each case starts from lists holding only Taken.txt and the edited Note.txt, gives Note.txt a
// stored status of 4, runs one edit, then checks the outcome, the memory record and the file.
TEST_F(EntryEditTest, EachEditStoresItsValueOrSaysWhyNotAndKeepsTheEntry) {
    enum Edit { Rename, CardFolder, Relink, Category };
    struct Case {
        const char *what;
        Edit edit;
        std::string value;
        bool held;                        // the database is held by another process
        EditProblem problem;
        std::string message;
    };
    const qv::Guid card = {0xC1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    TQVCard slot;
    slot.kind = qv::kCardMemoryCard;
    slot.identity = card;
    const std::string other = makeFile("elsewhere/Other.txt"), word = makeFile("elsewhere/Letter.doc");
    // BadInput cases expect outcome.entry to be null and NotStored cases expect it to name the
    // edited entry; a 32-character name already counts as bad input for RAM.
    const Case cases[] = {
        {"renamed", Rename, "Memo.txt", false, EditProblem::None, ""},
        {"a name of RAM's limit", Rename, std::string(32, 'n'), false, EditProblem::BadInput, "Invalid database name"},
        {"a reserved name", Rename, "con", false, EditProblem::BadInput, "Invalid database name"},
        {"the other entry's name", Rename, "Taken.txt", false, EditProblem::NotStored,
         "A file with name Taken.txt already exists."},
        {"rename, list held", Rename, "Memo.txt", true, EditProblem::NotStored, "Database error"},
        {"card folder", CardFolder, "/Palm/Docs", false, EditProblem::None, ""},
        {"relative card folder", CardFolder, "Docs", false, EditProblem::BadInput, "Invalid Path"},
        {"relinked", Relink, other, false, EditProblem::None, ""},
        {"relinked to another format", Relink, word, false, EditProblem::BadInput,
         "The format of the selected file is different than the original. Please select a file with the same "
         "format."},
        {"relinked to an unknown format", Relink, makeFile("elsewhere/Photo.xyz"), false, EditProblem::BadInput,
         makeFile("elsewhere/Photo.xyz") + " : unknown file format"},
        {"relinked to the other entry's file", Relink, "", false, EditProblem::NotStored,
         "The item cannot be modified. The same file is already added or the new file type is unknown."},
        {"category", Category, "3", false, EditProblem::None, ""},
        {"category, list held", Category, "3", true, EditProblem::NotStored, "Internal error. Cannot change category."},
    };
    // Counter that gives each case its own folder, so that no case's files share a desktop path
    // with an earlier case's.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = "case" + std::to_string(n++) + "/";
        // Each case on empty lists, so that the names are free.
        while (data_->files().count() > 0) ASSERT_EQ(data_->files().remove(data_->files().at(0)), 0);
        TQVDBRecord *taken = add(folder + "Taken.txt");
        // Only the CardFolder cases put Note.txt on the card; every other edit works on a RAM
        // entry.
        TQVDBRecord *e = add(folder + "Note.txt", c.edit == CardFolder ? AddTarget::of(slot) : AddTarget::ram());
        ASSERT_TRUE(taken && e);
        TQVDBRecord changed = *e;
        // A stored status of 4 lets the Relink case show a reset to 0 and lets the refused cases
        // show the status kept.
        changed.record.status = 4;
        ASSERT_EQ(data_->files().updateFromCopy(changed, *e), 0);
        const qv::SyncFileRecord before = e->record;
        // The holder is released right after the edit, before stored() reloads the database.
        auto holder = c.held ? holdDatabase() : nullptr;
        EditOutcome outcome;
        switch (c.edit) {
        case Rename: outcome = renameEntry(data_->files(), *e, c.value); break;
        case CardFolder: outcome = setCardFolder(data_->files(), {e}, c.value); break;
        case Relink:
            // An empty value stands for Taken.txt's desktop path, which only exists once taken has
            // been added.
            outcome = relinkEntry(*data_->plugins(), data_->files(), *e,
                                  c.value.empty() ? taken->record.desktopPath : c.value);
            break;
        case Category: outcome = setPalmCategory(data_->files(), {e}, uint32_t(std::stoul(c.value))); break;
        }
        holder.reset();
        EXPECT_EQ(outcome.problem, c.problem);
        EXPECT_EQ(outcome.message, c.message);
        // A refused edit must leave both the in-memory record and the stored one equal to the
        // snapshot taken after the status change.
        if (!outcome.ok()) {
            EXPECT_EQ(outcome.entry, c.problem == EditProblem::NotStored ? e : nullptr);
            EXPECT_TRUE(e->record == before);
            EXPECT_TRUE(stored(*e) == before);
            continue;
        }
        // On success, memory and file must agree before the edited field itself is checked.
        EXPECT_TRUE(stored(*e) == e->record);
        switch (c.edit) {
        case Rename: EXPECT_EQ(e->record.handheldName, c.value); break;
        case CardFolder: EXPECT_EQ(e->record.cardFolder, c.value); break;
        case Relink:
            EXPECT_EQ(e->record.desktopPath, c.value);
            EXPECT_EQ(e->record.status, 0u);   // the new file has not travelled yet
            break;
        case Category: EXPECT_EQ(e->record.palmCategory, 3u); break;
        }
    }
}

// clash is moved to /Elsewhere first, so moving first there too would put two card entries named
// Note.txt in one folder. The batch stops at first and never reaches last.
TEST_F(EntryEditTest, AnEditOfSeveralEntriesStopsAtTheFirstThatCannotTakeIt) {
    TQVCard slot;
    slot.kind = qv::kCardMemoryCard;
    slot.identity = {0xC1};
    const AddTarget card = AddTarget::of(slot);
    // Named "Note.txt" as the first one, in another card folder.
    TQVDBRecord *clash = add("two/Note.txt", card);
    ASSERT_TRUE(clash);
    TQVDBRecord moved = *clash;
    moved.record.cardFolder = "/Elsewhere";
    ASSERT_EQ(data_->files().updateFromCopy(moved, *clash), 0);
    TQVDBRecord *first = add("one/Note.txt", card);
    TQVDBRecord *last = add("three/Last.txt", card);
    ASSERT_TRUE(first && last);

    const EditOutcome outcome = setCardFolder(data_->files(), {first, clash, last}, "/Elsewhere");
    EXPECT_EQ(outcome.problem, EditProblem::NotStored);
    EXPECT_EQ(outcome.entry, first);
    EXPECT_EQ(outcome.message, "A file with name Note.txt already exists.");
    // last keeps the folder it got when added, which shows that nothing after the refused entry
    // was stored.
    EXPECT_EQ(stored(*last).cardFolder, "/Documents");

    // The same three entries take a category without refusal, so the stop above came from the
    // folder clash and not from the list.
    const EditOutcome category = setPalmCategory(data_->files(), {first, clash, last}, 2);
    EXPECT_TRUE(category.ok());
    for (TQVDBRecord *e : {first, clash, last}) EXPECT_EQ(stored(*e).palmCategory, 2u);
}

TEST_F(EntryEditTest, AStoppedBatchReportsTheRestAsCancelled) {
    std::vector<std::string> paths;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"}) paths.push_back(makeFile(name));
    paths.insert(paths.begin() + 1, makeFile("Photo.xyz"));
    FileAdder adder(*data_->plugins(), data_->files(), data_->settings(), nullptr);
    std::vector<size_t> asked;
    const AddReport report = addBatch(adder, AddTarget::ram(), paths, [&](size_t done) {
        asked.push_back(done);
        return done < 3;
    });
    EXPECT_EQ(asked, (std::vector<size_t>{0, 1, 2, 3}));
    ASSERT_EQ(report.added.size(), 2u);
    ASSERT_EQ(report.failures.size(), 3u);
    EXPECT_EQ(report.failures[0].fileName, "Photo.xyz");
    EXPECT_EQ(report.failures[0].code, kAddNotSupported);
    EXPECT_EQ(report.failures[1].fileName, "c.txt");
    EXPECT_EQ(report.failures[1].code, kAddCanceled);
    EXPECT_EQ(report.failures[2].fileName, "d.txt");
    EXPECT_EQ(report.failures[2].code, kAddCanceled);
    // A fresh load holds only the two added entries, so the cancelled files were never stored.
    EXPECT_EQ(load()->files().count(), 2u);
}

// An entry never sent is deleted, while one with a synced time stays and is marked removed. While
// the database is held, both entries stay and are named in the returned message.
TEST_F(EntryEditTest, RemovingDeletesNewEntriesMarksSentOnesAndNamesTheOnesThatStay) {
    TQVDBRecord *fresh = add("Fresh.txt");
    TQVDBRecord *sent = add("Sent.txt");
    ASSERT_TRUE(fresh && sent);
    TQVDBRecord synced = *sent;
    // A syncedFileTime of 1 makes Sent.txt count as already sent.
    synced.record.syncedFileTime = 1;
    ASSERT_EQ(data_->files().updateFromCopy(synced, *sent), 0);

    {
        auto holder = holdDatabase();
        // The null pointer in the list is passed over; the message names only the two real
        // entries, one per line after the heading.
        EXPECT_EQ(removeEntries(data_->files(), {fresh, nullptr, sent}),
                  "The following files could not be removed because their list is in use:\nFresh.txt\nSent.txt");
    }
    EXPECT_EQ(sent->record.removed, 0u);   // not stored, so not marked
    EXPECT_EQ(data_->files().count(), 2u);

    // An empty string is the answer when every entry was handled.
    EXPECT_EQ(removeEntries(data_->files(), {fresh, sent}), "");
    auto again = load();
    ASSERT_EQ(again->files().count(), 1u);
    EXPECT_EQ(again->files().at(0).record.handheldName, "Sent.txt");
    EXPECT_EQ(again->files().at(0).record.removed, 1u);
}

}  // namespace
