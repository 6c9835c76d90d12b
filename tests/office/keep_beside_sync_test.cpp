// Handheld files that cannot or must not go over their desktop file, through
// real HotSyncs with the document plug-in: an edit of a Lotus 1-2-3 or Word
// Perfect file (formats LibreOffice reads but cannot write) comes back as an
// Excel or Word file beside it, and a Slides file of another presentation
// (qvoffice answers 4; a stand-in qvoffice here) as a new presentation
// beside the desktop one. The desktop file stays as it was, the entry
// follows the new file, and one log line tells of each. A write-back that
// fails names the desktop file, never the temporary one, with the reason.
#include "office_fixtures.h"
#include "office_test_support.h"
#include "sync_test_support.h"

using namespace synctest;

namespace {

class KeepBesideSyncTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        writeDocsPluginSettings();
    }
    void TearDown() override {
        ::unsetenv("QV_OFFICE_PROGRAM");
        ::unsetenv("QV_FAKE_OFFICE");
        SyncTest::TearDown();
    }

    std::string pluginPath() const override { return DOCS_PLUGIN_PATH; }

    fs::path writeDesktop(const std::string &name, const std::vector<uint8_t> &bytes) {
        const fs::path file = docs_ / name;
        writeText(file, std::string(bytes.begin(), bytes.end()));
        return file;
    }
    void add(const fs::path &file) {
        const RunResult r = runTool("papyrine", {"add", "--user", "Ann", file.string()});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    std::string handheldName(const fs::path &file) {
        const auto entry = entryAt(file);
        EXPECT_TRUE(entry) << file;
        return entry ? entry->handheldName : std::string();
    }

    static std::string keptLine(const fs::path &listed, const fs::path &kept, const std::string &because) {
        const std::string name = listed.filename().string();
        return "Kept the handheld's file for " + name + " as the new file " + kept.string() + " (" + because + "); " +
               name + " is unchanged and the entry now follows " + kept.filename().string();
    }

    // The entry that followed the handheld's file to `kept`: the same
    // record, the new path and format, its status telling of it.
    void expectFollowed(const qv::SyncFileRecord &before, const fs::path &kept, int32_t format) {
        const auto entry = entryOf(before.recordId);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->desktopPath, kept.string());
        EXPECT_EQ(entry->desktopFormat, uint32_t(format));
        EXPECT_EQ(entry->handheldName, before.handheldName);
        EXPECT_EQ(entry->status, qv::kKeptAsNewFile);
    }
    // The desktop version of a conflict keeps its own file, with an entry
    // of its own and a handheld file of its own.
    void expectDesktopVersionKept(const fs::path &file, const qv::SyncFileRecord &handheldVersion) {
        const auto entry = entryAt(file);
        ASSERT_TRUE(entry);
        EXPECT_NE(entry->recordId, handheldVersion.recordId);
        EXPECT_EQ(entry->status, qv::kSynchronized);
        EXPECT_TRUE(itemNamed(kRam, entry->handheldName));
    }
};

}  // namespace

TEST_F(KeepBesideSyncTest, EditsOfLotusAndWordPerfectFilesComeBackAsExcelAndWordFilesBesideThem) {
    QV_LIBREOFFICE_OR_SKIP();
    ::unsetenv("QV_OFFICE_PROGRAM");
    const std::vector<uint8_t> worksheet = qvtest::wk1File(), letter = qvtest::wordPerfectFile();
    const fs::path budget = writeDesktop("Budget.wk1", worksheet);
    const fs::path takenName = writeDesktop("Budget.xls", {'s', 'o', 'm', 'e', 'o', 'n', 'e', '\'', 's'});
    const fs::path wpd = writeDesktop("Letter.wpd", letter);
    const fs::path plan = writeDesktop("Plan.wk1", worksheet);
    for (const fs::path &file : {budget, wpd, plan}) add(file);
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    const auto budgetEntry = entryAt(budget), letterEntry = entryAt(wpd), planEntry = entryAt(plan);
    ASSERT_TRUE(budgetEntry && letterEntry && planEntry);
    EXPECT_EQ(budgetEntry->handheldFormat, 21u);
    EXPECT_EQ(letterEntry->handheldFormat, 1u);

    // The handheld application saves each; Plan.wk1 changes on the desktop
    // too (a conflict: both versions are kept).
    editOnHandheld(kRam, budgetEntry->handheldName, "the workbook, edited on the handheld");
    editOnHandheld(kRam, letterEntry->handheldName, "the letter, edited on the handheld");
    editOnHandheld(kRam, planEntry->handheldName, "the plan, edited on the handheld");
    writeDesktop("Plan.wk1", worksheet);
    EXPECT_NE(sync(), 0) << "the log tells of the new files";

    const fs::path keptBudget = docs_ / "Budget(1).xls", keptLetter = docs_ / "Letter.doc",
                   keptPlan = docs_ / "Plan.xls";
    EXPECT_EQ(joinedLines(conduitLines()),
              joinedLines({keptLine(budget, keptBudget, "no Lotus 1-2-3 (*.wk1) file can be written"),
                      keptLine(wpd, keptLetter, "no Word Perfect file can be written"),
                      keptLine(plan, keptPlan, "no Lotus 1-2-3 (*.wk1) file can be written")}))
        << lastRun_.output;
    EXPECT_EQ(readText(keptBudget), "the workbook, edited on the handheld");
    EXPECT_EQ(readText(keptLetter), "the letter, edited on the handheld");
    EXPECT_EQ(readText(keptPlan), "the plan, edited on the handheld");
    // Nothing the user made is touched.
    EXPECT_EQ(readText(budget), std::string(worksheet.begin(), worksheet.end()));
    EXPECT_EQ(readText(takenName), "someone's");
    EXPECT_EQ(readText(wpd), std::string(letter.begin(), letter.end()));
    EXPECT_EQ(readText(plan), std::string(worksheet.begin(), worksheet.end()));
    expectFollowed(*budgetEntry, keptBudget, 21);
    expectFollowed(*letterEntry, keptLetter, 1);
    expectFollowed(*planEntry, keptPlan, 21);
    EXPECT_FALSE(entryAt(budget));
    EXPECT_FALSE(entryAt(wpd));
    // No numbered copy of the conflict's desktop version is left.
    expectDesktopVersionKept(plan, *planEntry);
    EXPECT_FALSE(fs::exists(docs_ / "Plan(1).wk1"));
    EXPECT_EQ(readList().size(), 4u);

    // From then on the entries follow the new files: quiet, and the next
    // handheld edit goes into the kept file.
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_TRUE(conduitLines().empty()) << joinedLines(conduitLines());
    EXPECT_EQ(entryOf(budgetEntry->recordId)->status, qv::kSynchronized);
    editOnHandheld(kRam, budgetEntry->handheldName, "edited once more");
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_EQ(readText(keptBudget), "edited once more");
    EXPECT_FALSE(fs::exists(docs_ / "Budget(2).xls"));
    EXPECT_EQ(readText(budget), std::string(worksheet.begin(), worksheet.end()));
    officetest::expectNothingLeft();
}

TEST_F(KeepBesideSyncTest, ASlidesFileOfAnotherPresentationBecomesANewPresentationBesideTheDeck) {
    // A stand-in qvoffice: Slides files written onto a presentation that
    // holds something come from another one.
    ::setenv("QV_OFFICE_PROGRAM", FAKE_OFFICE_PATH, 1);
    ::setenv("QV_FAKE_OFFICE", "other-document", 1);
    const std::vector<uint8_t> deck = {'t', 'h', 'e', ' ', 'd', 'e', 'c', 'k'};
    const fs::path ppt = writeDesktop("Deck.ppt", deck), pptx = writeDesktop("Deck.pptx", deck),
                   talk = writeDesktop("Talk.ppt", deck);
    for (const fs::path &file : {ppt, pptx, talk}) add(file);
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    const auto pptEntry = entryAt(ppt), pptxEntry = entryAt(pptx), talkEntry = entryAt(talk);
    ASSERT_TRUE(pptEntry && pptxEntry && talkEntry);

    // Another presentation is beamed over each handheld copy; Talk.ppt is
    // edited on the desktop too.
    for (const fs::path &file : {ppt, pptx, talk})
        device({"doc-edit", "hh", kRam, handheldName(file), (docs_ / "Deck.ppt").string(), "--container", "slides"});
    const std::vector<uint8_t> edited = {'t', 'h', 'e', ' ', 't', 'a', 'l', 'k', ',', ' ', 'e', 'd', 'i', 't', 'e', 'd'};
    writeDesktop("Talk.ppt", edited);
    EXPECT_NE(sync(), 0) << "the log tells of the new presentations";

    const std::string because = "it is not a version of ";
    const std::string why = ": its slides come from another presentation";
    const fs::path keptPpt = docs_ / "Deck(1).ppt", keptPptx = docs_ / "Deck(1).pptx", keptTalk = docs_ / "Talk(1).ppt";
    EXPECT_EQ(joinedLines(conduitLines()), joinedLines({keptLine(ppt, keptPpt, because + "Deck.ppt" + why),
                                              keptLine(pptx, keptPptx, because + "Deck.pptx" + why),
                                              keptLine(talk, keptTalk, because + "Talk.ppt" + why)}))
        << lastRun_.output;
    // Made as new presentations, never over the user's decks.
    for (const fs::path &kept : {keptPpt, keptPptx, keptTalk}) EXPECT_EQ(readText(kept), "converted") << kept;
    EXPECT_EQ(readText(ppt), std::string(deck.begin(), deck.end()));
    EXPECT_EQ(readText(pptx), std::string(deck.begin(), deck.end()));
    EXPECT_EQ(readText(talk), std::string(edited.begin(), edited.end()));
    expectFollowed(*pptEntry, keptPpt, 31);
    expectFollowed(*pptxEntry, keptPptx, 55);
    expectFollowed(*talkEntry, keptTalk, 31);
    expectDesktopVersionKept(talk, *talkEntry);
    EXPECT_FALSE(fs::exists(docs_ / "Talk(2).ppt"));
    EXPECT_EQ(readList().size(), 4u);
    for (const auto &entry : fs::directory_iterator(docs_))
        EXPECT_EQ(entry.path().string().find(".TMP"), std::string::npos) << entry.path();

    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_TRUE(conduitLines().empty()) << joinedLines(conduitLines());
    EXPECT_EQ(entryOf(pptEntry->recordId)->status, qv::kSynchronized);
    EXPECT_EQ(entryOf(pptEntry->recordId)->desktopPath, keptPpt.string());
    officetest::expectNothingLeft();
}

TEST_F(KeepBesideSyncTest, AFailedWriteBackNamesTheDesktopFileWithTheReason) {
    ::setenv("QV_OFFICE_PROGRAM", FAKE_OFFICE_PATH, 1);
    ::setenv("QV_FAKE_OFFICE", "other-document", 1);
    const std::vector<uint8_t> deck = {'t', 'h', 'e', ' ', 'd', 'e', 'c', 'k'};
    const fs::path ppt = writeDesktop("Deck.ppt", deck);
    add(ppt);
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    const std::string name = handheldName(ppt);
    device({"doc-edit", "hh", kRam, name, ppt.string(), "--container", "slides"});
    // qvoffice refuses the handheld's version.
    ::setenv("QV_FAKE_OFFICE", "answer:1", 1);
    EXPECT_NE(sync(), 0);
    EXPECT_EQ(joinedLines(conduitLines()), joinedLines({"Conversion Error : " + ppt.string() + " (fake reason)",
                                                        "Palm File: " + name, "PC File: " + ppt.string()}))
        << lastRun_.output;
    EXPECT_EQ(entryAt(ppt)->status, qv::kConversionErrorStatus);
    EXPECT_EQ(readText(ppt), std::string(deck.begin(), deck.end()));
    EXPECT_FALSE(fs::exists(docs_ / "Deck.ppt.TMP"));

    // Another presentation that cannot be made a new one either: the error
    // names the desktop file, as the new one was never made.
    device({"doc-edit", "hh", kRam, name, ppt.string(), "--container", "slides"});
    ::setenv("QV_FAKE_OFFICE", "other-document:1", 1);
    EXPECT_NE(sync(), 0);
    EXPECT_EQ(conduitLines().at(0), "Conversion Error : " + ppt.string() + " (fake reason)") << lastRun_.output;
    EXPECT_EQ(entryAt(ppt)->status, qv::kConversionErrorStatus);
    EXPECT_EQ(readText(ppt), std::string(deck.begin(), deck.end()));
    EXPECT_FALSE(fs::exists(docs_ / "Deck(1).ppt"));
    EXPECT_FALSE(fs::exists(docs_ / "Deck(1).ppt.TMP"));
    officetest::expectNothingLeft();
}
