// The Word reader on small documents built byte by byte: the Docs events
// each kind of content gives.
#include "word_fixture.h"

#include <gtest/gtest.h>

using namespace wordtest;
using Events = std::vector<std::string>;

namespace {

// The events between the document's start records and its end.
Events body(const Converted &c) {
    // The checks fix the frame, "13" first and "8", "27" last, and only what lies between is
    // returned, so each test compares the body alone.
    Events e = docsEvents(c.docs);
    EXPECT_GE(e.size(), 3u);
    EXPECT_EQ(e.front(), "13");
    EXPECT_EQ(e[e.size() - 2], "8");
    EXPECT_EQ(e.back(), "27");
    return Events(e.begin() + 1, e.end() - 2);
}

// One paragraph without sprms; the text must end with its own mark.
WordFixture single(const std::string &text) {
    WordFixture f;
    f.paragraphs = {{u16(text), {}}};
    return f;
}

}  // namespace

TEST(WordReader, AnEmptyParagraphGivesTheSmallestDocument) {
    Converted c = convertFixture(single("\r"));
    ASSERT_EQ(c.result, 0);
    // Header, empty page setup, empty document information, then the section.
    const uint8_t start[] = {0x4D, 0x57, 0x51, 0x56, 0x00, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x0C, 0x00, 0x00, 0x0F, 0x01, 0x00, 0x14, 0x01,
                             0x00, 0x0D, 0x03, 0x1C, 0x02};
    ASSERT_GE(c.docs.size(), sizeof start);
    EXPECT_TRUE(std::equal(std::begin(start), std::end(start), c.docs.begin()));
    // A mark alone gives a paragraph start and end with no text event between.
    EXPECT_EQ(docsEvents(c.docs), (Events{"13", "14", "9", "8", "27"}));
}

TEST(WordReader, CharactersWithAMeaningOfTheirOwnBecomeSpecialCharacters) {
    WordFixture f;
    f.paragraphs = {{u"a-b\x1E" u"c\u00A0\r", {}}};
    Converted c = convertFixture(f);
    ASSERT_EQ(c.result, 0);
    // The hyphen, 0x1E and the no-break space give classes 5, 6 and 8, and each one splits the
    // text around it.
    EXPECT_EQ(body(c), (Events{"14", "t:a", "39:5", "t:b", "39:6", "t:c", "39:8", "9"}));
}

TEST(WordReader, ABoldRunSetsTheFormatFlags) {
    WordFixture f = single("ab\r");
    // The first run ends at CP 1 and covers only "a", which is bold; the second runs to the mark
    // at 3.
    f.runs = {{1, sprm(conv::sprm::kCFBold, 1, 1)}, {3, {}}};
    Converted c = convertFixture(f);
    ASSERT_EQ(c.result, 0);
    Events e = docsEvents(c.docs, true);
    // The first event, "13", is skipped; the flags switch back to 0 before "b".
    EXPECT_EQ(Events(e.begin() + 1, e.begin() + 6), (Events{"14", "5:1", "t:a", "5:0", "t:b"}));
}

TEST(WordReader, AHyperlinkCarriesItsTargetAndLocation) {
    std::string code = " HYPERLINK \"page.htm\" \\l \"top\" ";
    WordFixture f = single("\x13" + code + "\x14link\x15\r");
    // The separator follows the start mark and the code, and the end mark follows it after the
    // four letters of "link": sep + 5.
    uint32_t sep = uint32_t(1 + code.size()), end = sep + 5;
    f.fields = {{0, 19, 88}, {sep, 20, 0}, {end, 21, 0}};
    Converted c = convertFixture(f);
    ASSERT_EQ(c.result, 0);
    // The \l location is joined to the target with "#", and the field's result text lies between
    // the start event and its end "34".
    EXPECT_EQ(body(c), (Events{"14", "6:1:page.htm#top", "t:link", "34", "9"}));
}

TEST(WordReader, AFieldWithoutSeparatorStartsAtItsEnd) {
    WordFixture f = single("x\x13 PAGE \x15y\r");
    // The start mark is at CP 1 and " PAGE " fills CPs 2 to 7, which puts the end mark at 8.
    f.fields = {{1, 19, 33}, {8, 21, 0}};
    Converted c = convertFixture(f);
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(body(c), (Events{"14", "t:x", "6:2: PAGE ", "34", "t:y", "9"}));
}

TEST(WordReader, AStrayFieldMarkIsDroppedAndItsTextKept) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<FixtureField> fields;
        Events expected;
    };
    const Case cases[] = {
        {"a separator outside any field", "x\x14y\r", {}, {"14", "t:xy", "9"}},
        {"an end outside any field", "x\x15y\r", {}, {"14", "t:xy", "9"}},
        {"an end after the field closed", "\x13 PAGE \x14" "1\x15\x15z\r",
         {{0, 19, 33}, {7, 20, 0}, {9, 21, 0}},
         {"14", "6:2: PAGE ", "t:1", "34", "t:z", "9"}},
        {"a second separator in the result", "\x13 PAGE \x14" "1\x14" "2\x15\r",
         {{0, 19, 33}, {7, 20, 0}, {11, 21, 0}},
         {"14", "6:2: PAGE ", "t:12", "34", "9"}},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE names the case in any failure message.
        SCOPED_TRACE(c.name);
        WordFixture f = single(c.text);
        f.fields = c.fields;
        Converted converted = convertFixture(f);
        ASSERT_EQ(converted.result, 0) << converted.failure.describe();
        EXPECT_EQ(body(converted), c.expected);
    }
}

TEST(WordReader, HyperlinkTargets) {
    struct Case {
        const char *code;
        const char *target;
    } cases[] = {
        {" HYPERLINK \"http://a.b/c d\" ", "http://a.b/c d"},
        {" HYPERLINK page.htm \\l \"top\"", "page.htm#top"},
        {" HYPERLINK \\l \"only\"", "#only"},
        {"HYPERLINK", ""},
        {" HYPERLINK x \\L   \"Y\" \\o \"tip\"", "x#Y"},
    };
    // The target may be quoted or bare; a \l switch adds "#" and its location in any letter case
    // and after extra spaces, other switches such as \o are ignored, and a bare HYPERLINK gives an
    // empty target.
    for (const Case &c : cases) EXPECT_EQ(conv::hyperlinkTarget(u16(c.code)), u16(c.target)) << c.code;
}

TEST(WordReader, APageBreakMovesInFrontOfItsParagraph) {
    Converted c = convertFixture(single("ab\x0C" "cd\r"));
    ASSERT_EQ(c.result, 0);
    // The break character itself gives no text, so the two halves of the paragraph come out merged
    // as "abcd".
    EXPECT_EQ(body(c), (Events{"14", "9", "10", "14", "t:abcd", "9"}));

    // Once a paragraph has gone before, no empty paragraph is needed.
    WordFixture f;
    f.paragraphs = {{u"one\r", {}}, {u"two\x0E" u"three\r", {}}};
    c = convertFixture(f);
    ASSERT_EQ(c.result, 0);
    // 0x0E gives "12" in front of the paragraph, and no empty paragraph is added because "one"
    // came first.
    EXPECT_EQ(body(c), (Events{"14", "t:one", "9", "12", "14", "t:twothree", "9"}));
}

TEST(WordReader, TrackedDeletionsAreLeftOutAndTheirParagraphMarksKept) {
    // "62,000" deleted and "72,000" inserted in its place; the deletion also
    // takes the first paragraph's mark, which still divides the paragraphs.
    WordFixture f;
    f.paragraphs = {{u"pay 62,00072,000 now\r", {}}, {u"next\r", {}}};
    // CPs 0 to 4 hold "pay ", 4 to 10 the deleted "62,000", 10 to 20 "72,000 now", 20 the deleted
    // mark, and 21 to 26 "next\r".
    f.runs = {{4, {}}, {10, sprm(conv::sprm::kCFRMarkDel, 1, 1)}, {20, {}},
              {21, sprm(conv::sprm::kCFRMarkDel, 1, 1)}, {26, {}}};
    Converted c = convertFixture(f);
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(body(c), (Events{"14", "t:pay 72,000 now", "9", "14", "t:next", "9"}));

    // Switched off again, or never on, the text stays.
    f.runs = {{4, {}}, {10, sprm(conv::sprm::kCFRMarkDel, 0, 1)}, {26, {}}};
    c = convertFixture(f);
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(body(c), (Events{"14", "t:pay 62,00072,000 now", "9", "14", "t:next", "9"}));
}

TEST(WordReader, TheReaderGivesABreakWhereItStandsAndTheDocsWriterMovesIt) {
    // The reader gives the break "10" between "ab" and "cd"; the move in front of the paragraph is
    // made only later, when the events are placed.
    EXPECT_EQ(wordEvents(single("ab\x0C" "cd\r")), (Events{"13", "14", "t:ab", "10", "t:cd", "9", "8", "27"}));
}

TEST(WordReader, EachConversionHandsOutItsOwnIds) {
    std::string code = " HYPERLINK \"page.htm\" ";
    WordFixture f = single("\x13" + code + "\x14link\x15\r");
    uint32_t sep = uint32_t(1 + code.size()), end = sep + 5;
    f.fields = {{0, 19, 88}, {sep, 20, 0}, {end, 21, 0}};
    Converted first = convertFixture(f), second = convertFixture(f);
    ASSERT_EQ(first.result, 0);
    // Identical bytes from two conversions show that the ids given to the hyperlink start afresh
    // each time rather than carrying over.
    EXPECT_EQ(first.docs, second.docs);
}

TEST(WordReader, ABreakAfterTooMuchOfItsParagraphSplitsIt) {
    std::string longText(70000, 'x');
    Converted c = convertFixture(single(longText + "\x0C" "y\r"));
    ASSERT_EQ(c.result, 0);
    // With 70000 characters before it, the break is not moved in front; the paragraph ends there,
    // and "y" opens a new one after "10".
    EXPECT_EQ(body(c), (Events{"14", "t:" + longText, "9", "10", "14", "t:y", "9"}));
}

TEST(WordReader, ATableOfTwoRowsAndTwoCells) {
    auto inTable = sprm(conv::sprm::kPFInTable, 1, 1);
    std::vector<uint8_t> rowEnd = inTable;
    for (uint8_t b : sprm(conv::sprm::kPFTtp, 1, 1)) rowEnd.push_back(b);
    // Row definition: 2 cells with boundaries 0, 1440, 4320 twips.
    for (uint8_t b : std::vector<uint8_t>{0x08, 0xD6, 0x08, 0x00, 0x02, 0x00, 0x00, 0xA0, 0x05, 0xE0, 0x10})
        rowEnd.push_back(b);
    WordFixture f;
    // Each cell's paragraph ends with \a, and a paragraph of only \a carrying the row-end sprms
    // closes the row.
    f.paragraphs = {{u"A\a", inTable}, {u"B\a", inTable}, {u"\a", rowEnd},
                    {u"C\a", inTable}, {u"D\a", inTable}, {u"\a", rowEnd}, {u"after\r", {}}};
    Converted c = convertFixture(f);
    ASSERT_EQ(c.result, 0);
    // Widths are twips divided by 20: 1440 / 20 = 72 for the first cell and (4320 - 1440) / 20 =
    // 144 for the second, and "32" closes the table.
    EXPECT_EQ(body(c), (Events{"23:rows=2", "30:cells=2", "31:w=72", "14", "t:A", "9", "31:w=144", "14", "t:B", "9",
                               "30:cells=2", "31:w=72", "14", "t:C", "9", "31:w=144", "14", "t:D", "9", "32",
                               "14", "t:after", "9"}));
}

TEST(WordReader, ARowPlacedElsewhereOnThePageStartsATableOfItsOwn) {
    auto inTable = sprm(conv::sprm::kPFInTable, 1, 1);
    std::vector<uint8_t> rowEnd = inTable;
    for (uint8_t b : sprm(conv::sprm::kPFTtp, 1, 1)) rowEnd.push_back(b);
    for (uint8_t b : std::vector<uint8_t>{0x08, 0xD6, 0x08, 0x00, 0x02, 0x00, 0x00, 0xA0, 0x05, 0xE0, 0x10})
        rowEnd.push_back(b);
    auto placed = [](std::vector<uint8_t> sprms, int32_t x) {
        for (uint8_t b : sprm(conv::sprm::kPDxaAbs, uint32_t(x), 2)) sprms.push_back(b);
        return sprms;
    };
    const Events table = {"23:rows=1", "30:cells=2", "31:w=72", "14", "t:A", "9", "31:w=144", "14", "t:B", "9", "32"};
    Events twoTables = table;
    twoTables.insert(twoTables.end(), table.begin(), table.end());
    struct Case {
        int32_t firstX, secondX;  // -1: not placed
        bool apart;
    };
    // A row with a position and a row without one, or two different positions, part into two
    // tables; only two rows at the same 720 share one table.
    for (const Case &k : {Case{-1, 720, true}, Case{720, -1, true}, Case{720, 1440, true}, Case{720, 720, false}}) {
        auto row = [&](int32_t x) {
            // An x of -1 leaves the sprms as they are.
            auto at = [&](const std::vector<uint8_t> &s) { return x < 0 ? s : placed(s, x); };
            return std::vector<FixtureParagraph>{{u"A\a", at(inTable)}, {u"B\a", at(inTable)}, {u"\a", at(rowEnd)}};
        };
        WordFixture f;
        f.paragraphs = row(k.firstX);
        for (const FixtureParagraph &p : row(k.secondX)) f.paragraphs.push_back(p);
        f.paragraphs.push_back({u"after\r", {}});
        Converted c = convertFixture(f);
        ASSERT_EQ(c.result, 0);
        Events expected = k.apart ? twoTables
                                  : Events{"23:rows=2", "30:cells=2", "31:w=72", "14", "t:A", "9", "31:w=144", "14",
                                           "t:B", "9", "30:cells=2", "31:w=72", "14", "t:A", "9", "31:w=144", "14",
                                           "t:B", "9", "32"};
        for (const char *e : {"14", "t:after", "9"}) expected.push_back(e);
        EXPECT_EQ(body(c), expected) << k.firstX << " then " << k.secondX;
    }
}

TEST(WordReader, ANestedTableSitsInItsCell) {
    auto cell = [](int depth, bool innerCell, bool innerRowEnd) {
        std::vector<uint8_t> s = sprm(conv::sprm::kPFInTable, 1, 1);
        // kPItap takes a four-byte operand holding the depth.
        for (uint8_t b : sprm(conv::sprm::kPItap, uint32_t(depth), 4)) s.push_back(b);
        if (innerCell) for (uint8_t b : sprm(conv::sprm::kPFInnerTableCell, 1, 1)) s.push_back(b);
        if (innerRowEnd) for (uint8_t b : sprm(conv::sprm::kPFInnerTtp, 1, 1)) s.push_back(b);
        return s;
    };
    std::vector<uint8_t> outerRowEnd = cell(1, false, false);
    for (uint8_t b : sprm(conv::sprm::kPFTtp, 1, 1)) outerRowEnd.push_back(b);
    WordFixture f;
    f.paragraphs = {{u"x\r", cell(2, true, false)}, {u"\r", cell(2, true, true)},
                    {u"\a", cell(1, false, false)}, {u"\a", outerRowEnd}, {u"end\r", {}}};
    Converted c = convertFixture(f);
    ASSERT_EQ(c.result, 0);
    // No row definition is given here, and both the outer and the inner table report a width of
    // 54; the inner table closes with "32" inside the outer cell.
    EXPECT_EQ(body(c), (Events{"23:rows=1", "30:cells=1", "31:w=54", "23:rows=1", "30:cells=1", "31:w=54", "14",
                               "t:x", "9", "32", "14", "9", "32", "14", "t:end", "9"}));
}

TEST(WordReader, BookmarksStartAndEndWhereTheTablesSay) {
    WordFixture f = single("hello\r");
    f.bookmarks = {{u"mark", 1, 3}, {u"spot", 5, 5}};
    Converted c = convertFixture(f);
    ASSERT_EQ(c.result, 0);
    // "mark" covers CPs 1 to 3, that is "el"; "spot" starts and ends at CP 5, before the mark, so
    // its two events sit next to each other.
    EXPECT_EQ(body(c), (Events{"14", "t:h", "6:0:mark", "t:el", "34", "t:lo", "6:0:spot", "34", "9"}));
}

TEST(WordReader, SectionsEndAndStartAtTheirBoundaries) {
    WordFixture f;
    f.paragraphs = {{u"one\x0C", {}}, {u"two\r", {}}};
    // The page break at CP 3 closes the first section, and the second one starts at CP 4 with
    // "two".
    f.sectionStarts = {0, 4};
    Converted c = convertFixture(f);
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(docsEvents(c.docs), (Events{"13", "14", "t:one", "9", "8", "13", "14", "t:two", "9", "8", "27"}));
}

TEST(WordReader, RefusedDocuments) {
    WordFixture f = single("x\r");
    f.extraFlags = 0x0100;  // encrypted
    EXPECT_EQ(convertFixture(f).result, conv::kWordEncrypted);

    std::vector<uint8_t> document, table;
    // The streams are built whole, but only the document is handed over, so there is no table
    // stream to find.
    single("x\r").build(document, table);
    conv::MemoryWordSource documentSource(document);
    conv::WordStreams noTable;
    noTable.wordDocument = &documentSource;
    conv::MemoryStream out;
    conv::DocsStream docs(out);
    EXPECT_EQ(conv::convertWordStreams(noTable, docs), conv::kFailNoTableStream);

    // The other table stream serves when the named one is missing.
    conv::MemoryWordSource tableSource(table);
    conv::WordStreams otherTable = noTable;
    otherTable.table0 = &tableSource;
    EXPECT_EQ(conv::convertWordStreams(otherTable, docs), conv::kWordOk);
}

TEST(WordReader, ListOverridesThatDoNotRestartShareOneList) {
    // Overrides 1 and 2 continue list 7; override 3 restarts it at 5; override
    // 4 continues list 9.
    WordFixture f;
    auto item = [](int ilfo) {
        std::vector<uint8_t> s = sprm(conv::sprm::kPIlfo, uint32_t(ilfo), 2);
        std::vector<uint8_t> level = sprm(conv::sprm::kPIlvl, 0, 1);
        s.insert(s.end(), level.begin(), level.end());
        return s;
    };
    // Override numbers count from 1, so item(3) is the override that restarts list 7 at 5.
    f.paragraphs = {{u"a\r", item(1)}, {u"b\r", item(2)}, {u"c\r", item(3)}, {u"d\r", item(4)}, {u"e\r", item(1)}};
    f.lists = {7, 9};
    f.listOverrides = {{7, std::nullopt}, {7, std::nullopt}, {7, 5}, {9, std::nullopt}};
    Converted c = convertFixture(f);
    ASSERT_EQ(c.result, 0) << c.failure.describe();
    Events e = docsEvents(c.docs);
    // Each distinct list gets its start event up front, numbered in order: list 7 shared by
    // overrides 1 and 2, the restart, then list 9.
    EXPECT_EQ(Events(e.begin(), e.begin() + 3), (Events{"37:0:1", "37:1:5", "37:2:1"}));
    Events lists;
    for (const std::string &event : e)
        if (event.rfind("38:", 0) == 0) lists.push_back(event);
    EXPECT_EQ(lists, (Events{"38:0:0", "38:0:0", "38:1:0", "38:2:0", "38:0:0"}));
}

TEST(WordReader, ATextBoxFollowsItsAnchorParagraph) {
    // Two boxes anchored in the first paragraph, none in the second; a
    // bookmark around the anchor paragraph keeps to the main text.
    WordFixture f;
    f.paragraphs = {{u"a\x08" u"b\x08\r", {}}, {u"c\r", {}}};
    f.textBoxes = {{1, u"box one\rline two\r"}, {3, u"box two\r"}};
    f.bookmarks = {{u"mark", 0, 6}};
    Converted c = convertFixture(f);
    ASSERT_EQ(c.result, 0) << c.failure.describe();
    // The anchor characters give no text, so "ab" comes out whole; the boxes follow their anchor
    // paragraph, and the bookmark ending at CP 6 closes inside "c", after the boxes.
    EXPECT_EQ(body(c), (Events{"14", "6:0:mark", "t:ab", "9", "14", "t:box one", "9", "14", "t:line two", "9",
                               "14", "t:box two", "9", "14", "t:c", "34", "9"}));
}

TEST(WordReader, ATextBoxAnchoredInATableFollowsTheTable) {
    using conv::sprm::kPFInTable;
    using conv::sprm::kPFTtp;
    // Appends the second sprm list to a copy of the first.
    auto both = [](std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    WordFixture f;
    f.paragraphs = {{u"a\x08\x07", sprm(kPFInTable, 1, 1)},
                    {u"\x07", both(sprm(kPFInTable, 1, 1), sprm(kPFTtp, 1, 1))}};
    f.textBoxes = {{1, u"box\r"}};
    Converted c = convertFixture(f);
    ASSERT_EQ(c.result, 0) << c.failure.describe();
    Events e = body(c);
    ASSERT_GE(e.size(), 4u);
    // Only the last four events are checked: the box paragraph comes after "32", which closes the
    // table.
    EXPECT_EQ(Events(e.end() - 4, e.end()), (Events{"32", "14", "t:box", "9"}));
}
