// The Word writer on Docs documents built for each kind of content: the
// file's fixed parts (FIB, pages, style sheet, fonts, document properties),
// paragraphs, runs, sections, breaks, tables with nested tables, lists,
// fields, hyperlinks and bookmarks, and the failures it reports.
#include "writer_support.h"

#include "byte_order.h"
#include "word_writer.h"

#include <gtest/gtest.h>

using namespace conv;
using wwtest::paragraph;
using wwtest::sprmValue;

namespace {

// Returns 0 instead of reading when fewer than two bytes remain at `at`, so a stream that is too
// short fails the comparison rather than reading past its end; for example, with b.size() 3 and at
// 2 the check 4 <= 3 fails.
uint16_t u16At(const std::vector<uint8_t> &b, size_t at) { return at + 2 <= b.size() ? qv::loadLE16(&b[at]) : 0; }
// Same guard for four bytes: with b.size() 10, an offset of 7 reads (7 + 4 <= 10) but 8 gives 0.
uint32_t u32At(const std::vector<uint8_t> &b, size_t at) { return at + 4 <= b.size() ? qv::loadLE32(&b[at]) : 0; }

// The paragraphs of the written text: each ends with 13, 7 or 12.
std::vector<std::u16string> paragraphsOf(const std::u16string &text) {
    // Starts with one empty string so the first character has a paragraph to go into; each mark
    // then opens the next one.
    std::vector<std::u16string> out(1);
    for (char16_t c : text) {
        out.back().push_back(c);
        if (c == 13 || c == 7 || c == 12) out.emplace_back();
    }
    // Drops the string opened after the last mark, which is empty when the text ends with a mark.
    // For u"a\rb\x07" the loop builds {"a\r", "b\x07", ""}, and this leaves two paragraphs.
    out.pop_back();
    return out;
}

}  // namespace

TEST(WordWriter, OneEmptyParagraphIsOneMarkInNormal) {
    // One section holding one paragraph with no text is the smallest document the writer produces,
    // so every fixed offset checked below belongs to it alone.
    wwtest::Written w = wwtest::writeWord(wwtest::docsSection([](DocsStream &s) { paragraph(s, u""); }));
    ASSERT_EQ(w.result, kWriterOk);
    EXPECT_EQ(w.text, u"\r");
    EXPECT_EQ(w.paragraphRun(0).styleIndex, 0);
    // Only the two streams it needs, created in this order.
    ASSERT_EQ(w.streamNames.size(), 2u);
    // The Data stream stays empty because nothing here needs an object; the hyperlink test is
    // where bytes appear in it.
    EXPECT_TRUE(w.data.empty());

    const std::vector<uint8_t> &d = w.document;
    EXPECT_EQ(u16At(d, 0), 0xA5EC);
    EXPECT_EQ(u16At(d, 2), 193);
    EXPECT_EQ(u16At(d, 4), 0x6071);
    EXPECT_EQ(u16At(d, 10), 0x1200);
    EXPECT_EQ(u16At(d, 12), 191);
    EXPECT_EQ(d[0x13], 0x10);
    // 1024 is 2 * 512, the start of page 2 of the stream.
    EXPECT_EQ(u32At(d, 24), 1024u);                 // fcMin
    // The text starts on page 3 (3 * 512 = 1536) and holds one UTF-16 paragraph mark of two bytes,
    // so it ends at 1538.
    EXPECT_EQ(u32At(d, 28), 1536u + 2);             // fcMac: the end of the text
    EXPECT_EQ(u16At(d, 32), 14);
    EXPECT_EQ(u16At(d, 34), 0x6A62);
    EXPECT_EQ(u16At(d, 34 + 2 * 13), 0x0409);       // lidFE
    EXPECT_EQ(u16At(d, 62), 22);
    // This field must equal the stream's real size, including the 512 closing zero bytes.
    EXPECT_EQ(u32At(d, 64), d.size());              // cbMac
    EXPECT_EQ(u32At(d, 64 + 4), 80403u);
    // One character, the paragraph mark.
    EXPECT_EQ(u32At(d, 64 + 12), 1u);               // ccpText
    EXPECT_EQ(u32At(d, 64 + 44), 0xFFFFFu);         // no first pages of the bin tables
    EXPECT_EQ(u16At(d, 152), 93);

    // Text on page 3, the disk pages on 4 and 5, the list-value page on 6,
    // the section on 7; 512 zero bytes close the stream.
    ASSERT_EQ(w.pieces.pieces().size(), 1u);
    // A single piece holds the text at 1536, the start of page 3.
    EXPECT_EQ(w.pieces.pieces()[0].fcStart, 1536u);
    // Each bin table here has one entry: two 4-byte positions, then the page number at offset 8.
    // That page number is 4 for the first table and 5 for the second.
    EXPECT_EQ(u32At(w.pair(12), 8), 4u);
    EXPECT_EQ(u32At(w.pair(13), 8), 5u);
    std::vector<uint8_t> lvc = w.pair(86);
    // The list-value table covers the text from 1536 and points at page 6 through its value at
    // offset 8.
    EXPECT_EQ(u32At(lvc, 0), 1536u);
    EXPECT_EQ(u32At(lvc, 8), 6u);
    // Page 6 begins at 3072 with the range 1536..1538, exactly the one character; the page's last
    // byte holds the entry count, 1.
    EXPECT_EQ(u32At(d, 6 * 512), 1536u);
    EXPECT_EQ(u32At(d, 6 * 512 + 4), 1538u);
    EXPECT_EQ(d[6 * 512 + 8], 0xFD);
    EXPECT_EQ(d[6 * 512 + 511], 1);
    std::vector<uint8_t> sections = w.pair(6);
    // Two 4-byte character positions (0 and 1) and one 12-byte descriptor make 20 bytes.
    ASSERT_EQ(sections.size(), 8u + 12u);
    EXPECT_EQ(u32At(sections, 4), 1u);
    // The descriptor's stream position, two bytes into it, is page 7: 7 * 512 = 3584.
    EXPECT_EQ(u32At(sections, 8 + 2), 7u * 512);
    // Pages 0 to 7 are 8 * 512 = 4096 bytes; with the closing 512 zero bytes the stream is 4608
    // bytes.
    EXPECT_EQ(d.size(), 8u * 512 + 512);

    // The fixed tables: style sheet (twice), window state, properties, author.
    EXPECT_EQ(w.pair(0), defaultStyleSheet());
    // The standard fonts of the sheet's header are Times New Roman (font 2),
    // the font of text that names none.
    for (size_t at : {14, 16, 18}) EXPECT_EQ(u16At(w.pair(0), at), FontTable::kTimesNewRoman) << at;
    // The second pair points at the same bytes as the first, so the style sheet is stored once and
    // referenced twice.
    EXPECT_EQ(w.fib.pair(1).fc, w.fib.pair(0).fc);
    EXPECT_EQ(w.pair(24), (std::vector<uint8_t>{0xFF, 0x40}));
    EXPECT_EQ(w.pair(30).size(), 36u);
    std::vector<uint8_t> dop = w.pair(31);
    ASSERT_EQ(dop.size(), 500u);
    EXPECT_EQ(u16At(dop, 10), 720);
    EXPECT_EQ(u32At(dop, 20), 0x45FBAC69u);
    EXPECT_EQ(u16At(dop, 410), 0x3012);
    // "Unknown" is seven UTF-16 characters, which gives the 14 bytes.
    EXPECT_EQ(w.pair(51).size(), 6u + 2 + 14);  // one name, "Unknown"
    // With no fields, bookmarks or lists, these pairs are present but have zero length.
    EXPECT_EQ(w.fib.pair(16).lcb, 0u);          // no fields, bookmarks or lists
    EXPECT_EQ(w.fib.pair(21).lcb, 0u);
    EXPECT_EQ(w.fib.pair(73).lcb, 0u);
    EXPECT_EQ(w.fib.pair(91).lcb, 0u);
}

TEST(WordWriter, FontTableStartsWithThreeFontsAndAddsNamesOnUse) {
    wwtest::Written w = wwtest::writeWord(wwtest::docsSection([](DocsStream &s) {
        // The paragraph carries no format of its own, so each run's font comes only from its
        // character format record.
        s.writeParagraph(DocsParagraph());
        DocsCharFormat f;
        f.fontName = u"Courier New";
        // Courier New is not among the three starting fonts, so its first use appends it as font
        // 3.
        s.writeCharFormatRecord(f, true, true);
        s.writeText(u"x");
        // Arial is already font 0, so naming it again adds nothing; the table still ends with
        // Courier New.
        f.fontName = u"Arial";
        s.writeCharFormatRecord(f, true, true);
        s.writeText(u"y");
        s.writeParagraphEnd();
    }));
    std::vector<std::u16string> names;
    ASSERT_TRUE(parseFontTable(ByteView(w.pair(15)), names));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Arial", u"Symbol", u"Times New Roman", u"Courier New"}));
    std::vector<uint8_t> fonts = w.pair(15);
    // Arial's entry runs from byte 4 to byte 4 + 52, the start of Symbol's entry. Its size byte
    // therefore holds 51, which is 41 fixed bytes plus 5 characters of 2 bytes each.
    EXPECT_EQ(fonts[4], 41 + 2 * 5);  // Arial's entry size − 1
    EXPECT_EQ(fonts[5], 0x26);
    EXPECT_EQ(u16At(fonts, 6), 400);
    // Offsets inside the second entry (Symbol) are measured from 4 + 52, the end of Arial's entry.
    EXPECT_EQ(fonts[4 + 52 + 1], 0x16);  // Symbol, character set 2
    EXPECT_EQ(fonts[4 + 52 + 4], 2);
    // The "x" run names font 3 (Courier New) in both font sprms.
    EXPECT_EQ(sprmValue(w.characterRun(0).sprms, 0x4A4F), 3u);
    EXPECT_EQ(sprmValue(w.characterRun(0).sprms, 0x4A51), 3u);
    // The "y" run names Arial, which is font 0.
    EXPECT_EQ(sprmValue(w.characterRun(1).sprms, 0x4A4F), 0u);
}

TEST(WordWriter, CharacterFormatsBecomeSprms) {
    struct Case {
        const char *name;
        DocsCharFormat format;
        uint16_t styleIndex;
        // A value of -1 means the case requires that sprm to be absent.
        std::vector<std::pair<uint16_t, int64_t>> expected;  // -1: absent
    };
    // The default highlight is white, and a white highlight writes no highlight sprm in the
    // "plain" case.
    auto format = [](uint8_t flags, uint8_t size, DocsColor color = {}, DocsColor highlight = {255, 255, 255}) {
        DocsCharFormat f;
        f.formatFlags = flags;
        f.fontSize = size;
        f.textColor = color;
        f.highlightColor = highlight;
        return f;
    };
    const Case cases[] = {
        {"plain 10 points", format(0, 10), 0,
         {{sprm::kCFBold, -1}, {sprm::kCHps, -1}, {sprm::kCCv, -1}, {sprm::kCHighlight, -1}, {sprm::kCRgFtc0, 2}}},
        {"bold italic underline at 12", format(0x43, 12), 0,
         {{sprm::kCFBold, 1}, {sprm::kCFItalic, 1}, {sprm::kCKul, 1}, {sprm::kCFStrike, -1}, {sprm::kCHps, 24}}},
        {"subscript wins over superscript", format(0x30, 10), 0, {{sprm::kCIss, 2}}},
        {"superscript", format(0x20, 10), 0, {{sprm::kCIss, 1}}},
        {"strike and double strike", format(0x0C, 10), 0, {{sprm::kCFStrike, 1}, {sprm::kCFDStrike, 1}}},
        {"colour and its nearest of the sixteen", format(0, 10, {200, 10, 10}), 0,
         {{sprm::kCCv, 0x0A0AC8}, {sprm::kCIco, 6}}},
        {"highlight", format(0, 10, {}, {250, 250, 0}), 0, {{sprm::kCHighlight, 7}}},
        {"a styled paragraph writes everything", format(0, 10), 3,
         {{sprm::kCFBold, 0}, {sprm::kCFItalic, 0}, {sprm::kCKul, 0}, {sprm::kCIss, 0},
          {sprm::kCHps, 20}, {sprm::kCCv, 0}, {sprm::kCIco, 1}, {sprm::kCHighlight, 0}}},
    };
    // Each case writes its own one-paragraph document and looks only at the sprms of run 0, the
    // single "x".
    for (const Case &c : cases) {
        wwtest::Written w = wwtest::writeWord(wwtest::docsSection([&](DocsStream &s) {
            DocsParagraph p;
            p.styleIndex = c.styleIndex;
            s.writeParagraph(p);
            // The colours are written as separate records after the format record, as the reader
            // expects them.
            s.writeCharFormatRecord(c.format, true, true);
            s.writeTextColor(c.format.textColor);
            s.writeHighlightColor(c.format.highlightColor);
            s.writeText(u"x");
            s.writeParagraphEnd();
        }));
        ASSERT_EQ(w.result, kWriterOk) << c.name;
        std::vector<uint8_t> sprms = w.characterRun(0).sprms;
        for (auto [code, value] : c.expected) {
            // An absent sprm is checked with EXPECT_FALSE on the optional result, not by comparing
            // it with zero.
            if (value < 0) EXPECT_FALSE(sprmValue(sprms, code)) << c.name << " " << std::hex << code;
            else EXPECT_EQ(sprmValue(sprms, code), uint32_t(value)) << c.name << " " << std::hex << code;
        }
    }
}

TEST(WordWriter, ParagraphPropertiesBecomeSprms) {
    DocsParagraph p;
    // The expected values below show what the writer turns these into: alignment 3 gives kPJc 1
    // and alignment 1 gives 2. Indents and spacing are in points and come out as twips (×20): 36
    // gives 720, -18 gives -360, and 6 gives 120.
    p.alignment = 3;
    p.leftIndent = 36;
    p.firstLineIndent = -18;
    p.spaceAfter = 6;
    // This value comes out as 480 with a flag in bit 16, which is double spacing as a multiple.
    p.lineSpacing = 10003;
    wwtest::Written w = wwtest::writeWord(wwtest::docsSection([&](DocsStream &s) {
        paragraph(s, u"a", p);
        DocsParagraph styled;
        styled.styleIndex = 3;
        styled.alignment = 1;
        paragraph(s, u"b", styled);
        DocsParagraph high;
        high.styleIndex = 48;
        // Style 48 is the highest index named, which forces the style sheet to reach that far.
        paragraph(s, u"c", high);
    }));
    ASSERT_EQ(w.result, kWriterOk);
    std::vector<uint8_t> a = w.paragraphRun(0).sprms;
    EXPECT_EQ(sprmValue(a, sprm::kPJc), 1u);  // centred
    EXPECT_EQ(sprmValue(a, sprm::kPDxaLeft), 720u);
    // A negative indent is stored as its 16-bit two's complement: -360 becomes 0xFE98.
    EXPECT_EQ(sprmValue(a, sprm::kPDxaLeft1), uint32_t(uint16_t(-360)));
    EXPECT_EQ(sprmValue(a, sprm::kPDyaAfter), 120u);
    EXPECT_FALSE(sprmValue(a, sprm::kPDyaBefore));
    EXPECT_EQ(sprmValue(a, sprm::kPDyaLine), 480u | (1u << 16));  // double spacing, a multiple
    // Character 2 is the "b", because "a\r" takes positions 0 and 1.
    conv::WordRun b = w.paragraphRun(2);
    EXPECT_EQ(b.styleIndex, 3);
    EXPECT_EQ(sprmValue(b.sprms, sprm::kPJc), 2u);  // right
    // With a style set, a zero spacing is still written, so that it overrides whatever the style
    // says.
    EXPECT_EQ(sprmValue(b.sprms, sprm::kPDyaBefore), 0u);  // written although 0
    EXPECT_FALSE(sprmValue(b.sprms, sprm::kPDyaLine));   // single spacing is left out
    // "c" starts at character 4, after "a\r" and "b\r".
    EXPECT_EQ(w.paragraphRun(4).styleIndex, 48);
    // Every style a paragraph names is defined, so the file reads back.
    WordStyleSheet styles;
    ASSERT_TRUE(styles.parse(ByteView(w.pair(0))));
    // The sheet has 49 slots, indices 0 to 48. A slot no paragraph names, such as 4, stays empty,
    // while the named styles 3 and 48 are defined.
    EXPECT_EQ(styles.count(), 49u);
    EXPECT_NE(styles.style(3), nullptr);
    EXPECT_NE(styles.style(48), nullptr);
    EXPECT_EQ(styles.style(4), nullptr);
    int rc = -1;
    // Reading back with the Word reader gives return code 0 only if every style index resolves.
    w.readBack(&rc);
    EXPECT_EQ(rc, 0);
}

TEST(WordWriter, TextLongerThanAPageContinuesInANewPiece) {
    std::u16string text(300, u'x');
    // A different character at 256 shows in the text comparison exactly where the second piece
    // begins.
    text[256] = u'y';
    wwtest::Written w = wwtest::writeWord(wwtest::docsSection([&](DocsStream &s) { paragraph(s, text); }));
    ASSERT_EQ(w.result, kWriterOk);
    EXPECT_EQ(w.text, text + u"\r");
    // 256 UTF-16 characters fill one 512-byte page from 1536, so character 256 opens a second
    // piece.
    ASSERT_EQ(w.pieces.pieces().size(), 2u);
    EXPECT_EQ(w.pieces.pieces()[1].cpStart, 256u);
    // Pages 4 to 7 hold the fixed pages seen in the first test, so the next free page is 8, at
    // 4096.
    EXPECT_EQ(w.pieces.pieces()[1].fcStart, 8u * 512);  // the next free page
    // Character 280 lies in the second piece, but its paragraph began at 1536 in the first, so a
    // paragraph run can span both pieces.
    EXPECT_EQ(w.paragraphRun(280).fcStart, 1536u);    // one paragraph over both pieces
}

TEST(WordWriter, SectionsEndWithTheirMarks) {
    std::vector<uint8_t> docs = wwtest::docs([](DocsStream &s) {
        DocsSection first;
        first.landscape = true;
        first.columns = 2;
        first.breakCode = 2;
        first.verticalAlign = 1;
        s.writeSection(first);
        paragraph(s, u"a");
        s.writeSectionEnd();
        DocsSection second;
        second.breakCode = 0;
        second.pageNumberStart = 5;
        s.writeSection(second);
        paragraph(s, u"b");
        s.writeSectionEnd();
    });
    wwtest::Written w = wwtest::writeWord(docs);
    ASSERT_EQ(w.result, kWriterOk);
    // The first section's last paragraph mark is its section mark.
    EXPECT_EQ(w.text, u"a\x0c" u"b\r");
    std::vector<uint8_t> plc = w.pair(6);
    // Three character positions (0, 2, 4) plus two 12-byte descriptors make 12 + 24 bytes.
    ASSERT_EQ(plc.size(), 12u + 24);
    EXPECT_EQ(u32At(plc, 0), 0u);
    EXPECT_EQ(u32At(plc, 4), 2u);
    EXPECT_EQ(u32At(plc, 8), 4u);
    // Each descriptor holds, 2 bytes in, the stream position of its section's sprms. At that
    // position a 16-bit size comes first, followed by the sprm bytes.
    auto sepx = [&](size_t i) {
        uint32_t fc = u32At(plc, 12 + 12 * i + 2);
        uint16_t size = u16At(w.document, fc);
        return std::vector<uint8_t>(w.document.begin() + fc + 2, w.document.begin() + fc + 2 + size);
    };
    // Two columns are written as 1 in 0x500B; verticalAlign 1 becomes 3 in 0x301A.
    EXPECT_EQ(sprmValue(sepx(0), 0x301D), 2u);
    EXPECT_EQ(sprmValue(sepx(0), 0x500B), 1u);
    EXPECT_EQ(sprmValue(sepx(0), 0x301A), 3u);  // bottom
    // 596 points, as twips: 596 * 20 = 11920.
    EXPECT_EQ(sprmValue(sepx(0), 0xB01F), 596u * 20);
    // breakCode 2 writes no 0x3009, while breakCode 0 in the second section writes 0x3009 with the
    // value 0.
    EXPECT_FALSE(sprmValue(sepx(0), 0x3009));  // a new page is Word's default
    EXPECT_EQ(sprmValue(sepx(1), 0x3009), 0u);
    EXPECT_EQ(sprmValue(sepx(1), 0x501C), 5u);
    // Comparing the Docs records read back with the input proves the section options survive a
    // round trip.
    EXPECT_EQ(wwtest::docsRecords(w.readBack()), wwtest::docsRecords(docs))
        << "the sections come back as they were";
}

TEST(WordWriter, BreaksBeginTheNextParagraph) {
    wwtest::Written w = wwtest::writeWord(wwtest::docsSection([](DocsStream &s) {
        paragraph(s, u"a");
        // A page break between paragraphs becomes a 12 at the start of the following paragraph,
        // not a paragraph of its own.
        s.writePageBreak();
        s.writeParagraph(DocsParagraph());
        s.writeText(u"b");
        // A line break stays inside the paragraph as 11.
        s.writeLineBreak();
        s.writeText(u"c");
        s.writeColumnBreak();  // inside a paragraph: for the next one
        s.writeParagraphEnd();
        paragraph(s, u"d");
    }));
    ASSERT_EQ(w.result, kWriterOk);
    // The column break written before "c"'s paragraph end comes out as 14 after that paragraph's
    // mark, at the start of "d".
    EXPECT_EQ(w.text, u"a\r\x0c" u"b\x0b" u"c\r\x0e" u"d\r");
}

TEST(WordWriter, HyperlinkFieldCodeAndObject) {
    struct Case {
        std::u16string target;
        std::u16string code;
        uint32_t flags;
        uint32_t objectLength;
    };
    const Case cases[] = {
        {u"a.htm#x", u" HYPERLINK \"a.htm\" \\l \"x\" ", 9, 93 + 16 + 4 + 12 + 4 + 4},
        {u"http://e.org/", u" HYPERLINK \"http://e.org/\" ", 3, 93 + 16 + 4 + 28},
        {u"#top  ", u" HYPERLINK \\l \"top\" ", 8, 93 + 4 + 8},
    };
    for (const Case &c : cases) {
        wwtest::Written w = wwtest::writeWord(wwtest::docsSection([&](DocsStream &s) {
            s.writeParagraph(DocsParagraph());
            DocsFieldStart f;
            f.kind = DocsFieldStart::kHyperlink;
            f.id = 1;
            f.text = c.target;
            s.writeFieldStart(f);
            s.writeText(u"here");
            s.writeFieldEnd(DocsFieldEnd{1});
            s.writeParagraphEnd();
        }));
        ASSERT_EQ(w.result, kWriterOk);
        // The field is laid out as: begin (19), code, the object character 1, separator (20),
        // result, end (21).
        EXPECT_EQ(w.text, u"\x13" + c.code + u"\x01\x14here\x15\r");
        // Field table: begin (type 88), separator, end.
        std::vector<uint8_t> plc = w.pair(16);
        // Four 4-byte character positions for begin, separator, end and the end of the text, plus
        // three 2-byte descriptors, make 16 + 6 bytes.
        ASSERT_EQ(plc.size(), 16u + 6);
        // Begin is at 0, the code fills 1 to code.size(), and the character 1 is at code.size() +
        // 1, so the separator comes next. For the second case the code is 27 characters long, so
        // the separator is at 29.
        size_t separator = c.code.size() + 2;
        EXPECT_EQ(u32At(plc, 4), separator);
        // Four characters of "here" follow the separator, so the end mark is 5 past it.
        EXPECT_EQ(u32At(plc, 8), separator + 5);
        EXPECT_EQ(plc[16], 19);
        EXPECT_EQ(plc[17], 88);
        EXPECT_EQ(plc[18], 20);
        EXPECT_EQ(plc[20], 21);
        EXPECT_EQ(plc[21], 0x80);
        // The begin character carries 0x0855, the same sprm that marks flagged special characters
        // in SpecialCharactersKeepTheirFlag.
        EXPECT_EQ(sprmValue(w.characterRun(0).sprms, 0x0855), 1u);
        // The character 1 points at the object in "Data".
        std::vector<uint8_t> one = w.characterRun(uint32_t(separator - 1)).sprms;
        // The object is the only one in Data, so it sits at offset 0.
        EXPECT_EQ(sprmValue(one, sprm::kCPicLocation), 0u);
        EXPECT_EQ(sprmValue(one, sprm::kCFFldVanish), 0x81u);
        EXPECT_EQ(sprmValue(one, sprm::kCFData), 1u);
        const std::vector<uint8_t> &o = w.data;
        ASSERT_GE(o.size(), 93u);
        // The object's first four bytes hold its total length, which differs per case because of
        // its target parts.
        EXPECT_EQ(u32At(o, 0), c.objectLength);
        EXPECT_EQ(u16At(o, 4), 68);
        // Byte 68 is 8 only when the flags include 8, which the two targets with a location part
        // have.
        EXPECT_EQ(o[68], c.flags & 8 ? 8 : 0);
        EXPECT_EQ(u32At(o, 69), 0x79EAC9D0u);
        EXPECT_EQ(u32At(o, 85), 2u);
        EXPECT_EQ(u32At(o, 89), c.flags);
        if (c.flags & 1) {
            // 93 is the offset just past the flags field at 89; only flags with bit 1 set put this
            // value there.
            EXPECT_EQ(u32At(o, 93), 0x79EAC9E0u);
        }
        // Read back, the target is whole again (trailing blanks gone).
        std::vector<std::string> records = wwtest::docsRecords(w.readBack());
        std::u16string target = c.target;
        while (target.back() == u' ') target.pop_back();
        bool found = false;
        for (const auto &r : records)
            found = found || r == "6 1 0 0 0 0 [" + std::string(target.begin(), target.end()) + "]";
        EXPECT_TRUE(found) << std::string(c.target.begin(), c.target.end());
    }
}

TEST(WordWriter, OtherFieldsAndBookmarks) {
    std::vector<uint8_t> docs = wwtest::docsSection([](DocsStream &s) {
        s.writeParagraph(DocsParagraph());
        DocsFieldStart mark;
        mark.kind = DocsFieldStart::kBookmark;
        mark.id = 7;
        // The bookmark spans "ab" and the PAGE field inside it, but adds no characters to the
        // text.
        mark.text = u"here";
        s.writeFieldStart(mark);
        s.writeText(u"ab");
        DocsFieldStart page;
        page.kind = DocsFieldStart::kField;
        page.id = 8;
        page.fieldType = 33;
        page.text = u" PAGE ";
        s.writeFieldStart(page);
        s.writeText(u"1");
        s.writeFieldEnd(DocsFieldEnd{8});
        s.writeFieldEnd(DocsFieldEnd{7});
        DocsFieldStart ole;
        ole.kind = DocsFieldStart::kField;
        ole.id = 9;
        ole.fieldType = 58;
        ole.objectFlag = 1;
        ole.oleObjectFlag = 1;
        ole.pictureLocation = 0x1234;
        ole.text = u" EMBED ";
        s.writeFieldStart(ole);
        s.writeText(u"o");
        s.writeFieldEnd(DocsFieldEnd{9});
        s.writeParagraphEnd();
    });
    wwtest::Written w = wwtest::writeWord(docs);
    ASSERT_EQ(w.result, kWriterOk);
    // The text starts with "ab" because a bookmark writes no field characters.
    EXPECT_EQ(w.text, u"ab\x13 PAGE \x14" u"1\x15\x13 EMBED \x14o\x15\r");
    std::vector<uint8_t> plc = w.pair(16);
    // Two fields of three characters each give six descriptors and seven positions: 7 * 4 + 6 * 2
    // bytes.
    ASSERT_EQ(plc.size(), 7u * 4 + 6 * 2);
    // Descriptors start at 28, after the positions. The type byte of the first (PAGE begin) is at
    // 29, and that of the fourth (EMBED begin) is at 28 + 6 + 1.
    EXPECT_EQ(plc[28 + 1], 33);
    EXPECT_EQ(plc[28 + 7], 58);
    // The separator of an embedded object carries its place and flags.
    std::vector<uint8_t> separator = w.characterRun(20).sprms;
    EXPECT_EQ(sprmValue(separator, sprm::kCFObj), 1u);
    EXPECT_EQ(sprmValue(separator, sprm::kCPicLocation), 0x1234u);
    EXPECT_EQ(sprmValue(separator, sprm::kCFOle2), 1u);
    // The PAGE field's separator, at 9, has 0x6A03 set to 0 and no 0x080A.
    EXPECT_EQ(sprmValue(w.characterRun(9).sprms, 0x6A03), 0u);
    EXPECT_FALSE(sprmValue(w.characterRun(9).sprms, 0x080A));
    // One bookmark from 0 to 12, after the field it holds.
    WordBookmarks bookmarks;
    ASSERT_TRUE(bookmarks.parse(ByteView(w.pair(21)), w.pair(22), w.pair(23)));
    ASSERT_EQ(bookmarks.names, std::vector<std::u16string>{u"here"});
    EXPECT_EQ(bookmarks.startOf(0), 0u);
    // The bookmark ends at 12, just past the PAGE field's end mark at 11.
    EXPECT_EQ(bookmarks.ends.position(bookmarks.endIndexOf(0)), 12u);
    EXPECT_EQ(wwtest::docsRecords(w.readBack()), wwtest::docsRecords(docs));
}

TEST(WordWriter, AFieldWithoutResultHasNoSeparator) {
    wwtest::Written w = wwtest::writeWord(wwtest::docsSection([](DocsStream &s) {
        s.writeParagraph(DocsParagraph());
        DocsFieldStart f;
        f.kind = DocsFieldStart::kField;
        f.id = 1;
        f.fieldType = 12;
        f.text = u" SEQ x \\h ";
        s.writeFieldStart(f);
        // Ending the field right after its start gives it no result.
        s.writeFieldEnd(DocsFieldEnd{1});
        s.writeText(u"z");
        s.writeParagraphEnd();
    }));
    ASSERT_EQ(w.result, kWriterOk);
    EXPECT_EQ(w.text, u"\x13 SEQ x \\h \x15z\r");
    std::vector<uint8_t> plc = w.pair(16);
    ASSERT_EQ(plc.size(), 3u * 4 + 2 * 2);
    // The second descriptor starts at 14. Its character is the end mark, 21, and its flag byte is
    // 0.
    EXPECT_EQ(plc[14], 21);
    EXPECT_EQ(plc[15], 0);  // no separator
}

TEST(WordWriter, ListsDefinitionsOverridesAndLevels) {
    DocsListDefinition bullets;
    bullets.listId = 0;
    bullets.formats = {23, 24, 25, 22, 7, 1, 255, 0, 0};
    DocsListDefinition numbers;
    numbers.listId = 1;
    numbers.multilevel = 1;
    numbers.formats = {0, 0, 4, 0, 0, 0, 0, 0, 255};
    numbers.startValues[0] = 3;
    std::vector<uint8_t> docs = wwtest::docs([&](DocsStream &s) {
        s.writeListDefinition(bullets);
        s.writeListDefinition(numbers);
        s.writeSection(DocsSection());
        s.writeParagraph(DocsParagraph());
        // The reference is to list 1, level 2. Its list index in the paragraph comes out as 2,
        // since each definition gets an override and they are numbered from 1.
        s.writeListReference(DocsListReference{1, 2});
        s.writeText(u"item");
        s.writeParagraphEnd();
        s.writeSectionEnd();
    });
    wwtest::Written w = wwtest::writeWord(docs);
    ASSERT_EQ(w.result, kWriterOk);
    std::vector<uint8_t> sprms = w.paragraphRun(0).sprms;
    EXPECT_EQ(sprmValue(sprms, sprm::kPIlfo), 2u);
    EXPECT_EQ(sprmValue(sprms, sprm::kPIlvl), 2u);
    // The level comes first, as Word writes it: LibreOffice takes the level
    // when it meets the list reference.
    std::vector<uint16_t> order;
    SprmIterator it{ByteView(sprms)};
    // Only these two sprms are collected, so the order check ignores every other paragraph
    // property.
    for (Sprm sprm; it.next(sprm);)
        if (sprm.code == 0x260A || sprm.code == 0x460B) order.push_back(sprm.code);
    EXPECT_EQ(order, (std::vector<uint16_t>{sprm::kPIlvl, 0x460B}));

    // A 16-bit count plus two 28-byte list records make 58 bytes; the level records follow outside
    // that length.
    EXPECT_EQ(w.fib.pair(73).lcb, 2u + 2 * 28);  // the levels follow, uncounted
    WordLists lists;
    MemoryWordSource table(w.table);
    ASSERT_TRUE(lists.parseLists(table, w.fib.pair(73).fc, w.fib.pair(73).lcb));
    ASSERT_TRUE(lists.parseOverrides(ByteView(w.pair(74))));
    ASSERT_EQ(lists.lists.size(), 2u);
    ASSERT_EQ(lists.overrides.size(), 2u);
    // Overrides are written one per definition, in order, so the second refers to list 1.
    EXPECT_EQ(lists.overrides[1].listId, 1);
    const auto &b = lists.lists[0].levels;
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(b[0].numberFormat, 23);
    EXPECT_EQ(b[0].text, u"\uF0B7");
    EXPECT_EQ(b[1].text, u"o");
    EXPECT_EQ(b[2].text, u"\uF0A7");
    EXPECT_EQ(b[3].numberFormat, 22);
    // Format 22 puts the level's own placeholder (3 for level 3) before the ".".
    EXPECT_EQ(b[3].text, std::u16string(u"\x03."));
    const auto &n = lists.lists[1].levels;
    EXPECT_EQ(n[0].startAt, 3);
    EXPECT_EQ(n[2].numberFormat, 4);
    EXPECT_EQ(n[2].text, std::u16string(u"\x02."));           // not decimal: its own number
    // In a multilevel list, a decimal level repeats the placeholders of levels 0 to 3, each
    // followed by ".", which gives 8 characters.
    EXPECT_EQ(n[3].text, std::u16string(u"\x00.\x01.\x02.\x03.", 8));  // decimal in a multilevel list
    EXPECT_EQ(n[8].numberFormat, 255);
    EXPECT_EQ(n[8].text, u"");  // no number, and no "." either
    // The fonts of the bullets were added; the names table has one empty name per list.
    std::vector<std::u16string> fonts;
    ASSERT_TRUE(parseFontTable(ByteView(w.pair(15)), fonts));
    // The bullet levels add Wingdings as the last font.
    EXPECT_EQ(fonts.back(), u"Wingdings");
    // After the two 0xFF bytes comes a count of 2, then two empty names of four zero bytes each.
    EXPECT_EQ(w.pair(91), (std::vector<uint8_t>{0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(wwtest::docsRecords(w.readBack()), wwtest::docsRecords(docs));
}

TEST(WordWriter, ListLevelBytes) {
    DocsListDefinition list;
    list.formats = {23, 0, 0, 0, 0, 0, 0, 0, 0};
    FontTable fonts;
    // Level 1 has format 0; the fonts table is passed in because bullet levels add their fonts to
    // it.
    std::vector<uint8_t> level = ListTable::encodeLevel(list, 1, fonts);
    // Fixed part: start 1, decimal, number at position 1, tab follows.
    EXPECT_EQ(u32At(level, 0), 1u);
    EXPECT_EQ(level[4], 0);
    EXPECT_EQ(level[6], 1);
    EXPECT_EQ(level[15], 0);
    EXPECT_EQ(level[24], 0);   // no character sprms
    // The paragraph sprms start at byte 28 and take the 24 bytes given here.
    ASSERT_EQ(level[25], 24);  // five paragraph sprms
    std::vector<uint8_t> papx(level.begin() + 28, level.begin() + 28 + 24);
    EXPECT_EQ(sprmValue(papx, sprm::kPDxaLeft1New), uint32_t(uint16_t(-360)));
    EXPECT_EQ(sprmValue(papx, sprm::kPDxaLeftNew), 720u);
    EXPECT_EQ(wwtest::sprmOperand(papx, 0xC615), (std::vector<uint8_t>{5, 0, 1, 0xD0, 0x02, 6}));
    EXPECT_EQ(sprmValue(papx, sprm::kPDxaLeft), 720u);
    // Level 0 has format 23, a bullet, so it also gets character sprms, 11 bytes of them.
    std::vector<uint8_t> bullet = ListTable::encodeLevel(list, 0, fonts);
    ASSERT_EQ(bullet[24], 11);  // 0x286F, 0x4A51, 0x4A4F
    // Character sprms follow the paragraph sprms, so they start at 28 plus the length byte at 25.
    std::vector<uint8_t> chpx(bullet.begin() + 28 + bullet[25], bullet.begin() + 28 + bullet[25] + 11);
    EXPECT_EQ(sprmValue(chpx, sprm::kCIdctHint), 0u);
    // Font index 1 is Symbol in the table's starting order.
    EXPECT_EQ(sprmValue(chpx, sprm::kCRgFtc0), 1u);  // Symbol
    // A code that is no number format is a bullet.
    list.formats[2] = 99;
    // Format 99 is written as 23, the bullet code. Level 2 still gets no character sprms.
    std::vector<uint8_t> other = ListTable::encodeLevel(list, 2, fonts);
    EXPECT_EQ(other[4], 23);
    EXPECT_EQ(other[24], 0);
}

TEST(WordWriter, TablesWithNestedTables) {
    std::vector<uint8_t> docs = wwtest::docsSection([](DocsStream &s) {
        s.writeTable(DocsTable{1, 1, 0});
        // 65531 is read as a signed 16-bit value: -5 points.
        s.writeRow(DocsRow{0, 2, 65531});  // starts 5 points left of the margin
        s.writeCell(DocsCell{1, 100, 0});
        paragraph(s, u"a");
        paragraph(s, u"b");
        s.writeCell(DocsCell{2, 50, 0});
        s.writeTable(DocsTable{2, 1, 0});
        s.writeRow(DocsRow{0, 1, 0});
        s.writeCell(DocsCell{1, 40, 0});
        paragraph(s, u"c");
        paragraph(s, u"d");
        s.writeTableEnd();
        paragraph(s, u"");
        s.writeTableEnd();
        paragraph(s, u"e");
    });
    wwtest::Written w = wwtest::writeWord(docs);
    ASSERT_EQ(w.result, kWriterOk);
    // Positions: a\r 0-1, b\x07 2-3, c\r 4-5, d\r 6-7, the inner row end 8, the outer cell end 9,
    // the outer row end 10, and e\r 11-12.
    EXPECT_EQ(paragraphsOf(w.text),
              (std::vector<std::u16string>{u"a\r", u"b\x07", u"c\r", u"d\r", u"\r", u"\x07", u"\x07", u"e\r"}));
    // Depth 1 paragraphs: in table, depth 1; the cell mark too.
    std::vector<uint8_t> a = w.paragraphRun(0).sprms;
    EXPECT_EQ(sprmValue(a, sprm::kPFInTable), 1u);
    EXPECT_EQ(sprmValue(a, sprm::kPItap), 1u);
    EXPECT_FALSE(sprmValue(a, sprm::kPFInnerTableCell));
    // Nested: only the mark that ends the inner cell says so.
    EXPECT_FALSE(sprmValue(w.paragraphRun(4).sprms, 0x244B));
    EXPECT_EQ(sprmValue(w.paragraphRun(4).sprms, 0x6649), 2u);
    EXPECT_EQ(sprmValue(w.paragraphRun(6).sprms, 0x244B), 1u);
    // The inner row end.
    std::vector<uint8_t> innerRow = w.paragraphRun(8).sprms;
    EXPECT_EQ(sprmValue(innerRow, sprm::kPFInnerTtp), 1u);
    EXPECT_EQ(sprmValue(innerRow, sprm::kPFInnerTableCell), 1u);
    EXPECT_FALSE(sprmValue(innerRow, sprm::kPFTtp));
    // The outer row end: its definition with the boundaries in twips.
    std::vector<uint8_t> row = w.paragraphRun(10).sprms;
    EXPECT_EQ(sprmValue(row, sprm::kPFTtp), 1u);
    EXPECT_EQ(sprmValue(row, sprm::kTTlp), 0x01E00000u);
    EXPECT_EQ(sprmValue(row, sprm::kTDxaGapHalf), 108u);
    EXPECT_EQ(sprmValue(row, sprm::kTFAutofit), 1u);
    auto def = wwtest::sprmOperand(row, 0xD608);
    ASSERT_TRUE(def);
    // The operand holds a 2-byte size, a 1-byte cell count (2), three 16-bit boundaries and two
    // 20-byte cell descriptors.
    ASSERT_EQ(def->size(), 2u + 1 + 3 * 2 + 2 * 20);
    EXPECT_EQ(u16At(*def, 0), 1 + 3 * 2 + 2 * 20 + 1);
    EXPECT_EQ((*def)[2], 2);
    // The boundaries are in twips. -5 points gives -100, +100 points gives 1900 and +50 points
    // gives 2900.
    EXPECT_EQ(int16_t(u16At(*def, 3)), -100);
    EXPECT_EQ(int16_t(u16At(*def, 5)), 1900);
    EXPECT_EQ(int16_t(u16At(*def, 7)), 2900);
    auto borders = wwtest::sprmOperand(row, 0xD605);
    ASSERT_TRUE(borders);
    EXPECT_EQ(borders->size(), 25u);
    EXPECT_EQ(u32At(*borders, 1), 0x104u);
    // "e" starts at 11 and, after the table, has no 0x2416.
    EXPECT_FALSE(sprmValue(w.paragraphRun(12).sprms, 0x2416));  // after the table
    EXPECT_EQ(wwtest::docsRecords(w.readBack()), wwtest::docsRecords(docs));
}

TEST(WordWriter, AnEmptyParagraphKeepsATableApartFromTheOneBefore) {
    std::vector<uint8_t> docs = wwtest::docsSection([](DocsStream &s) {
        for (const char16_t *text : {u"a", u"b"}) {
            s.writeTable(DocsTable{1, 1, 0});
            s.writeRow(DocsRow{0, 1, 0});
            s.writeCell(DocsCell{1, 100, 0});
            paragraph(s, text);
            s.writeTableEnd();
        }
        paragraph(s, u"c");
    });
    wwtest::Written w = wwtest::writeWord(docs);
    ASSERT_EQ(w.result, kWriterOk);
    // Without the paragraph Word (and the Word reader) would see one table of two rows.
    EXPECT_EQ(paragraphsOf(w.text),
              (std::vector<std::u16string>{u"a\x07", u"\x07", u"\r", u"b\x07", u"\x07", u"c\r"}));
    EXPECT_FALSE(sprmValue(w.paragraphRun(3).sprms, sprm::kPFInTable));
    EXPECT_EQ(sprmValue(w.paragraphRun(4).sprms, sprm::kPFInTable), 1u);
    std::vector<std::string> back = wwtest::docsRecords(w.readBack());
    // "32" appears twice in the records read back, so the reader finds the two tables apart.
    EXPECT_EQ(std::count(back.begin(), back.end(), "32"), 2);
}

TEST(WordWriter, SpecialCharactersKeepTheirFlag) {
    wwtest::Written w = wwtest::writeWord(wwtest::docsSection([](DocsStream &s) {
        s.writeParagraph(DocsParagraph());
        // The flag 1 on the footnote reference is what gives its character the 0x0855 sprm; the
        // hyphen has flag 0 and gets none.
        s.writeSpecialChar(DocsSpecialChar{DocsSpecialChar::kFootnoteReference, 2, 1});
        s.writeSpecialChar(DocsSpecialChar{DocsSpecialChar::kNonBreakingHyphen, 30, 0});
        s.writeParagraphEnd();
    }));
    ASSERT_EQ(w.result, kWriterOk);
    EXPECT_EQ(w.text, u"\x02\x1e\r");
    EXPECT_EQ(sprmValue(w.characterRun(0).sprms, 0x0855), 1u);
    EXPECT_FALSE(sprmValue(w.characterRun(1).sprms, 0x0855));
}

TEST(WordWriter, StructuralCharactersInTextDoNotBreakTheDocument) {
    wwtest::Written w = wwtest::writeWord(wwtest::docsSection([](DocsStream &s) {
        s.writeParagraph(DocsParagraph());
        // Field marks 19, 21, 20 and the 1, 8 and 7 are dropped from plain text. The 13 becomes a
        // line break (11), and the tab (9) is kept.
        s.writeText(u"a\x13" u"b\rc\x07\x15\x01\x08" u"d\x09" u"e");
        // A flagged special character with the separator value is dropped too, so it cannot open a
        // field.
        s.writeSpecialChar(DocsSpecialChar{0, 0x14, 1});
        s.writeParagraphEnd();
    }));
    ASSERT_EQ(w.result, kWriterOk);
    EXPECT_EQ(w.text, u"ab\x0b" u"cd\x09" u"e\r");
    int rc = -1;
    w.readBack(&rc);
    EXPECT_EQ(rc, 0);
}

TEST(WordWriter, FailuresAreReported) {
    struct Case {
        const char *name;
        std::vector<uint8_t> docs;
        int expected;
    };
    std::vector<uint8_t> truncated = wwtest::docsSection([](DocsStream &s) { paragraph(s, u"abc"); });
    // Removing the last 6 bytes cuts the stream before the paragraph is complete.
    truncated.resize(truncated.size() - 6);  // ends inside the paragraph
    std::vector<uint8_t> protectedDocs = {0x4D, 0x57, 0x51, 0x56, 0, 34, 0, 3, 0, 0, 0, 0, 0, 0, 12, 0, 0, 16};
    // A hand-built 34-byte stream, padded with 0xAB.
    protectedDocs.resize(34, 0xAB);
    const Case cases[] = {
        {"a file that ends inside a paragraph", truncated, kWriterBadInput},
        {"a protected document", protectedDocs, kWriterProtected},
        {"a list reference to no list", wwtest::docsSection([](DocsStream &s) {
             s.writeParagraph(DocsParagraph());
             // List 5 was never defined, so the reference cannot resolve.
             s.writeListReference(DocsListReference{5, 0});
             s.writeParagraphEnd();
         }),
         kWriterBadInput},
        {"a row too wide for a disk page", wwtest::docsSection([](DocsStream &s) {
             s.writeTable(DocsTable{1, 1, 0});
             // The row definition for 40 cells does not fit in a 512-byte page, which is reported
             // as too complex.
             s.writeRow(DocsRow{0, 40, 0});
             for (uint8_t c = 1; c <= 40; ++c) {
                 s.writeCell(DocsCell{c, 20, 0});
                 paragraph(s, u"x");
             }
             s.writeTableEnd();
         }),
         kWriterTooComplex},
    };
    for (const Case &c : cases) {
        MemoryStream source(c.docs), destination;
        EXPECT_EQ(convertDocsStreamToWord(source, destination, 1), c.expected) << c.name;
        if (c.expected == kWriterProtected) {
            // A protected input writes nothing at all to the destination.
            EXPECT_EQ(destination.size(), 0) << c.name;
        }
    }
}

TEST(WordWriter, NothingToWriteStillGivesADocument) {
    // No section, no paragraph: one paragraph mark in one section.
    for (const std::vector<uint8_t> &docs : {wwtest::docs([](DocsStream &) {}), std::vector<uint8_t>{}}) {
        wwtest::Written w = wwtest::writeWord(docs);
        ASSERT_EQ(w.result, kWriterOk);
        EXPECT_EQ(w.text, u"\r");
        // The section table has the 20-byte shape of one section, as in the first test.
        EXPECT_EQ(w.pair(6).size(), 20u);
    }
}

TEST(WordWriter, WordToDocsToWordGivesTheSameRecords) {
    // Content as the Word reader writes it: formats after each paragraph
    // start, lists, tables, fields, bookmarks, breaks, sections, a picture.
    DocsListDefinition list;
    list.formats = {0, 4, 23, 0, 0, 0, 0, 0, 0};
    // A Word picture without a BLIP: a picture descriptor and an empty shape container.
    std::vector<uint8_t> picture(76, 0);
    qv::storeLE32(&picture[0], 76);
    qv::storeLE16(&picture[4], 68);
    qv::storeLE16(&picture[6], 100);
    qv::storeLE16(&picture[68], 0x000F);
    qv::storeLE16(&picture[70], 0xF004);
    DocsDocInfo info;
    info.setString(DocsDocInfo::kTitle, u"Title");
    info.setString(DocsDocInfo::kAuthor, u"Author");
    std::vector<uint8_t> docs = wwtest::docs([&](DocsStream &s) {
        s.writeListDefinition(list);
        DocsSection section;
        section.breakCode = 2;
        s.writeSection(section);
        DocsParagraph heading;
        heading.styleIndex = 1;
        heading.spaceBefore = 12;
        s.writeParagraph(heading);
        DocsCharFormat bold;
        bold.formatFlags = DocsCharFormat::kBold;
        bold.fontSize = 16;
        bold.fontName = u"Arial";
        // The first format record follows the paragraph start, as the Word reader writes it.
        s.writeCharFormatRecord(bold, true, true);
        s.writeTextColor(DocsColor{0x36, 0x5F, 0x91});
        s.writeText(u"Heading");
        s.writeParagraphEnd();
        s.writeParagraph(DocsParagraph());
        s.writeListReference(DocsListReference{0, 1});
        s.writeCharFormatRecord(DocsCharFormat(), true, true);
        s.writeText(u"item ");
        DocsCharFormat italic;
        italic.formatFlags = DocsCharFormat::kItalic;
        s.writeCharFormatRecord(italic, false, false);
        s.writeText(u"slanted");
        s.writeParagraphEnd();
        s.writePageBreak();
        s.writeParagraph(DocsParagraph());
        s.writeCharFormatRecord(DocsCharFormat(), true, true);
        DocsFieldStart mark{DocsFieldStart::kBookmark, 5, 0, 0, 0, 0, u"spot"};
        s.writeFieldStart(mark);
        s.writeText(u"marked");
        s.writeFieldEnd(DocsFieldEnd{5});
        s.writeLineBreak();
        s.writeCharFormatRecord(DocsCharFormat(), false, false);  // the picture's own run
        DocsPicture p;
        p.depth = 16;
        // The data is the two u32 values written after the picture record (8 bytes) plus the 76
        // descriptor bytes.
        p.dataSize = uint32_t(8 + picture.size());
        p.pixelWidth = p.pixelHeight = p.displayWidth = p.displayHeight = 1;
        p.format = DocsPicture::kWordPicture;
        s.writePicture(p);
        s.writeU32(0);
        s.writeU32(uint32_t(picture.size()));
        s.writeBytes(picture.data(), picture.size());
        s.writeCharFormatRecord(DocsCharFormat(), false, false);
        s.writeSpecialChar(DocsSpecialChar{DocsSpecialChar::kHyphen, u'-', 0});
        s.writeText(u"end");
        s.writeParagraphEnd();
        s.writeTable(DocsTable{1, 1, 0});
        s.writeRow(DocsRow{0, 2, 0});
        s.writeCell(DocsCell{1, 200, 0});
        paragraph(s, u"one");
        s.writeCell(DocsCell{2, 100, 0});
        paragraph(s, u"two");
        s.writeTableEnd();
        paragraph(s, u"after");
        s.writeSectionEnd();
        DocsSection landscape;
        landscape.breakCode = 2;
        landscape.landscape = true;
        landscape.pageWidth = 842;
        landscape.pageHeight = 596;
        s.writeSection(landscape);
        paragraph(s, u"");
        paragraph(s, u"last");
        s.writeSectionEnd();
    }, info);
    wwtest::Written w = wwtest::writeWord(docs);
    ASSERT_EQ(w.result, kWriterOk);
    int rc = -1;
    // The Docs stream read back from the written Word file must match the input record for record.
    std::vector<uint8_t> again = w.readBack(&rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(wwtest::docsRecords(again, true), wwtest::docsRecords(docs, true));
}
