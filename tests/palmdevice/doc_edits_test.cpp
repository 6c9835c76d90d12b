// The emulated handheld's word-processing edits on a Docs file: a paragraph
// added at the end, one retyped, one removed, every other byte kept; and
// the edits it refuses.
#include "doc_edits.h"
#include "docs_paragraphs.h"
#include "sample_docs.h"

#include <gtest/gtest.h>

using namespace palmdevice;
using qvmerge::EditableDocument;
using qvmerge::EditableParagraph;

namespace {

using Bytes = std::vector<uint8_t>;

// A failed read is a non-fatal expectation: the test goes on with whatever document the reader
// left.
EditableDocument read(const Bytes &bytes) {
    EditableDocument document;
    std::string why;
    EXPECT_TRUE(qvmerge::readEditableDocument(bytes, document, why)) << why;
    return document;
}

std::vector<std::u16string> texts(const EditableDocument &document) {
    std::vector<std::u16string> out;
    for (const EditableParagraph &p : document.paragraphs) out.push_back(p.text());
    return out;
}

// Compares everything the edit tests care about except position, so a paragraph that moved by one
// index after a removal still matches.
bool sameParagraph(const EditableParagraph &a, const EditableParagraph &b) {
    return a.runs == b.runs && a.format == b.format && a.cell == b.cell && a.hasPicture == b.hasPicture;
}

// From and to are byte offsets with 0 <= from <= to <= size; the range is half-open.
Bytes slice(const Bytes &bytes, int64_t from, int64_t to) {
    return Bytes(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(to));
}

}  // namespace

TEST(DocEdits, EachEditChangesOnlyItsParagraphAndCopiesEveryOtherByte) {
    using Kind = DocEdit::Kind;
    // The sample holds six paragraphs, numbered 1 to 6 by edits and 0 to 5 here, so an append
    // lands at index 6 and Replace 2 changes index 1.
    const Bytes sample = mergetest::sampleDocs();
    const EditableDocument before = read(sample);
    struct Case {
        const char *what;
        DocEdit edit;
        size_t paragraph;  // the paragraph the edit gives or changes (from 0); none for a removal
        std::u16string text;
    } cases[] = {
        {"append", {Kind::Append, 0, "P.S. Well done."}, 6, u"P.S. Well done."},
        {"retype the title", {Kind::Replace, 1, "Summary"}, 0, u"Summary"},
        {"retype a paragraph of two formats and a line break", {Kind::Replace, 2, "Sales fell."}, 1, u"Sales fell."},
        {"retype a cell", {Kind::Replace, 4, "Süd €"}, 3, u"Süd €"},
        {"retype the picture's caption", {Kind::Replace, 5, "Figure 2"}, 4, u"Figure 2"},
        {"empty a paragraph", {Kind::Replace, 6, ""}, 5, u""},
        {"new lines become line breaks, Word's marks are left out",
         {Kind::Replace, 6, "one\ntwo\r\nthree\a\x13\tfour"}, 5, u"one\vtwo\vthree\tfour"},
        {"remove a paragraph", {Kind::Remove, 2, ""}, SIZE_MAX, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = sample;
        std::string why;
        ASSERT_TRUE(applyDocEdit(bytes, c.edit, why)) << why;
        const EditableDocument after = read(bytes);

        // The paragraphs around the edit are those of before, byte for byte.
        const size_t changed = c.edit.kind == Kind::Append ? 6 : c.edit.paragraph - 1;
        // Changed is the 0-based index of the edited paragraph; an append uses 6, one past the
        // sample's last paragraph, where the new one goes.
        const size_t added = c.edit.kind == Kind::Append ? 1 : 0;
        const size_t gone = c.edit.kind == Kind::Remove ? 1 : 0;
        // E.g. an append goes from 6 paragraphs to 7, a removal from 6 to 5, a replacement stays
        // at 6.
        ASSERT_EQ(after.paragraphs.size(), before.paragraphs.size() + added - gone);
        // The edit may only touch the bytes of the changed paragraph's place; an index with no
        // place gives an empty span at lastSectionEnd, where an appended paragraph is put.
        const int64_t cutFrom = changed < before.places.size() ? before.places[changed].begin : before.lastSectionEnd;
        const int64_t cutTo = changed < before.places.size() ? before.places[changed].end : before.lastSectionEnd;
        // Negative when the edit shrinks the file, as a removal or a shorter text does.
        const int64_t grown = int64_t(bytes.size()) - int64_t(sample.size());
        EXPECT_EQ(slice(bytes, 0, cutFrom), slice(sample, 0, cutFrom));
        // The tail moves by the growth: if the edit adds 10 bytes and cutTo is 500, the edited
        // file from byte 510 on must equal the sample from byte 500 on.
        EXPECT_EQ(slice(bytes, cutTo + grown, int64_t(bytes.size())), slice(sample, cutTo, int64_t(sample.size())));
        for (size_t i = 0, j = 0; i < before.paragraphs.size(); ++i) {
            if (i == changed && c.edit.kind == Kind::Remove) continue;
            if (i != changed) {
                EXPECT_TRUE(sameParagraph(before.paragraphs[i], after.paragraphs[j])) << "paragraph " << i;
            }
            ++j;
        }
        if (c.edit.kind == Kind::Remove) {
            // After removing edit paragraph 2 (index 1), index 1 holds what was index 2 before,
            // whose text is "North".
            EXPECT_EQ(texts(after)[1], u"North");
            continue;
        }
        const EditableParagraph &edited = after.paragraphs[c.paragraph];
        EXPECT_EQ(edited.text(), c.text);
        if (c.edit.kind == Kind::Replace) {
            const EditableParagraph &was = before.paragraphs[c.paragraph];
            EXPECT_EQ(edited.format, was.format) << "the paragraph's own format stays";
            EXPECT_EQ(edited.cell, was.cell);
            EXPECT_EQ(edited.hasPicture, was.hasPicture) << "a picture stays";
            // A retyped non-empty text comes back as one run carrying the old first run's format;
            // an emptied paragraph has no run to check.
            if (!c.text.empty()) {
                ASSERT_EQ(edited.runs.size(), 1u);
                EXPECT_EQ(edited.runs.front().format, was.runs.front().format) << "in its first run's format";
            }
        }
    }
}

// Two appends make 6 + 2 = 8 paragraphs; the second copies its format from the first appended one,
// so both carry the sample's last body format, centredInStyle(3).
TEST(DocEdits, ANewParagraphTakesTheFormatOfTheLastBodyParagraph) {
    Bytes bytes = mergetest::sampleDocs();
    std::string why;
    ASSERT_TRUE(applyDocEdit(bytes, {DocEdit::Kind::Append, 0, "one"}, why)) << why;
    ASSERT_TRUE(applyDocEdit(bytes, {DocEdit::Kind::Append, 0, "two"}, why)) << why;
    const EditableDocument after = read(bytes);
    ASSERT_EQ(after.paragraphs.size(), 8u);
    for (size_t i : {6u, 7u}) {
        EXPECT_EQ(after.paragraphs[i].format, mergetest::centredInStyle(3));
        EXPECT_FALSE(after.paragraphs[i].cell);
        EXPECT_FALSE(after.paragraphs[i].hasPicture);
    }
    EXPECT_EQ(after.paragraphs[7].text(), u"two");
}

TEST(DocEdits, EditsItCannotMakeAreRefusedAndLeaveTheFileAsItWas) {
    const Bytes sample = mergetest::sampleDocs();
    Bytes locked = sample;
    // The locked copy rewrites byte 5 and then inserts two bytes at offset 16 followed by sixteen
    // 0xAB bytes at 18, just after them, so the order of these three steps matters.
    locked[5] = 18 + 16;
    locked.insert(locked.begin() + 16, {0, 16});
    locked.insert(locked.begin() + 18, 16, 0xAB);
    struct Case {
        const char *what;
        Bytes bytes;
        DocEdit edit;
        const char *why;
    } cases[] = {
        {"paragraph 0", sample, {DocEdit::Kind::Replace, 0, "x"}, "no paragraph 0 (it has 6)"},
        {"past the last paragraph", sample, {DocEdit::Kind::Remove, 7, ""}, "no paragraph 7 (it has 6)"},
        {"a cell's only paragraph", sample, {DocEdit::Kind::Remove, 3, ""}, "only one of its table cell"},
        {"a locked document", locked, {DocEdit::Kind::Append, 0, "x"}, "protected"},
        {"not a Docs file", Bytes{'D', 'B', 'L', 'K', 0, 0, 0, 4}, {DocEdit::Kind::Append, 0, "x"}, "not a Docs file"},
        {"cut short", slice(sample, 0, int64_t(sample.size()) - 8), {DocEdit::Kind::Replace, 1, "x"}, "damaged"},
    };
    // Each refusal must give false, a reason containing the expected words, and the input bytes
    // unchanged, even for a file cut 8 bytes short.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = c.bytes;
        std::string why;
        EXPECT_FALSE(applyDocEdit(bytes, c.edit, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(bytes, c.bytes);
    }
}
