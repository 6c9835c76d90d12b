// HotSyncs with the document plug-in itself, the entries added by the
// desktop program's command line: Word documents become Tarvoc Docs files
// on the handheld and come back as Word documents, new Docs files arrive as
// Word documents, and a document the converter cannot read is reported.
#include "sample_word.h"
#include "sync_test_support.h"

#include <cerrno>

using namespace synctest;

namespace {

// Compared with the first four bytes of a desktop .doc file after a HotSync, as the sign that the
// plug-in wrote a Word document there and not the handheld's text.
const std::string kCompoundMagic = "\xD0\xCF\x11\xE0";

// Runs every sync through the Docs plug-in and writes that plug-in's settings before each test, so
// the Word and Docs conversions are the plug-in's own.
class PluginSyncTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        writeDocsPluginSettings();
    }

    // Overrides the plug-in the base fixture loads, so each sync() in this file uses the Docs
    // plug-in.
    std::string pluginPath() const override { return DOCS_PLUGIN_PATH; }

    // A Word document of these paragraphs written to the desktop folder and
    // added as a Tarvoc Docs file; its handheld name.
    std::string addWordDocument(const std::string &fileName, const std::vector<std::string> &lines) {
        const fs::path file = docs_ / fileName;
        // writeSampleWord returns an empty string when it succeeds and a message otherwise, which
        // the expectation prints.
        const std::string failed = qvtest::writeSampleWord(file, lines);
        EXPECT_TRUE(failed.empty()) << failed;
        // With --handheld-format "Tarvoc Docs" the entry converts the Word file for the handheld
        // instead of copying it as it is.
        const RunResult r = runTool("papyrine", {"add", "--user", "Ann", "--handheld-format", "Tarvoc Docs",
                                                 file.string()});
        EXPECT_EQ(r.status, 0) << r.output;
        // The checks above are EXPECTs, so a failed write or add is reported and a name is still
        // returned; "Report.doc" gives "Report.mwd".
        return fs::path(fileName).replace_extension(".mwd").string();
    }

    // The paragraphs of a Docs file, one a line.
    static std::string docsText(const fs::path &docs) {
        // docsconv text prints the Docs file's paragraphs, one a line; its output is returned even
        // when the status check has failed.
        const RunResult r = runTool("docsconv", {"text", docs.string()});
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
    // The paragraphs of a Word document as the Word reader reads them.
    std::string wordText(const fs::path &word) {
        // Converts the Word file into a scratch Docs file and reads that with docsText, so the
        // desktop and handheld copies are judged by the same reader; each call overwrites
        // read-back.mwd in home_.
        const fs::path docs = home_ / "read-back.mwd";
        const RunResult r = runTool("docsconv", {"word2docs", word.string(), docs.string()});
        EXPECT_EQ(r.status, 0) << r.output;
        return docsText(docs);
    }
};

}  // namespace

TEST_F(PluginSyncTest, WordDocumentsTravelAsDocsFilesAndComeBackAsWordDocuments) {
    const std::string name = addWordDocument("Report.doc", {"Report", "Sales rose in the spring."});
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    const auto entry = entryAt(docs_ / "Report.doc");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->status, qv::kSynchronized) << lastRun_.output;
    EXPECT_EQ(entry->handheldFormat, uint32_t(kDocs));
    // The handheld copy is read from its "docs" container and saved as a desktop file so that
    // docsconv can give its paragraphs; the check is on text, not bytes.
    const auto docs = handheldText(kRam, name, "docs");
    ASSERT_TRUE(docs && !docs->empty());
    palmtest::writeFile(home_ / "docs-copy", std::vector<uint8_t>(docs->begin(), docs->end()));
    EXPECT_EQ(docsText(home_ / "docs-copy"), "Report\nSales rose in the spring.\n");

    // The handheld application saves the document with a changed text.
    const fs::path edited = handheldDocs("edited", "Report\nSales rose in the summer.\n");
    // The same edited file feeds both the edit and the new document, so Memo arrives with Report's
    // changed text.
    device({"doc-edit", "hh", kRam, name, edited.string(), "--container", "docs"});
    // And makes a new one.
    device({"doc-new", "hh", kRam, "Memo", edited.string(), "--container", "docs"});
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    // A sync that converts both ways without trouble leaves no conduit log lines.
    EXPECT_TRUE(conduitLines().empty()) << lastRun_.output;

    EXPECT_EQ(readText(docs_ / "Report.doc").substr(0, 4), kCompoundMagic);
    EXPECT_EQ(wordText(docs_ / "Report.doc"), "Report\nSales rose in the summer.\n") << "written by the Word writer";
    EXPECT_EQ(entryAt(docs_ / "Report.doc")->status, qv::kSynchronized);

    // The handheld's new document lands in syncDir_, not in docs_, as Memo.doc, with Word on the
    // desktop, Docs on the handheld and desktop category 1.
    EXPECT_EQ(readText(syncDir_ / "Memo.doc").substr(0, 4), kCompoundMagic);
    EXPECT_EQ(wordText(syncDir_ / "Memo.doc"), "Report\nSales rose in the summer.\n");
    const auto memo = entryAt(syncDir_ / "Memo.doc");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->desktopFormat, uint32_t(kWord));
    EXPECT_EQ(memo->handheldFormat, uint32_t(kDocs));
    EXPECT_EQ(memo->desktopCategory, 1u);
}

TEST_F(PluginSyncTest, ParagraphsAddedRetypedAndRemovedOnTheHandheldComeBackIntoTheWordDocument) {
    const std::string name = addWordDocument("Letter.doc", {"Dear Ann,", "The roses are out.", "Love, Ben"});
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    const fs::path letter = docs_ / "Letter.doc";
    // The steps build on each other, so their order matters: paragraphs are counted from 1, step
    // two retypes the second paragraph, and step three removes the fourth, the P.S. that step one
    // appended.
    struct Step {
        std::vector<std::string> command;
        std::string text;
    } steps[] = {
        {{"doc-append", "hh", kRam, name, "P.S. The cat is well."},
         "Dear Ann,\nThe roses are out.\nLove, Ben\nP.S. The cat is well.\n"},
        {{"doc-replace", "hh", kRam, name, "2", "The tulips are out."},
         "Dear Ann,\nThe tulips are out.\nLove, Ben\nP.S. The cat is well.\n"},
        {{"doc-remove-paragraph", "hh", kRam, name, "4"}, "Dear Ann,\nThe tulips are out.\nLove, Ben\n"},
    };
    for (const Step &step : steps) {
        // Names the failing step by its command word.
        SCOPED_TRACE(step.command.front());
        device(step.command);
        ASSERT_EQ(sync(), 0) << lastRun_.output;
        EXPECT_TRUE(conduitLines().empty()) << lastRun_.output;
        EXPECT_EQ(wordText(letter), step.text);
        EXPECT_EQ(entryAt(letter)->status, qv::kSynchronized);
    }

    // Edits the handheld cannot make leave the document and its stamp alone.
    const auto before = handheldText(kRam, name, "docs");
    // Each refused command is run directly with runTool so that its non-zero status and its
    // message can be checked; after the three steps the letter has three paragraphs, so 9 and 0
    // are both out of range.
    struct Refused {
        std::vector<std::string> command;
        const char *why;
    } refused[] = {
        {{"doc-replace", "hh", kRam, name, "9", "x"}, "no paragraph 9 (it has 3)"},
        {{"doc-remove-paragraph", "hh", kRam, name, "0"}, "no paragraph 0"},
        {{"doc-append", "hh", kRam, "Nothing.mwd", "x"}, "Nothing.mwd"},
    };
    for (const Refused &r : refused) {
        const RunResult run = runTool("palmdevice", r.command);
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(r.why), std::string::npos) << run.output;
    }
    // Neither the refused commands nor the sync that follows may change the handheld copy or the
    // Word text.
    EXPECT_EQ(handheldText(kRam, name, "docs"), before);
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_EQ(wordText(letter), "Dear Ann,\nThe tulips are out.\nLove, Ben\n");
}

TEST_F(PluginSyncTest, ADocumentTheConverterCannotReadIsReportedWithItsFiles) {
    const std::string name = addWordDocument("Notes.doc", {"Notes", "One line of notes."});
    ASSERT_EQ(sync(), 0);
    const fs::path file = docs_ / "Notes.doc";
    ASSERT_EQ(entryAt(file)->status, qv::kSynchronized) << lastRun_.output;
    const auto before = handheldText(kRam, name, "docs");

    // Overwriting the synchronized file with plain text makes the next desktop-to-handheld
    // conversion fail.
    writeText(file, "not a Word document at all");
    ASSERT_EQ(sync(), -1);
    EXPECT_EQ(entryAt(file)->status, qv::kConversionErrorStatus);
    const auto lines = conduitLines();
    // Three lines: the prefix followed by the converter's own message, then the handheld name and
    // the desktop path; rfind(prefix, 0) == 0 is a prefix test.
    ASSERT_EQ(lines.size(), 3u) << lastRun_.output;
    EXPECT_EQ(lines[0].rfind("Conversion Error : ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("Conversion Error : ").size()) << "the converter's text";
    EXPECT_EQ(lines[1], "Palm File: " + name);
    EXPECT_EQ(lines[2], "PC File: " + file.string());
    EXPECT_EQ(handheldText(kRam, name, "docs"), before) << "the handheld keeps the last good version";
}

TEST_F(PluginSyncTest, ADocsDatabaseHoldingAnotherContainerIsNamedUnreadableAndStaysListed) {
    const fs::path text = home_ / "plain";
    std::ofstream(text) << "plain text, not a Docs container";
    // The database carries the Docs type and creator with mode 1, but its "stream" container holds
    // plain text, so the plug-in cannot read it.
    device({"doc-new", "hh", kRam, "Odd.mwd", text.string(), "--container", "stream", "--type", "QVWD",
            "--creator", "QVMW", "--mode", "1"});
    sync();
    const auto lines = conduitLines();
    // Only two lines: no PC File line follows, and the run fails.
    ASSERT_EQ(lines.size(), 2u) << lastRun_.output;
    EXPECT_EQ(lines[0], "Conduit Error: Palm DB read error");
    EXPECT_EQ(lines[1], "Palm File: Odd.mwd");
    EXPECT_NE(lastRun_.status, 0);
    EXPECT_TRUE(itemNamed(kRam, "Odd.mwd")) << "kept in the handheld's list";
}

TEST_F(PluginSyncTest, AHandheldEditThatCannotBeWrittenIsTheFileErrorItIs) {
    const fs::path text = home_ / "memo.txt", docs = home_ / "memo.mwd";
    std::ofstream(text) << "a short memo\n";
    // docsfromtext builds a Docs file from text; added with mode 1, Memo.mwd comes to the desktop
    // as syncDir_/Memo.doc.
    ASSERT_EQ(runTool("docsfromtext", {docs.string(), text.string()}).status, 0);
    device({"doc-new", "hh", kRam, "Memo.mwd", docs.string(), "--container", "docs", "--mode", "1"});
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    const fs::path memo = syncDir_ / "Memo.doc";
    ASSERT_TRUE(fs::exists(memo)) << lastRun_.output;
    // A text of 100000 characters makes the converted document far larger than the 4096 bytes of
    // room in the first case.
    std::ofstream(text, std::ios::trunc) << std::string(100000, 'x') << "\n";
    ASSERT_EQ(runTool("docsfromtext", {docs.string(), text.string()}).status, 0);
    device({"doc-edit", "hh", kRam, "Memo.mwd", docs.string(), "--container", "docs"});
    const std::string before = readText(memo);

    // Each case syncs with syncDir_ on a small file system sized by room and expects errno's
    // number after the log prefix, with the memo's path in that line; the memo keeps its old text
    // and the entry gets kFileErrorStatus. Both cases use the same pending handheld edit, so the
    // failed first run must leave it to be tried again.
    struct Case { const char *what; long room; int error; } cases[] = {
        {"a full disk", 4096, ENOSPC},
        {"a folder that cannot be written", -1, EROFS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!syncOnSmallDisk(syncDir_, c.room)) GTEST_SKIP() << "no small file system here: " << lastRun_.output;
        const auto lines = conduitLines();
        ASSERT_FALSE(lines.empty()) << lastRun_.output;
        EXPECT_EQ(lines[0].rfind("File Error. WIN32 Error Code: " + std::to_string(c.error), 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(memo.string()), std::string::npos) << lines[0];
        EXPECT_NE(lastRun_.status, 0);
        EXPECT_EQ(readText(memo), before);
        EXPECT_EQ(entryAt(memo)->status, qv::kFileErrorStatus);
    }
}

TEST_F(PluginSyncTest, WithoutTheOfficeProgramTodaysDocumentsFailNamingItAndTheRestTravels) {
    // No office program where the plug-in looks for it.
    const fs::path missing = home_ / "no-qvoffice";
    ::setenv("QV_OFFICE_PROGRAM", missing.c_str(), 1);
    const std::string name = addWordDocument("Report.doc", {"Report", "Sales rose in the spring."});
    const fs::path letter = docs_ / "Letter.docx", copy = docs_ / "Copy.docx";
    // These .docx files are short text with a leading byte prefix, not real documents.
    writeText(letter, "PK\x03\x04 a letter");
    writeText(copy, "PK\x03\x04 kept as it is");
    // Today's formats are listed and added as ever: by default as Docs
    // files, or kept as they are.
    RunResult r = runTool("papyrine", {"add", "--user", "Ann", letter.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    r = runTool("papyrine", {"add", "--user", "Ann", "--handheld-format", "Microsoft Word 2007+", copy.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(entryAt(letter)->desktopFormat, 53u);
    EXPECT_EQ(entryAt(letter)->handheldFormat, uint32_t(kDocs));
    EXPECT_EQ(entryAt(copy)->handheldFormat, 53u);

    // The run fails, yet the old-format Report.doc converts, the copy reaches the handheld byte
    // for byte, and only the letter fails and stays off the handheld.
    EXPECT_EQ(sync(), -1);
    ::unsetenv("QV_OFFICE_PROGRAM");
    EXPECT_EQ(entryAt(docs_ / "Report.doc")->status, qv::kSynchronized) << lastRun_.output;
    EXPECT_TRUE(handheldText(kRam, name, "docs"));
    EXPECT_EQ(entryAt(copy)->status, qv::kSynchronized);
    EXPECT_EQ(handheldText(kRam, entryAt(copy)->handheldName), readText(copy));
    EXPECT_EQ(entryAt(letter)->status, qv::kConversionErrorStatus);
    EXPECT_FALSE(itemNamed(kRam, entryAt(letter)->handheldName));
    const auto lines = conduitLines();
    // Two lines: the message naming the letter and the missing program's path, then the PC File
    // line, with no Palm File line.
    ASSERT_EQ(lines.size(), 2u) << lastRun_.output;
    EXPECT_EQ(lines[0], "Conversion Error : " + letter.string() + " (the office program " + missing.string() +
                            " is missing)");
    EXPECT_EQ(lines[1], "PC File: " + letter.string());
}
