// The handheld's edits applied onto desktop documents by qvoffice's
// docs-merge with the real LibreOffice: corpus Word files and the .docx and
// .odt LibreOffice makes of them, one paragraph appended, replaced or
// removed; each edit arrives and the other paragraphs read as before.
#include "office_test_support.h"

#include "corpus_dir.h"
#include "docs_edits.h"
#include "docs_merge_plan.h"
#include "docs_paragraphs.h"
#include "office_protocol.h"
#include "word_to_docs.h"

using namespace officetest;
using mergetest::DocsEdit;

namespace {

class DocsMergeTest : public LibreOfficeFixture {
protected:
    void TearDown() override { session.stop(); }

    qvplugin::OfficeOutcome run(const std::vector<std::string> &command, std::string *why = nullptr) {
        qvplugin::OfficeReport report;
        const auto outcome = session.run(command, &report);
        if (why) *why = report.why;
        return outcome;
    }
    void convert(const fs::path &from, const fs::path &to, int32_t fromFormat, int32_t toFormat) {
        std::string why;
        ASSERT_EQ(run({"office", from.string(), to.string(), std::to_string(fromFormat), std::to_string(toFormat)}, &why),
                  qvplugin::OfficeOutcome::Written)
            << from << ": " << why;
    }
    // The Docs file a desktop document goes to the handheld as.
    fs::path docsOf(const fs::path &document, int32_t format, const std::string &name) {
        fs::path word = document;
        if (format != 1) {
            word = desk / (name + ".doc");
            fs::remove(word);
            convert(document, word, format, 1);
        }
        const fs::path docs = desk / (name + ".mwd");
        conv::ConversionFailure failure;
        EXPECT_FALSE(conv::resultFailed(conv::convertWordToDocs(word.string(), docs.string(), &failure)))
            << document << ": " << failure.describe();
        return docs;
    }
    std::vector<std::u16string> textsOf(const fs::path &docs) {
        std::vector<qvmerge::EditableParagraph> paragraphs;
        std::string why;
        EXPECT_TRUE(qvmerge::readEditableParagraphs(docs, paragraphs, why)) << why;
        std::vector<std::u16string> texts;
        for (const auto &p : paragraphs) texts.push_back(qvoffice::comparableText(p.text()));
        return texts;
    }

    qvplugin::OfficeSession session;
};

std::string narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

}  // namespace

TEST_F(DocsMergeTest, EachEditArrivesInTheDesktopDocumentInItsOwnFormat) {
    QV_CORPUS_OR_SKIP(words, "word");
    struct Edit {
        DocsEdit kind;
        size_t paragraph;
        std::u16string text;
    } edits[] = {
        {DocsEdit::Append, 0, u"Added on the handheld"},
        {DocsEdit::Replace, 1, u"Replaced on the handheld"},
        {DocsEdit::Remove, 2, u""},
    };
    // FloatingPictures.doc has a caption whose number field shows nothing
    // until the document is laid out, and none at all in the .docx and .odt.
    for (const char *file : {"SampleDoc.doc", "HeaderFooterUnicode.doc", "FloatingPictures.doc"}) {
        for (const auto &[format, extension] : {std::pair<int32_t, const char *>{1, "doc"}, {53, "docx"}, {54, "odt"}}) {
            SCOPED_TRACE(std::string(file) + " as ." + extension);
            const fs::path desktop = desk / (std::string("desktop.") + extension);
            fs::remove(desktop);
            if (format == 1)
                fs::copy_file(words / file, desktop);
            else
                convert(words / file, desktop, 1, format);
            const fs::path base = docsOf(desktop, format, "base");
            // As in a HotSync, LibreOffice has read the document before (the
            // other formats were read to make the base).
            if (format == 1) {
                fs::remove(desk / "seen.docx");
                convert(desktop, desk / "seen.docx", 1, 53);
            }
            for (const Edit &edit : edits) {
                SCOPED_TRACE(int(edit.kind));
                const fs::path edited = desk / "edited.mwd", merged = desk / (std::string("merged.") + extension);
                std::string why;
                ASSERT_TRUE(mergetest::editDocsFile(base, edited, edit.kind, edit.paragraph, edit.text, why)) << why;
                fs::copy_file(desktop, merged, fs::copy_options::overwrite_existing);
                ASSERT_EQ(run({qvoffice::kDocsMergeCommand, edited.string(), base.string(), merged.string(),
                               std::to_string(format)},
                              &why),
                          qvplugin::OfficeOutcome::Written)
                    << why;
                const auto want = textsOf(edited), got = textsOf(docsOf(merged, format, "merged"));
                EXPECT_EQ(got.size(), want.size());
                for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
                    EXPECT_EQ(narrow(got[i]), narrow(want[i])) << "paragraph " << i + 1;
            }
        }
    }
}
