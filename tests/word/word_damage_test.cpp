// The reader on documents with a damaged table: only the text (the piece
// table and the characters it points to) is needed; any other table that
// cannot be read or does not parse is left out, and the text converts with
// default properties. A document whose text cannot be found fails with the
// reason why. And the default font of a run is the style sheet's standard
// font.
#include "word_fixture.h"

#include "byte_order.h"
#include "docs_reader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace wordtest;

namespace {

// The fixture sets csw 14 and cslw 22, so the pairs begin at 34 + 28 + 2 + 88 + 2 = 154, and pair
// i lies at 154 + 8i.
constexpr size_t kFibPairs = 154;  // where the fixture's fc/lcb pairs begin

// The second of three paragraphs holds a HYPERLINK field. code is 22 characters long, and "one\r"
// takes cps 0 to 3, so the field start is at cp 4, the separator at 4 + 1 + 22 = 27 and the end at
// 27 + 5 = 32, after "link". Only the start mark carries type 88. The bookmark spans cps 0 to 3,
// and the font table has Arial at index 0 and Courier New at 1.
WordFixture richDocument() {
    WordFixture f;
    std::string code = " HYPERLINK \"page.htm\" ";
    f.paragraphs = {{u16("one\r"), {}}, {u16("\x13" + code + "\x14link\x15 two\r"), {}}, {u16("three\r"), {}}};
    uint32_t start = 4, sep = start + 1 + uint32_t(code.size()), end = sep + 5;
    f.fields = {{start, 19, 88}, {sep, 20, 0}, {end, 21, 0}};
    f.bookmarks = {{u"mark", 0, 3}};
    f.fonts = {u"Arial", u"Courier New"};
    return f;
}

struct Streams {
    std::vector<uint8_t> document, table;
};

Converted convert(const Streams &s) { return convertStreams(s.document, s.table); }

// The text events only: what a damaged table must not change.
std::vector<std::string> textOf(const Converted &c) {
    std::vector<std::string> text;
    for (const std::string &e : docsEvents(c.docs))
        if (e.rfind("t:", 0) == 0 || e == "9") text.push_back(e);
    return text;
}

// The font of every run the document gives.
class FontSink : public conv::ContentSink {
public:
    std::vector<std::u16string> fonts;
    int32_t charFormat(const conv::DocsCharFormat &f, int64_t) override {
        fonts.push_back(f.fontName);
        return 0;
    }
};

// Reads a converted stream back and returns the fonts of its runs in order. The reader's result is
// not checked.
std::vector<std::u16string> runFonts(const std::vector<uint8_t> &docs) {
    conv::MemoryStream stream(docs);
    FontSink sink;
    conv::DocsReader().run(stream, sink);
    return sink.fonts;
}

}  // namespace

TEST(WordDamage, ADamagedOptionalTableIsLeftOutAndTheTextConverts) {
    Streams intact;
    richDocument().build(intact.document, intact.table);
    Converted reference = convert(intact);
    ASSERT_EQ(reference.result, 0);
    ASSERT_EQ(textOf(reference).size(), 7u);  // "link" is text of its own after the field start

    enum Damage { kPastTheStream, kOddLength, kGarbage };
    struct Case {
        const char *name;
        size_t pair;
        Damage damage;
    };
    const Case cases[] = {
        {"style sheet", conv::kFibStyleSheet, kPastTheStream},
        {"section table", conv::kFibSectionTable, kOddLength},
        {"character bin table", conv::kFibCharBinTable, kOddLength},
        {"paragraph bin table", conv::kFibParaBinTable, kPastTheStream},
        {"font table", conv::kFibFontTable, kPastTheStream},
        {"fields", conv::kFibMainFields, kOddLength},
        {"bookmark names", conv::kFibBookmarkNames, kGarbage},
        {"bookmark starts", conv::kFibBookmarkStarts, kOddLength},
        {"associated strings", conv::kFibAssocStrings, kPastTheStream},
        {"shape anchors", conv::kFibMainShapes, kPastTheStream},
        {"list definitions", conv::kFibListDefinitions, kPastTheStream},
        {"list overrides", conv::kFibListOverrides, kPastTheStream},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Streams s = intact;
        // The case's fc lies at at in WordDocument and its lcb at at + 4.
        size_t at = kFibPairs + 8 * c.pair;
        uint32_t fc = qv::loadLE32(&s.document[at]), lcb = qv::loadLE32(&s.document[at + 4]);
        switch (c.damage) {
        case kPastTheStream:
            qv::storeLE32(&s.document[at], uint32_t(s.table.size()) + 16);
            // Tables that richDocument does not write, such as the list and shape tables, have lcb
            // 0. They get 40 bytes, so the pair claims data that is not there.
            if (lcb == 0) qv::storeLE32(&s.document[at + 4], 40);
            break;
        case kOddLength: qv::storeLE32(&s.document[at + 4], lcb + 1); break;
        case kGarbage:
            // Only a table the fixture wrote has bytes to overwrite, so its length must be
            // nonzero.
            ASSERT_GT(lcb, 0u);
            std::fill(s.table.begin() + fc, s.table.begin() + fc + lcb, 0xFF);
            break;
        }
        Converted damaged = convert(s);
        ASSERT_EQ(damaged.result, 0);
        EXPECT_EQ(textOf(damaged), textOf(reference));
    }

    // A paragraph page that cannot be read; a sheet without the style the
    // paragraphs name: default paragraph properties.
    for (int which = 0; which < 2; ++which) {
        Streams s = intact;
        if (which == 0) {
            // The paragraph bin table holds the first position, the last position and a page
            // number. The page number at +8 is replaced by one far beyond WordDocument.
            uint32_t bins = qv::loadLE32(&s.document[kFibPairs + 8 * conv::kFibParaBinTable]);
            qv::storeLE32(&s.table[bins + 8], 0x3FFF00);
        } else {
            uint32_t sheet = qv::loadLE32(&s.document[kFibPairs + 8 * conv::kFibStyleSheet]);
            // The style count drops to 0, so style index 0, which every paragraph names, is
            // missing.
            qv::storeLE16(&s.table[sheet + 2], 0);
        }
        Converted damaged = convert(s);
        ASSERT_EQ(damaged.result, 0) << which;
        EXPECT_EQ(textOf(damaged), textOf(reference)) << which;
    }

    // Without its piece table the text cannot be found: refused.
    Streams noText = intact;
    // Moves the piece table's offset 16 bytes past the end of the table stream.
    qv::storeLE32(&noText.document[kFibPairs + 8 * conv::kFibPieceTable], uint32_t(noText.table.size()) + 16);
    EXPECT_NE(convert(noText).result, 0);
}

TEST(WordDamage, RunsWithoutAFontTakeTheStyleSheetsStandardFont) {
    struct Case {
        uint16_t standardFont;
        std::u16string expected;
    };
    // standardFont indexes the fixture's font table, which has Arial at 0 and Courier New at 1.
    const Case cases[] = {
        {1, u"Courier New"},
        {0, u"Arial"},
        {7, u"Times New Roman"},  // past the font table: the built-in default
    };
    for (const Case &c : cases) {
        WordFixture f = richDocument();
        f.standardFont = c.standardFont;
        Converted converted = convertFixture(f);
        ASSERT_EQ(converted.result, 0);
        std::vector<std::u16string> fonts = runFonts(converted.docs);
        ASSERT_FALSE(fonts.empty());
        for (const auto &font : fonts) EXPECT_EQ(font, c.expected) << c.standardFont;
    }
    // A run that names its font keeps it.
    WordFixture f = richDocument();
    f.standardFont = 1;
    // The first run ends at cp 4 and sets font 0 with a 2-byte operand. The second runs on to cp
    // 100, sets nothing and falls back to standard font 1.
    f.runs = {{4, sprm(conv::sprm::kCRgFtc0, 0, 2)}, {100, {}}};
    std::vector<std::u16string> fonts = runFonts(convertFixture(f).docs);
    ASSERT_GE(fonts.size(), 2u);
    EXPECT_EQ(fonts[0], u"Arial");
    EXPECT_EQ(fonts[1], u"Courier New");
}

TEST(WordDamage, ADocumentWhoseTextCannotBeFoundFailsWithItsReason) {
    Streams intact;
    richDocument().build(intact.document, intact.table);
    // pieces is where the piece table's pair lies in WordDocument, and piecesAt is the piece
    // table's offset in the table stream.
    const size_t pieces = kFibPairs + 8 * conv::kFibPieceTable;
    const uint32_t piecesAt = qv::loadLE32(&intact.document[pieces]);
    const size_t csw = qv::loadLE16(&intact.document[32]);
    // This is word 3 of the FIB's 32-bit array, where the fixture stores the main text length: 34
    // + 28 + 2 + 12 = 76 for csw 14.
    const size_t ccpText = 34 + 2 * csw + 2 + 4 * 3;

    struct Case {
        const char *name;
        std::function<void(Streams &)> damage;
        conv::FailureCode reason;
        int64_t where;  // -1: not checked
    };
    // Each case breaks one step of finding the text and expects its own code. Where given, it also
    // expects the reported offset: 0 for a stream shorter than the FIB, 32 where csw should lie in
    // a 100-byte stream, and the piece table's offset for the two piece-table cases. Byte 0x0B is
    // the high byte of the flag word at 0x0A, so the encrypted case sets that word's bit 0x0100.
    const Case cases[] = {
        {"a FIB cut short", [](Streams &s) { s.document.resize(20); }, conv::kFailDamagedFib, 0},
        {"FIB arrays past the stream", [](Streams &s) { s.document.resize(100); }, conv::kFailDamagedFib, 32},
        {"piece table past the table stream",
         [&](Streams &s) { qv::storeLE32(&s.document[pieces], uint32_t(s.table.size())); }, conv::kFailShortRead,
         int64_t(intact.table.size())},
        {"piece table of another kind", [&](Streams &s) { s.table[piecesAt] = 7; }, conv::kFailDamagedPieceTable,
         piecesAt},
        {"text longer than its pieces",
         [&](Streams &s) { qv::storeLE32(&s.document[ccpText], qv::loadLE32(&s.document[ccpText]) + 5); },
         conv::kFailTextOutsidePieces, -1},
        {"encrypted", [](Streams &s) { s.document[0x0B] |= 0x01; }, conv::kFailEncrypted, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Streams s = intact;
        c.damage(s);
        Converted damaged = convert(s);
        EXPECT_EQ(damaged.result, c.reason);
        EXPECT_EQ(damaged.failure.code, c.reason) << damaged.failure.describe();
        if (c.where >= 0) EXPECT_EQ(damaged.failure.where, c.where);
    }

    // Each of the two stream sets lacks one stream, and convertWordStreams must return and record
    // the code that names it.
    conv::MemoryWordSource table(intact.table);
    conv::WordStreams noDocument, noTable;
    noDocument.table1 = &table;
    conv::MemoryWordSource document(intact.document);
    noTable.wordDocument = &document;
    for (const auto &[streams, reason] : {std::pair{noDocument, conv::kFailNoWordDocumentStream},
                                          std::pair{noTable, conv::kFailNoTableStream}}) {
        conv::MemoryStream out;
        conv::DocsStream docs(out);
        conv::ConversionFailure failure;
        EXPECT_EQ(conv::convertWordStreams(streams, docs, &failure), reason);
        EXPECT_EQ(failure.code, reason);
    }
}
