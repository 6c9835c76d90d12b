// Real HotSyncs of desktop documents whose Docs file a person edits on the
// handheld, with the plug-in and the real LibreOffice: only the edited
// paragraph changes in the desktop document, headers, notes, comments and
// tracked changes stay, every fallback converts the handheld's document
// whole with one HotSync log line and the edit arrives, the setting off
// converts whole without a word, and a desktop file changed at the same
// time still gives the conflict copy.
#include "office_test_support.h"
#include "sync_test_support.h"

#include "corpus_dir.h"
#include "docs_edits.h"
#include "docs_merge_plan.h"
#include "docs_paragraphs.h"
#include "keep_formatting.h"
#include "office_package.h"

using namespace synctest;
using mergetest::DocsEdit;
using mergetest::occurrences;
using mergetest::packagePart;

namespace {

// One handheld edit to apply. `paragraph` is read only by Replace and Remove, and Append adds at
// the end, so its 0 is ignored. `text` is unused by Remove.
struct DocsEditStep {
    DocsEdit kind;
    size_t paragraph;
    std::u16string text;
};

// Keeps each UTF-16 unit below 0x80 as is and turns every other unit into '?', so u"café" becomes
// "caf?". A surrogate pair becomes two '?'. The compared texts only need to match each other, not
// be readable.
std::string narrow(const std::u16string &text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

// What the desktop document holds beyond its body text, as LibreOffice
// writes it into an OpenDocument file.
struct Kept {
    // Counts of marker strings in the document, not booleans, so a duplicated header or comment
    // shows up as 2. The defaulted == compares all six counts.
    int header = 0, footer = 0, footnotes = 0, comments = 0, trackedChanges = 0, bookmarks = 0;
    bool operator==(const Kept &) const = default;
};

// Lets gtest print both sides of a failed Kept comparison.
std::ostream &operator<<(std::ostream &out, const Kept &k) {
    return out << "header " << k.header << ", footer " << k.footer << ", footnotes " << k.footnotes << ", comments "
               << k.comments << ", tracked changes " << k.trackedChanges << ", bookmarks " << k.bookmarks;
}

class DocsMergeSyncTest : public SyncTest {
protected:
    // Skips before the base SetUp, so nothing is prepared when LibreOffice is absent.
    // QV_OFFICE_PROGRAM is cleared so a syncing plug-in does not pick up a setting from the
    // environment; only scoped setters in this file set it.
    void SetUp() override {
        QV_LIBREOFFICE_OR_SKIP();
        SyncTest::SetUp();
        ::unsetenv("QV_OFFICE_PROGRAM");
        writeDocsPluginSettings();
    }

    std::string pluginPath() const override { return DOCS_PLUGIN_PATH; }

    // Sets QV_OFFICE_PROGRAM to the built qvoffice for this call only. It removes the destination
    // first, so an old file cannot pass for a new one. An Unavailable outcome gets exactly one
    // retry, and any outcome other than Written fails with the report's reason.
    void convertWithLibreOffice(const fs::path &source, const fs::path &destination, int32_t from, int32_t to) {
        officetest::ScopedEnv program("QV_OFFICE_PROGRAM", officetest::builtQvoffice().string());
        fs::remove(destination);
        qvplugin::OfficeReport report;
        const std::vector<std::string> command = {"office", source.string(), destination.string(),
                                                  std::to_string(from), std::to_string(to)};
        auto outcome = officetest::runInOwnSession(command, &report);
        if (outcome == qvplugin::OfficeOutcome::Unavailable) outcome = officetest::runInOwnSession(command, &report);
        ASSERT_EQ(outcome, qvplugin::OfficeOutcome::Written) << source << " -> " << destination << ": " << report.why;
    }

    // The handheld format is named, so every added file goes to the handheld as a Docs file
    // whatever its desktop format.
    void add(const fs::path &file) {
        const RunResult r = runTool("papyrine", {"add", "--user", "Ann", "--handheld-format", "Tarvoc Docs",
                                                 file.string()});
        ASSERT_EQ(r.status, 0) << r.output;
    }

    // A person edits the document on the handheld.
    void editOnHandheldAsAPerson(const std::string &name, const DocsEditStep &step) {
        // The paragraph number goes to the device tool only for Replace and Remove. The text is
        // narrowed, so the test texts stay ASCII.
        const std::string n = std::to_string(step.paragraph), text = narrow(step.text);
        RunResult r;
        switch (step.kind) {
        case DocsEdit::Append: r = device({"doc-append", "hh", kRam, name, text}); break;
        case DocsEdit::Replace: r = device({"doc-replace", "hh", kRam, name, n, text}); break;
        case DocsEdit::Remove: r = device({"doc-remove-paragraph", "hh", kRam, name, n}); break;
        }
        ASSERT_EQ(r.status, 0) << r.output;
    }

    // Compares the paragraphs' comparable text rather than file bytes, so two Docs files made by
    // different routes still compare equal when their paragraphs match.
    std::vector<std::string> textsOfDocs(const fs::path &docs) {
        std::vector<qvmerge::EditableParagraph> paragraphs;
        std::string why;
        EXPECT_TRUE(qvmerge::readEditableParagraphs(docs, paragraphs, why)) << why;
        std::vector<std::string> texts;
        for (const auto &p : paragraphs) texts.push_back(narrow(qvoffice::comparableText(p.text())));
        return texts;
    }
    std::vector<std::string> handheldTexts(const std::string &name) {
        // A missing handheld item gives a one-element marker vector, so the comparison fails with
        // a readable reason instead of comparing against nothing.
        const auto bytes = handheldText(kRam, name, "docs");
        if (!bytes) return {"(not on the handheld)"};
        // The reader takes a path, so the bytes go to a fixed file that each call overwrites.
        const fs::path copy = home_ / "handheld.mwd";
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << *bytes;
        return textsOfDocs(copy);
    }
    // The paragraphs of a desktop document as they go to the handheld.
    std::vector<std::string> desktopTexts(const fs::path &file, int32_t format) {
        fs::path word = file;
        if (format != kWord) {
            word = home_ / "read-back.doc";
            convertWithLibreOffice(file, word, format, kWord);
        }
        const fs::path docs = home_ / "read-back.mwd";
        const RunResult r = runTool("docsconv", {"word2docs", word.string(), docs.string()});
        EXPECT_EQ(r.status, 0) << r.output;
        return textsOfDocs(docs);
    }
    // What the document keeps besides its text, through the OpenDocument
    // file LibreOffice makes of it.
    Kept keptIn(const fs::path &file, int32_t format) {
        fs::path odt = file;
        if (format != 54) {
            fs::path word = file;
            if (format != kWord) {
                word = home_ / "kept.doc";
                convertWithLibreOffice(file, word, format, kWord);
            }
            odt = home_ / "kept.odt";
            convertWithLibreOffice(word, odt, kWord, 54);
        }
        const std::string content = packagePart(odt, "content.xml"), styles = packagePart(odt, "styles.xml");
        Kept k;
        // Headers and footers are counted in styles.xml, where the OpenDocument format puts page
        // styles. Everything else is counted in content.xml. For the fixture each count is
        // expected to be 1.
        k.header = occurrences(styles, "Header of the desktop document");
        k.footer = occurrences(styles, "Footer of the desktop document");
        k.footnotes = occurrences(content, "The footnote of the desktop document");
        k.comments = occurrences(content, "The comment of the desktop document");
        k.trackedChanges = occurrences(content, "<text:changed-region");
        k.bookmarks = occurrences(content, "kept_mark");
        return k;
    }

    // The paragraph style of the paragraph of an OpenDocument file that
    // holds `text` (an automatic style stands for the style it is made from).
    std::string paragraphStyleOf(const fs::path &odt, const std::string &text) {
        const std::string content = packagePart(odt, "content.xml");
        // Finds the text and then the nearest `<text:p ` before it. A paragraph split by spans
        // still resolves to its own start tag, as long as the searched text is contiguous in the
        // XML.
        const size_t at = content.find(text), start = content.rfind("<text:p ", at);
        if (at == std::string::npos || start == std::string::npos) return "(no such paragraph)";
        const std::string attribute = "text:style-name=\"";
        // Takes the first text:style-name after that start tag, which is the paragraph's own style
        // attribute.
        const size_t name = content.find(attribute, start) + attribute.size();
        const std::string style = content.substr(name, content.find('"', name) - name);
        // If the name belongs to an automatic paragraph style, its parent is returned. For
        // example, a paragraph styled "P3" whose automatic style has parent "Quote" gives "Quote".
        // The match needs the attributes written in exactly this order; otherwise the automatic
        // name is returned unchanged.
        const std::string automatic = "style:name=\"" + style + "\" style:family=\"paragraph\" style:parent-style-name=\"";
        const size_t parent = content.find(automatic);
        if (parent == std::string::npos) return style;
        const size_t from = parent + automatic.size();
        return content.substr(from, content.find('"', from) - from);
    }

    // Walks the plug-in folder recursively and stops quietly on any error. It is true when any
    // regular file whose path contains BACKUP holds exactly the given bytes.
    bool backedUp(const std::string &bytes) const {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(pluginFolder(), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && it->path().string().find("BACKUP") != std::string::npos &&
                readText(it->path()) == bytes)
                return true;
        return false;
    }

    fs::path fixture() const { return fs::path(QV_SOURCE_DIR) / "tests/office/fixtures/kept_features.odt"; }
};

struct Format {
    int32_t id;
    const char *extension;
    // The first bytes each format must start with. .docx and .odt are both zip packages, so they
    // share one signature.
    std::string magic;
};
const Format kFormats[] = {{kWord, "doc", "\xD0\xCF\x11\xE0"}, {53, "docx", "PK\x03\x04"}, {54, "odt", "PK\x03\x04"}};

}  // namespace

TEST_F(DocsMergeSyncTest, EachHandheldEditChangesOnlyItsParagraphOfTheDesktopDocument) {
    // Skips unless the Word corpus is present.
    QV_CORPUS_OR_SKIP(words, "word");
    for (const Format &f : kFormats) {
        const fs::path file = docs_ / (std::string("Sample.") + f.extension);
        if (f.id == kWord)
            fs::copy_file(words / "SampleDoc.doc", file);
        else
            convertWithLibreOffice(words / "SampleDoc.doc", file, kWord, f.id);
        add(file);
    }
    // The first sync puts all three documents on the handheld, so the edits below have something
    // to change.
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    // Edits apply one after another to the result of the one before: the Replace of paragraph 2
    // and the Remove of paragraph 1 act on the document that already has the appended paragraph.
    const DocsEditStep steps[] = {
        {DocsEdit::Append, 0, u"Added on the handheld"},
        {DocsEdit::Replace, 2, u"Replaced on the handheld"},
        {DocsEdit::Remove, 1, u""},
    };
    for (const DocsEditStep &step : steps) {
        SCOPED_TRACE(narrow(step.text) + " (edit " + std::to_string(int(step.kind)) + ")");
        std::map<int32_t, std::string> before;
        for (const Format &f : kFormats) {
            const fs::path file = docs_ / (std::string("Sample.") + f.extension);
            // Taken before the edit, so the check below can find this exact desktop version among
            // the sync's backups.
            before[f.id] = readText(file);
            editOnHandheldAsAPerson(entryAt(file)->handheldName, step);
        }
        ASSERT_EQ(sync(), 0) << lastRun_.output;
        // No conduit line means every merge succeeded; a fallback would have logged one.
        EXPECT_TRUE(conduitLines().empty()) << joinedLines(conduitLines());
        for (const Format &f : kFormats) {
            SCOPED_TRACE(f.extension);
            const fs::path file = docs_ / (std::string("Sample.") + f.extension);
            const auto entry = entryAt(file);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->status, qv::kSynchronized);
            // The merged file must still start with its own format's signature and not become a
            // Word file.
            EXPECT_EQ(readText(file).substr(0, f.magic.size()), f.magic) << "stored in its own format";
            EXPECT_EQ(desktopTexts(file, f.id), handheldTexts(entry->handheldName));
            EXPECT_TRUE(backedUp(before[f.id])) << "the sync's backup keeps the desktop original";
        }
    }
    officetest::expectNothingLeft();
}

TEST_F(DocsMergeSyncTest, HeadersFootnotesCommentsAndTrackedChangesSurviveHandheldEdits) {
    // An empty content.xml from the fixture means the package could not be read, which is taken to
    // mean unzip is missing.
    if (packagePart(fixture(), "content.xml").empty()) GTEST_SKIP() << "unzip is not installed";
    for (const Format &f : kFormats) {
        const fs::path file = docs_ / (std::string("Kept.") + f.extension);
        if (f.id == 54)
            fs::copy_file(fixture(), file);
        else if (f.id == kWord)
            convertWithLibreOffice(fixture(), file, 54, kWord);
        else {
            // The .docx is made from the .doc conversion rather than straight from the .odt, going
            // by way of Word as the other tests do.
            convertWithLibreOffice(fixture(), home_ / "kept-source.doc", 54, kWord);
            convertWithLibreOffice(home_ / "kept-source.doc", file, kWord, f.id);
        }
        add(file);
    }
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    std::map<int32_t, Kept> original;
    for (const Format &f : kFormats) {
        original[f.id] = keptIn(docs_ / (std::string("Kept.") + f.extension), f.id);
        // Each format must first hold every feature once, or a later equality would prove nothing.
        EXPECT_EQ(original[f.id], (Kept{1, 1, 1, 1, 1, 1})) << f.extension << ": the fixture as LibreOffice reads it";
    }
    for (const DocsEditStep &step : {DocsEditStep{DocsEdit::Replace, 4, u"A quotation edited on the handheld."},
                                     DocsEditStep{DocsEdit::Remove, 5, u""},
                                     DocsEditStep{DocsEdit::Append, 0, u"The last word, from the handheld."}}) {
        for (const Format &f : kFormats)
            editOnHandheldAsAPerson(entryAt(docs_ / (std::string("Kept.") + f.extension))->handheldName, step);
        ASSERT_EQ(sync(), 0) << lastRun_.output;
        EXPECT_TRUE(conduitLines().empty()) << joinedLines(conduitLines());
    }
    for (const Format &f : kFormats) {
        SCOPED_TRACE(f.extension);
        const fs::path file = docs_ / (std::string("Kept.") + f.extension);
        // Keeping each feature means the counts after all three syncs equal those before them.
        EXPECT_EQ(keptIn(file, f.id), original[f.id]);
        const std::vector<std::string> texts = desktopTexts(file, f.id);
        EXPECT_EQ(texts, handheldTexts(entryAt(file)->handheldName));
        EXPECT_NE(std::find(texts.begin(), texts.end(), "A quotation edited on the handheld."), texts.end());
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "A plain paragraph to be removed."), texts.end());
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), "The last word, from the handheld.");
        // Only the .odt is checked here, because paragraphStyleOf reads the desktop file as an
        // OpenDocument package.
        if (f.id == 54) {
            EXPECT_EQ(paragraphStyleOf(file, "A quotation edited on the handheld."), "Quote")
                << "a changed paragraph keeps its own style";
            EXPECT_EQ(paragraphStyleOf(file, "The last word, from the handheld."), "Standard")
                << "a new paragraph takes the style of the one before it";
        }
    }
    officetest::expectNothingLeft();
}

TEST_F(DocsMergeSyncTest, WhenTheMergeCannotBeDoneTheHandheldDocumentIsConvertedWholeWithOneLogLine) {
    QV_CORPUS_OR_SKIP(words, "word");
    const fs::path file = docs_ / "Sample.doc";
    fs::copy_file(words / "SampleDoc.doc", file);
    add(file);
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    struct Case {
        const char *what;
        std::string program, fake;  // the office program the plug-in runs, and how a stand-in answers
        std::string because;        // in the log line
    } cases[] = {
        {"LibreOffice missing", (home_ / "no-such-qvoffice").string(), "", "LibreOffice is missing"},
        {"edits not placed", FAKE_OFFICE_PATH, "answer:5", "cannot be placed with confidence"},
        {"merge failed", FAKE_OFFICE_PATH, "answer:1", "the merge failed"},
    };
    // Numbers each case's appended text ("Edit 1 on the handheld", and so on), so the last
    // paragraph proves this round's edit arrived and not an earlier one.
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        officetest::ScopedEnv program("QV_OFFICE_PROGRAM", c.program);
        officetest::ScopedEnv fake("QV_FAKE_OFFICE", c.fake);
        const std::string added = "Edit " + std::to_string(++round) + " on the handheld";
        // The ASCII text widens byte by byte into UTF-16 units.
        editOnHandheldAsAPerson(entryAt(file)->handheldName,
                                {DocsEdit::Append, 0, std::u16string(added.begin(), added.end())});
        // A fallback still counts as a successful sync, so the exit status stays 0.
        EXPECT_EQ(sync(), 0) << "a fallback is no failure: " << lastRun_.output;
        const std::vector<std::string> lines = conduitLines();
        ASSERT_EQ(lines.size(), 1u) << joinedLines(lines);
        // rfind at position 0 checks that the line starts with the file name and the fixed
        // wording.
        EXPECT_EQ(lines[0].rfind("Sample.doc: the desktop document's formatting was not kept (", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.because), std::string::npos) << lines[0];
        EXPECT_EQ(entryAt(file)->status, qv::kSynchronized);
        const std::vector<std::string> texts = desktopTexts(file, kWord);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), added) << "the handheld's edit is never lost";
    }
}

TEST_F(DocsMergeSyncTest, WithTheSettingOffTheHandheldDocumentIsConvertedWholeWithoutAWord) {
    const fs::path file = docs_ / "Kept.odt";
    fs::copy_file(fixture(), file);
    add(file);
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    // Turns the keep-formatting setting off through the tool. The next line checks that the stored
    // setting changed.
    const RunResult off = runTool("papyrine", {"keep-formatting", "--user", "Ann", "off"});
    ASSERT_EQ(off.status, 0) << off.output;
    EXPECT_FALSE(qvplugin::keepsDesktopFormatting(userFolder_));
    editOnHandheldAsAPerson(entryAt(file)->handheldName, {DocsEdit::Append, 0, u"Whole"});
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    // With the setting off, the whole conversion is the chosen path and not a fallback, so nothing
    // is logged.
    EXPECT_TRUE(conduitLines().empty()) << joinedLines(conduitLines());
    EXPECT_EQ(desktopTexts(file, 54).back(), "Whole");
    // The whole conversion carries no comment, which shows the merge was not used.
    EXPECT_EQ(keptIn(file, 54).comments, 0) << "today's conversion carries only what the Docs format can";
}

TEST_F(DocsMergeSyncTest, ADesktopDocumentChangedAtTheSameTimeStillGivesTheConflictCopy) {
    QV_CORPUS_OR_SKIP(words, "word");
    const fs::path file = docs_ / "Sample.doc";
    fs::copy_file(words / "SampleDoc.doc", file);
    add(file);
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    editOnHandheldAsAPerson(entryAt(file)->handheldName, {DocsEdit::Append, 0, u"From the handheld"});
    // Another corpus document overwrites the desktop file, so both sides change between syncs.
    const std::string desktopVersion = readText(words / "HeaderFooterUnicode.doc");
    writeText(file, desktopVersion);
    // The status is not checked; the outcome is judged by the files and entries below.
    sync();
    EXPECT_TRUE(conduitLines().empty()) << joinedLines(conduitLines());
    // The handheld's version takes the listed desktop path.
    EXPECT_EQ(desktopTexts(file, kWord).back(), "From the handheld");
    // The desktop's version moves to a numbered copy, and the list then holds entries for both
    // files.
    EXPECT_EQ(readText(docs_ / "Sample(1).doc"), desktopVersion) << "the desktop version keeps a numbered copy";
    EXPECT_EQ(readList().size(), 2u);
}
