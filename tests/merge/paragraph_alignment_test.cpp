// Which paragraph of the handheld's document is which paragraph of the
// document it got: equal text first, then similar text in the same place,
// then the same text elsewhere; and the documents too far apart to place
// edits with confidence.
#include "paragraph_alignment.h"
#include "text_similarity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qvmerge;

namespace {

// An empty text gives a paragraph with no runs at all rather than one empty run; the format is
// left default.
EditableParagraph para(const std::u16string &text) {
    EditableParagraph p;
    if (!text.empty()) p.runs.push_back({text, {}});
    return p;
}

EditableParagraph inCell(const std::u16string &text, size_t table, size_t row, size_t cell) {
    EditableParagraph p = para(text);
    p.cell = CellPlace{table, row, cell};
    return p;
}

// Bolds the first run, so the text must not be empty.
EditableParagraph bold(const std::u16string &text) {
    EditableParagraph p = para(text);
    p.runs.front().format.formatFlags = conv::DocsCharFormat::kBold;
    return p;
}

// Steps as short words: "=b/e" same, "~b/e" changed, "+e" inserted, "-b"
// deleted, "mb/e" moved.
std::string described(const Alignment &a) {
    // An unsure alignment is shown as that phrase alone, with none of its steps.
    if (!a.confident) return "not confident";
    std::string out;
    for (const AlignmentStep &s : a.steps) {
        if (!out.empty()) out += ' ';
        switch (s.kind) {
        case AlignmentStep::kSame: out += "=" + std::to_string(s.base) + "/" + std::to_string(s.edited); break;
        case AlignmentStep::kChanged: out += "~" + std::to_string(s.base) + "/" + std::to_string(s.edited); break;
        case AlignmentStep::kInserted: out += "+" + std::to_string(s.edited); break;
        case AlignmentStep::kDeleted: out += "-" + std::to_string(s.base); break;
        case AlignmentStep::kMoved: out += "m" + std::to_string(s.base) + "/" + std::to_string(s.edited); break;
        }
    }
    return out;
}

using Doc = std::vector<EditableParagraph>;

const Doc kLetter = {para(u"Dear Ann,"), para(u"Thank you for the books you sent last week."),
                     para(u"The garden is full of roses this year."), para(u"We hope to visit in June."),
                     para(u"Love, Ben")};

// Each helper takes the document by value, so kLetter and the other fixtures stay as they are.
Doc with(Doc doc, size_t at, EditableParagraph p) {
    doc[at] = std::move(p);
    return doc;
}
Doc inserted(Doc doc, size_t at, EditableParagraph p) {
    doc.insert(doc.begin() + std::ptrdiff_t(at), std::move(p));
    return doc;
}
Doc removed(Doc doc, size_t at) {
    doc.erase(doc.begin() + std::ptrdiff_t(at));
    return doc;
}

}  // namespace

// The expected steps show several rules. A paragraph between unchanged neighbours is matched as
// changed even when its new text is wholly different (Zzz.) or only its format differs (bold
// only). A move is listed where the paragraph lands in the edited order. Of two neighbours, the
// one with similar text is kept. Reshaping a table, taking cell text to the body or rewriting
// everything gives no steps at all.
TEST(ParagraphAlignment, PlacesEachKindOfEdit) {
    const Doc table = {para(u"Prices"), inCell(u"Apples", 0, 0, 0), inCell(u"3", 0, 0, 1),
                       inCell(u"Pears", 0, 1, 0), inCell(u"4", 0, 1, 1), para(u"End")};
    const Doc twins = {para(u"Intro"), para(u"alpha beta gamma delta"), para(u"epsilon zeta eta theta"),
                       para(u"Outro")};
    const Doc blanks = {para(u"One"), para(u""), para(u"Two"), para(u""), para(u"Three")};
    struct Case {
        const char *what;
        Doc base, edited;
        std::string steps;
    } cases[] = {
        {"no edit", kLetter, kLetter, "=0/0 =1/1 =2/2 =3/3 =4/4"},
        {"append", kLetter, inserted(kLetter, 5, para(u"P.S. The cat is well.")), "=0/0 =1/1 =2/2 =3/3 =4/4 +5"},
        {"insert in the middle", kLetter, inserted(kLetter, 2, para(u"A new thought.")),
         "=0/0 =1/1 +2 =2/3 =3/4 =4/5"},
        {"a typo mended", kLetter, with(kLetter, 2, para(u"The garden is full of roses this yaer.")),
         "=0/0 =1/1 ~2/2 =3/3 =4/4"},
        {"a paragraph retyped as something else", kLetter, with(kLetter, 3, para(u"Zzz.")),
         "=0/0 =1/1 =2/2 ~3/3 =4/4"},
        {"bold only", kLetter, with(kLetter, 4, bold(u"Love, Ben")), "=0/0 =1/1 =2/2 =3/3 ~4/4"},
        {"delete", kLetter, removed(kLetter, 1), "=0/0 -1 =2/1 =3/2 =4/3"},
        {"delete the first", kLetter, removed(kLetter, 0), "-0 =1/0 =2/1 =3/2 =4/3"},
        {"move", kLetter, inserted(removed(kLetter, 1), 3, kLetter[1]), "=0/0 =2/1 =3/2 m1/3 =4/4"},
        {"edit in a cell", table, with(table, 4, inCell(u"4.50", 0, 1, 1)), "=0/0 =1/1 =2/2 =3/3 ~4/4 =5/5"},
        {"a paragraph added in a cell", table, inserted(table, 2, inCell(u"Green ones", 0, 0, 0)),
         "=0/0 =1/1 +2 =2/3 =3/4 =4/5 =5/6"},
        {"of two neighbours, the one that was edited", twins,
         removed(with(twins, 2, para(u"epsilon zeta eta theta iota")), 1), "=0/0 -1 ~2/1 =3/2"},
        {"one of two empty paragraphs deleted", blanks, removed(blanks, 3), "=0/0 =1/1 =2/2 -3 =4/3"},
        {"a table reshaped", table, removed(table, 4), "not confident"},
        {"a cell's text taken to the body", table,
         inserted(with(table, 1, inCell(u"", 0, 0, 0)), 6, para(u"Apples")), "not confident"},
        {"everything rewritten", kLetter,
         {para(u"Hello"), para(u"Nothing of the letter stays"), para(u"in this one,"), para(u"at all."),
          para(u"Bye")},
         "not confident"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Alignment a = alignParagraphs(c.base, c.edited);
        EXPECT_EQ(described(a), c.steps) << a.why;
        // Every unsure result must carry a reason.
        if (!a.confident) {
            EXPECT_FALSE(a.why.empty());
        }
    }
}

// Twenty thousand paragraphs whose number makes each text unique. One is changed, one deleted and
// one inserted, and every other paragraph must come out as same.
TEST(ParagraphAlignment, StaysQuickAndExactOnALongDocumentWithScatteredEdits) {
    Doc base;
    for (size_t i = 0; i < 20000; ++i) {
        const std::string number = std::to_string(i);
        base.push_back(para(u"Paragraph " + std::u16string(1, char16_t(u'a' + i % 26)) + u" number " +
                            std::u16string(number.begin(), number.end())));
    }
    Doc edited = base;
    edited[100] = para(u"Paragraph e number 100, mended");
    // The insertion index below counts in the edited document after this erase.
    edited.erase(edited.begin() + 5000);
    edited.insert(edited.begin() + 15000, para(u"A new paragraph"));
    const Alignment a = alignParagraphs(base, edited);
    ASSERT_TRUE(a.confident) << a.why;
    size_t same = 0;
    std::vector<AlignmentStep> others;
    for (const AlignmentStep &s : a.steps) {
        if (s.kind == AlignmentStep::kSame) ++same;
        else others.push_back(s);
    }
    // One base paragraph is changed and one deleted, so all but two are same.
    EXPECT_EQ(same, base.size() - 2);
    // A step fills only the indexes it has: a deletion's edited index and an insertion's base
    // index read 0.
    const std::vector<AlignmentStep> expected = {{AlignmentStep::kChanged, 100, 100},
                                                 {AlignmentStep::kDeleted, 5000, 0},
                                                 {AlignmentStep::kInserted, 0, 15000}};
    EXPECT_EQ(others, expected);
}

// Similarity is twice the length of the longest common subsequence over the sum of both lengths.
// abcd and abxd share abd, giving 2·3/8 = 0.75. abcd and dcba share one character, giving 2/8 =
// 0.25. Two empty texts count as equal.
TEST(TextSimilarity, SharedCharactersInOrderOverBothLengths) {
    EXPECT_DOUBLE_EQ(textSimilarity(u"", u""), 1.0);
    EXPECT_DOUBLE_EQ(textSimilarity(u"abcd", u"abcd"), 1.0);
    EXPECT_DOUBLE_EQ(textSimilarity(u"abcd", u"abxd"), 0.75);
    EXPECT_DOUBLE_EQ(textSimilarity(u"abcd", u"dcba"), 0.25);
    EXPECT_DOUBLE_EQ(textSimilarity(u"abcd", u"wxyz"), 0.0);
    // With a threshold, a score under it comes back as 0, while 0.75 against 0.5 comes back whole.
    EXPECT_DOUBLE_EQ(textSimilarity(u"abcd", u"dcba", 0.5), 0.0) << "below the threshold it asks for";
    EXPECT_DOUBLE_EQ(textSimilarity(u"abcd", u"abxd", 0.5), 0.75);
}
