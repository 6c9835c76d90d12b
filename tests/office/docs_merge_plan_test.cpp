// What a handheld's edits do to the desktop document, decided without
// LibreOffice: the plan of replacements, additions (beside which
// paragraph) and removals, and the text rules the merge command uses.
#include "docs_merge_plan.h"

#include <gtest/gtest.h>

using namespace qvoffice;
using qvmerge::AlignmentStep;
using qvmerge::CellPlace;
using qvmerge::EditableParagraph;

namespace {

// Always one run in the default format, even for empty text, and in a cell only when one is given.
EditableParagraph paragraph(const std::u16string &text, std::optional<CellPlace> cell = std::nullopt) {
    EditableParagraph p;
    p.runs.push_back({text, conv::DocsCharFormat()});
    p.cell = cell;
    return p;
}

conv::DocsCharFormat bold() {
    conv::DocsCharFormat f;
    f.formatFlags = conv::DocsCharFormat::kBold;
    return f;
}

// Wraps hand-written steps, so the planner is tested apart from alignParagraphs.
qvmerge::Alignment aligned(std::vector<AlignmentStep> steps) {
    qvmerge::Alignment a;
    a.steps = std::move(steps);
    return a;
}

constexpr auto kSame = AlignmentStep::kSame, kChanged = AlignmentStep::kChanged,
               kInserted = AlignmentStep::kInserted, kDeleted = AlignmentStep::kDeleted,
               kMoved = AlignmentStep::kMoved;
// Anchors name the paragraph an addition stands beside: base paragraph 0, base paragraph 3, or the
// first paragraph the plan itself adds.
const MergeAnchor base0{MergeAnchor::kBase, 0}, base3{MergeAnchor::kBase, 3}, added0{MergeAnchor::kAdded, 0};

}  // namespace

// In each MergeEdit the fields after the kind are the base and edited indexes, the anchor, and a
// flag that is false only where the addition goes before its anchor. The last field is filled only
// in the move case, with the base paragraph whose style it keeps. Removals come after all other
// edits, even when their step came first.
TEST(DocsMergePlan, EditsBecomeReplacementsAdditionsBesideTheirNeighbourAndRemovalsLast) {
    const CellPlace a1{0, 0, 0}, b1{0, 0, 1};
    const std::vector<EditableParagraph> base = {paragraph(u"Title"), paragraph(u"Left", a1),
                                                 paragraph(u"Right", b1), paragraph(u"End")};
    const std::vector<EditableParagraph> edited = {paragraph(u"Title"), paragraph(u"First"), paragraph(u"Second"),
                                                   paragraph(u"Left", a1), paragraph(u"New right", b1),
                                                   paragraph(u"End")};
    struct Case {
        const char *what;
        std::vector<AlignmentStep> steps;
        std::vector<MergeEdit> edits;
    } cases[] = {
        {"nothing changed", {{kSame, 0, 0}, {kSame, 1, 3}, {kSame, 2, 4}, {kSame, 3, 5}}, {}},
        {"a changed cell and a removed paragraph",
         {{kSame, 0, 0}, {kSame, 1, 3}, {kChanged, 2, 4}, {kDeleted, 3, 0}},
         {{MergeEdit::kReplace, 2, 4, {}, true, std::nullopt}, {MergeEdit::kRemove, 3, 0, {}, true, std::nullopt}}},
        {"two new paragraphs: the second goes after the first",
         {{kSame, 0, 0}, {kInserted, 0, 1}, {kInserted, 0, 2}, {kSame, 1, 3}, {kSame, 2, 4}, {kSame, 3, 5}},
         {{MergeEdit::kAdd, 0, 1, base0, true, std::nullopt}, {MergeEdit::kAdd, 0, 2, added0, true, std::nullopt}}},
        {"a new first paragraph of the body goes before the next body paragraph, not into a table",
         {{kDeleted, 0, 0}, {kInserted, 0, 1}, {kSame, 1, 3}, {kSame, 2, 4}, {kSame, 3, 5}},
         {{MergeEdit::kAdd, 0, 1, base3, false, std::nullopt}, {MergeEdit::kRemove, 0, 0, {}, true, std::nullopt}}},
        {"a moved paragraph keeps its own style",
         {{kSame, 1, 3}, {kSame, 2, 4}, {kSame, 3, 5}, {kMoved, 0, 0}},
         {{MergeEdit::kAdd, 0, 0, base3, true, 0}, {MergeEdit::kRemove, 0, 0, {}, true, std::nullopt}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Base 1 and 2 are cells, so with base 0 deleted the new first body paragraph has nothing
        // in the body to follow and is anchored before base 3 instead.
        const MergePlan plan = planDocsMerge(base, edited, aligned(c.steps));
        ASSERT_TRUE(plan.confident) << plan.why;
        EXPECT_EQ(plan.edits, c.edits);
    }
}

// Each case asks for a placement the documents do not allow: a cell paragraph matched to one
// outside any cell, a new cell paragraph whose only cell neighbour is deleted, and base index 5 in
// a two-paragraph base. None may yield a confident plan.
TEST(DocsMergePlan, EditsThatCannotBePlacedAreNotGuessed) {
    const CellPlace a1{0, 0, 0};
    const std::vector<EditableParagraph> base = {paragraph(u"Body"), paragraph(u"Cell", a1)};
    const std::vector<EditableParagraph> edited = {paragraph(u"Body"), paragraph(u"Cell"), paragraph(u"New", a1)};
    struct Case {
        const char *what;
        std::vector<AlignmentStep> steps;
    } cases[] = {
        {"a paragraph moved out of its cell", {{kSame, 0, 0}, {kChanged, 1, 1}}},
        {"a new cell paragraph with no neighbour in its cell", {{kSame, 0, 0}, {kDeleted, 1, 0}, {kInserted, 0, 2}}},
        {"a step past the documents", {{kSame, 0, 0}, {kSame, 5, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(planDocsMerge(base, edited, aligned(c.steps)).confident);
    }
    // An unsure alignment makes the plan unsure too, and its reason is passed on word for word.
    qvmerge::Alignment unsure = aligned({{kSame, 0, 0}});
    unsure.confident = false;
    unsure.why = "too much differs";
    const MergePlan plan = planDocsMerge(base, edited, unsure);
    EXPECT_FALSE(plan.confident);
    EXPECT_EQ(plan.why, "too much differs");
}

TEST(DocsMergePlan, TextsAreComparedAsBothReadersGiveThem) {
    EXPECT_EQ(comparableText(u"  Two\u00a0 words\there \u0013field\u0014 \ufffc"), u"Two words here field");
    // A spaced hyphen and the non-breaking hyphen read as if absent, so both sides compare equal.
    EXPECT_EQ(comparableText(u"GBP - \u00a3 non\u2011breaking"), comparableText(u"GBP \u00a3 nonbreaking"));
    // sameTexts compares desktop strings with paragraphs one to one after that cleaning. A line
    // separator alone counts as an empty paragraph, and a differing count is never the same.
    EXPECT_TRUE(sameTexts({u"A  b", u"\u2028"}, {paragraph(u"A b"), paragraph(u"")}));
    EXPECT_FALSE(sameTexts({u"A b"}, {paragraph(u"A c")}));
    EXPECT_FALSE(sameTexts({u"A b"}, {paragraph(u"A b"), paragraph(u"")}));
    // A paragraph that reads either way (with or without tracked deleted
    // text) matches when one of its readings does.
    const std::vector<std::vector<std::u16string>> readings = {{u"September 28", u"September 1728"}, {u"End"}};
    // firstDifference returns an empty string when every paragraph matches one of its readings.
    // Otherwise it names the first mismatch with a 1-based paragraph number, or gives the two
    // counts.
    EXPECT_EQ(firstDifference(readings, {paragraph(u"September 1728"), paragraph(u"End")}), "");
    EXPECT_EQ(firstDifference(readings, {paragraph(u"September 28"), paragraph(u"End")}), "");
    EXPECT_EQ(firstDifference(readings, {paragraph(u"September 29"), paragraph(u"End")}),
              "paragraph 1 reads \"September 28\" against \"September 29\"");
    EXPECT_EQ(firstDifference(readings, {paragraph(u"September 28")}), "2 paragraphs against 1");
}

// A splice is the start, the removed length and the inserted length of the middle left after the
// longest common start and end. In The cat sat against The dog sat, the shared start and end leave
// 4, 3, 3. For aaa to aa the start takes two a's, so the removed one is the last.
TEST(DocsMergePlan, OnlyTheEditedStretchIsReplacedAndOnlyChangedFormatsAreSet) {
    struct Case {
        std::u16string before, after;
        TextSplice splice;
    } cases[] = {
        {u"The cat sat", u"The dog sat", {4, 3, 3}},
        {u"abc", u"abc", {3, 0, 0}},
        {u"aaa", u"aa", {2, 1, 0}},
        {u"", u"New", {0, 0, 3}},
        {u"Gone", u"", {0, 4, 0}},
        {u"ab", u"aXb", {1, 0, 1}},
    };
    for (const Case &c : cases) EXPECT_EQ(spliceBetween(c.before, c.after), c.splice) << std::string(c.after.begin(), c.after.end());

    // "Hello world" with "world" made bold and "Hello" kept: only the bold stretch is set.
    EditableParagraph was = paragraph(u"Hello world");
    EditableParagraph now;
    now.runs = {{u"Hello ", conv::DocsCharFormat()}, {u"world", bold()}};
    // Stretches are start, length and format in the new text. Here the text is unchanged, so only
    // world, whose format went to bold, is set, at 6 for 5.
    EXPECT_EQ(stretchesToFormat(was, now, spliceBetween(was.text(), now.text())),
              (std::vector<FormatStretch>{{6, 5, bold()}}));
    // Inserted text is always set; kept text around it only where it changed.
    now.runs = {{u"Hello big ", conv::DocsCharFormat()}, {u"world", conv::DocsCharFormat()}};
    // The inserted big is set at 6 for 4 even though its format is default, while world keeps its
    // format and is left alone.
    EXPECT_EQ(stretchesToFormat(was, now, spliceBetween(was.text(), now.text())),
              (std::vector<FormatStretch>{{6, 4, conv::DocsCharFormat()}}));
}

// matchParagraphs gives, for each base paragraph, the index of the desktop paragraph it matches or
// nullopt. Empty paragraphs on one side only are skipped, but text left unmatched on either side
// gives no match and a reason.
TEST(DocsMergePlan, EmptyParagraphsOnlyOneSideHasArePassedOverAndEditsNeedingThemAreNotPlaced) {
    const std::vector<EditableParagraph> base = {paragraph(u"Title"), paragraph(u""), paragraph(u"Text"),
                                                 paragraph(u"End")};
    struct Case {
        const char *what;
        std::vector<std::vector<std::u16string>> desktop;
        std::optional<ParagraphMatch> match;
    } cases[] = {
        {"the same paragraphs", {{u"Title"}, {u""}, {u"Text"}, {u"End"}}, ParagraphMatch{0, 1, 2, 3}},
        {"the base's picture paragraph missing", {{u"Title"}, {u"Text"}, {u"End"}},
         ParagraphMatch{0, std::nullopt, 1, 2}},
        {"an empty desktop paragraph more", {{u"Title"}, {u""}, {u"Text"}, {u" "}, {u"End"}},
         ParagraphMatch{0, 1, 2, 4}},
        {"a text the base does not have", {{u"Title"}, {u""}, {u"Text"}, {u"More"}, {u"End"}}, std::nullopt},
        {"a paragraph missing", {{u"Title"}, {u""}, {u"End"}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_EQ(matchParagraphs(c.desktop, base, why), c.match) << why;
        if (!c.match) EXPECT_FALSE(why.empty());
    }

    // A text frame's paragraphs (marked passable) come after their anchor
    // paragraph; the base may have them there or not at all.
    const std::vector<EditableParagraph> framedBase = {paragraph(u"Title"), paragraph(u"Boxed"), paragraph(u""),
                                                       paragraph(u"Text")};
    struct FramedCase {
        const char *what;
        std::vector<std::vector<std::u16string>> desktop;
        // Passable desktop paragraphs may be skipped when the base lacks them. An empty passable
        // one is never matched to the base's empty paragraph, and passable never excuses a body
        // paragraph or a changed text.
        std::vector<bool> passable;
        std::optional<ParagraphMatch> match;
    } framedCases[] = {
        {"the frame's paragraph where the base has it", {{u"Title"}, {u"Boxed"}, {u""}, {u"Text"}},
         {false, true, false, false}, ParagraphMatch{0, 1, 2, 3}},
        {"a frame's paragraph the base does not have",
         {{u"Title"}, {u"Boxed"}, {u"Other box"}, {u""}, {u"Text"}}, {false, true, true, false, false},
         ParagraphMatch{0, 1, 3, 4}},
        {"an empty frame paragraph never stands for the base's empty one",
         {{u"Title"}, {u"Boxed"}, {u""}, {u"Text"}}, {false, false, true, false},
         ParagraphMatch{0, 1, std::nullopt, 3}},
        {"a body paragraph the base does not have is still a difference",
         {{u"Title"}, {u"Boxed"}, {u"Other"}, {u"Text"}}, {false, true, false, false}, std::nullopt},
        {"a frame's paragraph is no stand-in for a base paragraph that reads otherwise",
         {{u"Title"}, {u"Changed"}, {u""}, {u"Text"}}, {false, true, false, false}, std::nullopt},
    };
    for (const FramedCase &c : framedCases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_EQ(matchParagraphs(c.desktop, framedBase, why, c.passable), c.match) << why;
    }

    // The desktop lacks base paragraph 1, so fitMatch drops the plan's removal of it and refuses
    // any plan that replaces it or anchors an addition to it.
    const ParagraphMatch withoutSecond{0, std::nullopt, 1, 2};
    MergePlan plan;
    plan.edits = {{MergeEdit::kReplace, 2, 2, {}, true, std::nullopt}, {MergeEdit::kRemove, 1, 0, {}, true, std::nullopt}};
    std::string why;
    ASSERT_TRUE(fitMatch(plan, withoutSecond, why)) << why;
    EXPECT_EQ(plan.edits, (std::vector<MergeEdit>{{MergeEdit::kReplace, 2, 2, {}, true, std::nullopt}}))
        << "removing what the desktop does not have is nothing to do";
    for (const MergeEdit &needsIt : {MergeEdit{MergeEdit::kReplace, 1, 1, {}, true, std::nullopt},
                                     MergeEdit{MergeEdit::kAdd, 0, 2, {MergeAnchor::kBase, 1}, true, std::nullopt}}) {
        MergePlan touching;
        touching.edits = {needsIt};
        EXPECT_FALSE(fitMatch(touching, withoutSecond, why));
    }
}
