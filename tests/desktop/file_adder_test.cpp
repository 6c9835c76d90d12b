// Adding files against the built plug-in and record database library: the
// add result codes, RAM names and the "Incorrect File Name" question, card
// entries, sync modes and the settings file.
#include "card_records.h"
#include "desktop_fixture.h"
#include "desktop_settings.h"
#include "entry_edits.h"
#include "file_adder.h"
#include "home.h"

namespace {

using namespace desktop;
using desktoptest::DesktopTest;
using desktoptest::ScriptedQuestion;

// Each test has the plug-in registered and Ann created. Files are added through load() and add(),
// and the settings tests write the settings file before any load.
class FileAdderTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        registerPlugin();
        user_ = addUser("Ann");
    }

    // The desktop data with Ann's lists loaded.
    std::unique_ptr<DesktopData> load() {
        auto data = std::make_unique<DesktopData>();
        std::string problem;
        EXPECT_TRUE(data->selectUser(user_, problem)) << problem;
        return data;
    }

    // Each call builds its own FileAdder over data, so the question and the target hold for that
    // one batch only.
    AddReport add(DesktopData &data, const std::vector<std::string> &paths, FileNameQuestion *question = nullptr,
                  AddTarget target = AddTarget::ram()) {
        FileAdder adder(*data.plugins(), data.files(), data.settings(), question);
        return adder.addFiles(target, paths);
    }

    uint32_t user_ = 0;
};

// The first add shows every field a new RAM entry gets. The second batch of six paths adds only
// readme.txt and reports the other five in the order they were given.
TEST_F(FileAdderTest, EachFileThatCannotBeAddedIsReportedWithItsReason) {
    auto data = load();
    const std::string doc = makeFile("a/Letter.doc");
    const auto first = add(*data, {doc});
    ASSERT_EQ(first.added.size(), 1u);
    const qv::SyncFileRecord &r = first.added[0]->record;
    EXPECT_EQ(r.handheldName, "Letter.doc");
    EXPECT_EQ(r.desktopFormat, 1u);
    EXPECT_EQ(r.handheldFormat, 1u);   // the plug-in's default keeps Word as Word
    EXPECT_EQ(r.desktopCategory, 1u);
    EXPECT_EQ(r.pluginId, 1u);
    EXPECT_EQ(r.syncMode, 1u);
    EXPECT_EQ(r.creationMark, 9u);
    EXPECT_EQ(r.cardFolder, "/Documents");
    EXPECT_EQ(r.locationKind, 0u);
    EXPECT_EQ(r.syncedFileTime, 0u);
    EXPECT_FALSE(qv::isZeroGuid(r.recordId));
    // A value above 40000 shows the date was stamped and not left at zero.
    EXPECT_GT(r.dateAdded, 40000.0);

    // A desktop path longer than a record holds cannot be stored.
    const std::string deep = makeFile(std::string(120, 'd') + "/" + std::string(120, 'e') + "/deep.txt");
    // The deep path's folders and name alone come to 120+1+120+1+8 = 250 characters, and the
    // folder makeFile puts them in takes it past 259. makeFile("a/Letter.doc") made home_/docs/a a
    // folder, which is why that path is refused as not a file, while gone.doc was never made.
    const auto report = add(*data, {doc, makeFile("b/notes.xyz"), (home_ / "docs" / "a").string(),
                                    (home_ / "docs" / "gone.doc").string(), deep, makeFile("b/readme.txt")});
    ASSERT_EQ(report.added.size(), 1u);
    EXPECT_EQ(report.added[0]->record.handheldName, "readme.txt");
    ASSERT_EQ(report.failures.size(), 5u);
    const std::pair<std::string, std::string> expected[] = {
        {"Letter.doc", "Already added"},
        {"notes.xyz", "Not supported file format"},
        {"a", "The item is not a file"},
        {"gone.doc", "The file does not exist"},
        {"deep.txt", "The path is too long (259 characters at most)"},
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(report.failures[i].fileName, expected[i].first);
        EXPECT_EQ(addResultText(report.failures[i].code), expected[i].second);
    }
}

// The taken name report.doc is offered as report(1).doc. The three rounds show a cancel, an
// invalid answer, and an answer that clashes with a stored name.
TEST_F(FileAdderTest, ATakenRamNameIsNumberedAndTheUserConfirmsIt) {
    auto data = load();
    ASSERT_EQ(add(*data, {makeFile("a/report.doc")}).added.size(), 1u);

    // Cancelled: nothing is added.
    ScriptedQuestion cancel({std::nullopt});
    // The nullopt answer is the user cancelling the question.
    auto report = add(*data, {makeFile("b/report.doc")}, &cancel);
    EXPECT_EQ(cancel.asked, (std::vector<std::string>{"report(1).doc"}));
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(std::string(addResultText(report.failures[0].code)), "Canceled");
    EXPECT_EQ(data->files().count(), 1u);

    // An invalid answer asks again with that text; the confirmed name is kept.
    ScriptedQuestion answers({"con", "Report B.doc"});
    // "con" is refused as a handheld name, so the second question shows "con" itself.
    report = add(*data, {makeFile("b/report.doc")}, &answers);
    EXPECT_EQ(answers.asked, (std::vector<std::string>{"report(1).doc", "con"}));
    ASSERT_EQ(report.added.size(), 1u);
    EXPECT_EQ(report.added[0]->record.handheldName, "Report B.doc");

    // A confirmed name another entry has is put to the user again.
    ScriptedQuestion taken({"REPORT.DOC", "Report C.doc"});
    // REPORT.DOC differs only in case from the stored report.doc, and it is refused like any
    // clash.
    report = add(*data, {makeFile("c/report.doc")}, &taken);
    EXPECT_EQ(taken.asked, (std::vector<std::string>{"report(1).doc", "REPORT.DOC"}));
    ASSERT_EQ(report.added.size(), 1u);
    EXPECT_EQ(report.added[0]->record.handheldName, "Report C.doc");
}

// A 44-character name is offered cut to 27 L plus ".doc", which makes 31 characters, one under the
// 32 that the rename cases refuse for RAM.
TEST_F(FileAdderTest, ALongOrInvalidNameIsPutToTheUser) {
    auto data = load();
    ScriptedQuestion accept({"accepted.doc"});
    const auto report = add(*data, {makeFile(std::string(40, 'L') + ".doc")}, &accept);
    EXPECT_EQ(accept.asked, (std::vector<std::string>{std::string(27, 'L') + ".doc"}));
    ASSERT_EQ(report.added.size(), 1u);

    // A free name the handheld cannot take is put to the user as well.
    ScriptedQuestion rename({"lead.txt"});
    // " lead.txt" is not taken but starts with a space, and the question shows it unchanged.
    ASSERT_EQ(add(*data, {makeFile(" lead.txt")}, &rename).added.size(), 1u);
    EXPECT_EQ(rename.asked, (std::vector<std::string>{" lead.txt"}));
}

TEST_F(FileAdderTest, SyncModesAndCardFolderComeFromTheSettingsAndTheFormat) {
    // The settings file is written before load(), so the DesktopData it builds reads PalmSyncType
    // 0 for RAM, CardSyncType 1 for cards and /Books as the card folder.
    std::ofstream(platform::programFolder() / kDesktopSettingsFile)
        << "[Settings]\nPalmSyncType=0\nCardSyncType=1\nDefCardDir=/Books\n";
    // One slot for Ann gives load() a card list holding exactly that slot.
    palm::users::setSlots(user_, {{1, "SD Slot"}});
    auto data = load();
    ASSERT_TRUE(data->cards());
    ASSERT_EQ(data->cards()->cards().size(), 1u);

    const auto ram = add(*data, {makeFile("ram.txt")});
    ASSERT_EQ(ram.added.size(), 1u);
    EXPECT_EQ(ram.added[0]->record.syncMode, 0u);
    EXPECT_EQ(ram.added[0]->record.cardFolder, "/Books");

    // A 78-byte Palm database header with the name Novel1 at its start and the type and creator
    // TEXt and REAd at offset 60, which marks a Palm Doc file.
    std::string header(78, '\0');
    header.replace(0, 6, "Novel1");
    header.replace(60, 8, "TEXtREAd");
    // Both files go to the slot, which is the first card of the list.
    const auto slot = add(*data, {makeFile("My Novel.pdb", header), makeFile("card.txt")}, nullptr,
                          AddTarget::of(data->cards()->cards()[0]));
    ASSERT_EQ(slot.added.size(), 2u);
    const qv::SyncFileRecord &novel = slot.added[0]->record;
    EXPECT_EQ(novel.syncMode, 0u);   // Palm Doc files are only copied
    EXPECT_EQ(novel.handheldName, "My Novel.pdb");   // card names keep the desktop name
    EXPECT_EQ(novel.locationKind, 1u);
    EXPECT_EQ(novel.locationId, qv::slotLocationId(0));
    EXPECT_EQ(slot.added[1]->record.syncMode, 1u);

    // In RAM a Palm Doc file takes the name stored in it.
    const auto pdbInRam = add(*data, {makeFile("Other Novel.pdb", header)});
    ASSERT_EQ(pdbInRam.added.size(), 1u);
    EXPECT_EQ(pdbInRam.added[0]->record.handheldName, "Novel1.pdb");
}

TEST_F(FileAdderTest, BadSettingsValuesFallBackToTheirDefaults) {
    // PalmSyncType 7 and the folder ..\outside are both refused and fall back: the sync type to 1
    // and the folder to the "/Documents" passed to loadDesktopSettings. CardSyncType, which is
    // absent, also reads as 1.
    std::ofstream(platform::programFolder() / kDesktopSettingsFile)
        << "[Settings]\nPalmSyncType=7\nDefCardDir=..\\outside\n";
    DesktopSettings settings;
    std::string error;
    ASSERT_TRUE(loadDesktopSettings(desktopSettingsPath(), "/Documents", settings, error));
    EXPECT_EQ(settings.palmSyncType, 1);
    EXPECT_EQ(settings.cardSyncType, 1);
    EXPECT_EQ(settings.defCardDir, "/Documents");
    // A changed value survives a save and a reload.
    settings.cardSyncType = 0;
    ASSERT_TRUE(saveDesktopSettings(desktopSettingsPath(), settings, error));
    DesktopSettings back;
    ASSERT_TRUE(loadDesktopSettings(desktopSettingsPath(), "/Documents", back, error));
    EXPECT_EQ(back.cardSyncType, 0);
}

// Format 6 renames Letter.doc to Letter.mwd. The script with no answers shows that no question was
// put, and the reload shows that the new name was stored.
TEST_F(FileAdderTest, ChangingTheHandheldFormatRenamesTheEntry) {
    auto data = load();
    const auto report = add(*data, {makeFile("Letter.doc")});
    ASSERT_EQ(report.added.size(), 1u);
    TQVDBRecord &entry = *report.added[0];
    ScriptedQuestion none({});
    FileAdder adder(*data->plugins(), data->files(), data->settings(), &none);
    ASSERT_TRUE(changeHandheldFormat(data->files(), adder, entry, 6));
    EXPECT_EQ(entry.record.handheldFormat, 6u);
    EXPECT_EQ(entry.record.handheldName, "Letter.mwd");
    EXPECT_TRUE(none.asked.empty());

    auto reloaded = load();
    ASSERT_EQ(reloaded->files().count(), 1u);
    EXPECT_EQ(reloaded->files().at(0).record.handheldName, "Letter.mwd");
}

}  // namespace
