// The handheld's paragraph edits on real Word documents made Docs files by
// the Word reader (fields, pictures, lists, nested tables): each edit leaves
// a readable file, and the alignment finds that edit and nothing else.
#include "corpus_dir.h"
#include "doc_edits.h"
#include "docs_paragraphs.h"
#include "paragraph_alignment.h"
#include "word_to_docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace palmdevice;
using namespace qvmerge;

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector, because
// the stream iterator then equals the end iterator at once.
std::vector<uint8_t> readBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A paragraph near the middle whose text no other paragraph has, that
// can go (not its cell's only one); none when there is none.
std::optional<size_t> uniqueParagraph(const EditableDocument &doc) {
    const size_t count = doc.paragraphs.size();
    for (size_t step = 0; step < count; ++step) {
        // The scan starts at the middle and wraps round, so with 7 paragraphs it tries 3, 4, 5, 6,
        // 0, 1, 2; with no paragraphs the loop never runs and nothing is chosen.
        const size_t i = (count / 2 + step) % count;
        const std::u16string text = doc.paragraphs[i].text();
        if (text.empty()) continue;
        // A unique text keeps the expected step unambiguous, since a twin could be matched in its
        // place; a paragraph outside any cell counts as removable from the start, while one in a
        // cell needs another paragraph with the same cell.
        bool unique = true, cellHasOthers = !doc.paragraphs[i].cell;
        for (size_t j = 0; j < count; ++j) {
            if (j == i) continue;
            unique = unique && doc.paragraphs[j].text() != text;
            cellHasOthers = cellHasOthers || doc.paragraphs[j].cell == doc.paragraphs[i].cell;
        }
        if (unique && cellHasOthers) return i;
    }
    return std::nullopt;
}

// Keeps the steps that are not kSame, in their order, so that a single edit should leave exactly
// one step.
std::vector<AlignmentStep> editsOf(const Alignment &a) {
    std::vector<AlignmentStep> edits;
    std::copy_if(a.steps.begin(), a.steps.end(), std::back_inserter(edits),
                 [](const AlignmentStep &s) { return s.kind != AlignmentStep::kSame; });
    return edits;
}

}  // namespace

TEST(DocEditsOnTheCorpus, EachEditLeavesAReadableFileAndIsTheOnlyEditTheAlignmentFinds) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    // One scratch file serves every document, overwritten by each conversion.
    const fs::path docsFile = fs::path(testing::TempDir()) / "corpus-edit.mwd";
    size_t documents = 0;
    for (const auto &entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".doc") continue;
        // Documents the converter rejects are skipped and do not count toward the total at the
        // end.
        if (conv::convertWordToDocs(entry.path().string(), docsFile.string()) != 0) continue;
        const std::vector<uint8_t> original = readBytes(docsFile);
        EditableDocument base;
        std::string why;
        if (!readEditableDocument(original, base, why) || base.lastSectionEnd < 0) continue;
        const auto chosen = uniqueParagraph(base);
        if (!chosen) continue;
        SCOPED_TRACE(entry.path().filename().string());
        // Only documents that convert, read back, end their last section at zero or beyond and
        // have a removable unique paragraph are counted.
        ++documents;
        // Edits number paragraphs from 1, so index n is edit paragraph n + 1; the expected steps
        // use indexes from 0, and the appended paragraph's index equals the base's paragraph
        // count, e.g. 40 for a 40-paragraph document.
        const size_t n = *chosen;
        struct Case {
            DocEdit edit;
            AlignmentStep expected;
        } cases[] = {
            {{DocEdit::Kind::Append, 0, "A paragraph added on the handheld."},
             {AlignmentStep::kInserted, 0, base.paragraphs.size()}},
            {{DocEdit::Kind::Replace, n + 1, "Retyped on the handheld."}, {AlignmentStep::kChanged, n, n}},
            {{DocEdit::Kind::Remove, n + 1, ""}, {AlignmentStep::kDeleted, n, 0}},
        };
        for (const Case &c : cases) {
            // Each case edits a fresh copy of the unedited bytes, so the three edits never pile
            // up.
            std::vector<uint8_t> bytes = original;
            ASSERT_TRUE(applyDocEdit(bytes, c.edit, why)) << why;
            EditableDocument edited;
            ASSERT_TRUE(readEditableDocument(bytes, edited, why)) << why;
            const Alignment a = alignParagraphs(base.paragraphs, edited.paragraphs);
            // A step list is compared only once the alignment claims confidence; otherwise its
            // reason is shown.
            ASSERT_TRUE(a.confident) << a.why;
            const std::vector<AlignmentStep> expected = {c.expected};
            EXPECT_EQ(editsOf(a), expected) << "edit of kind " << int(c.edit.kind) << " on paragraph " << n + 1;
        }
    }
    EXPECT_GT(documents, 50u) << "most corpus documents take the edits";
}
