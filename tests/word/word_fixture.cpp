/*
 * Builds the WordDocument and table streams of a small Word binary document in memory from a
 * WordFixture and runs them through the converter. build writes the FIB below byte 1024, the text
 * as UTF-16 from there, one 512-byte page of character runs and one of paragraph runs. It then
 * appends each table to the table stream and records its offset and length in the FIB's pair list
 * at 154, adding the piece table last. convertFixture and convertStreams hand both streams to
 * convertWordStreams as WordDocument and table1. wordEvents parses them straight into a
 * RecordingSink, and docsEvents reads converted output back through DocsReader into that sink.
 */
#include "word_fixture.h"

#include "byte_order.h"
#include "byte_stream.h"
#include "docs_reader.h"
#include "docs_stream.h"

#include <algorithm>

namespace wordtest {

namespace {

// The text starts at byte 1024 of WordDocument, and the FIB with its 93 pairs lies below it.
constexpr size_t kTextAt = 1024;

void put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    qv::storeLE16(&b[at], v);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    qv::storeLE32(&b[at], v);
}
void add16(std::vector<uint8_t> &b, uint16_t v) { put16(b, b.size(), v); }
void add32(std::vector<uint8_t> &b, uint32_t v) { put32(b, b.size(), v); }

// Appends a table to the table stream and notes it in the FIB's pair.
void addTable(std::vector<uint8_t> &document, std::vector<uint8_t> &table, size_t pair,
              const std::vector<uint8_t> &bytes) {
    put32(document, 154 + pair * 8, uint32_t(table.size()));
    put32(document, 154 + pair * 8 + 4, uint32_t(bytes.size()));
    table.insert(table.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> styleSheet(uint16_t standardFont) {
    std::vector<uint8_t> s;
    add16(s, 18);                 // header size
    add16(s, 1);                  // one style
    add16(s, 10);                 // fixed part of each style
    // Pads the header to the 18 bytes it declares after the leading 2-byte length, so the style
    // starts at 20.
    s.resize(2 + 18, 0);
    // All three 16-bit words at 14, 16 and 18 take standardFont, the font that runs without one of
    // their own are expected to get.
    for (size_t at : {14, 16, 18}) put16(s, at, standardFont);
    std::vector<uint8_t> std;
    add16(std, 0);                // sti
    add16(std, 0xFFF1);           // paragraph style, no base
    add16(std, 0x0002);           // two UPXs
    add16(std, 0);
    add16(std, 0);
    std::u16string name = u"Normal";
    add16(std, uint16_t(name.size()));
    for (char16_t c : name) add16(std, c);
    add16(std, 0);
    add16(std, 2);                // paragraph UPX: the style index only
    add16(std, 0);
    add16(std, 0);                // character UPX: empty
    add16(s, uint16_t(std.size()));
    s.insert(s.end(), std.begin(), std.end());
    return s;
}

}  // namespace

std::u16string u16(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Writes the 16-bit code, then the operand's low operandSize bytes, low byte first: sprm(c, 0, 2)
// gives c's two bytes followed by 00 00.
std::vector<uint8_t> sprm(uint16_t code, uint32_t operand, int operandSize) {
    std::vector<uint8_t> b;
    add16(b, code);
    for (int i = 0; i < operandSize; ++i) b.push_back(uint8_t(operand >> (8 * i)));
    return b;
}

void WordFixture::build(std::vector<uint8_t> &document, std::vector<uint8_t> &table) const {
    std::u16string text;
    for (const auto &p : paragraphs) text += p.text;
    uint32_t ccp = uint32_t(text.size());
    // The text box story follows the main text, closed by one more mark.
    std::vector<uint32_t> boxStarts;
    for (const auto &box : textBoxes) {
        // Box starts are counted from the start of the text box story, which begins right after
        // the main text.
        boxStarts.push_back(uint32_t(text.size()) - ccp);
        text += box.text;
    }
    if (!textBoxes.empty()) text += u'\r';

    document.assign(kTextAt, 0);
    put16(document, 0, conv::kWordIdent);
    put16(document, 2, 193);
    // 0x0200 marks the tables as being in table1, which is what convertStreams supplies.
    put16(document, 10, uint16_t(0x0200 | extraFlags));
    // csw 14 at 32 and cslw 22 at 62 put the 32-bit array at 64 and the 16-bit pair count at 152.
    // The main text length goes in word 3 of that array and the story length in word 9. The 93
    // pairs then take bytes 154 to 898.
    put16(document, 32, 14);
    put16(document, 62, 22);
    put32(document, 64 + 3 * 4, ccp);
    put32(document, 64 + 9 * 4, uint32_t(text.size()) - ccp);
    put16(document, 152, 93);
    for (char16_t c : text) add16(document, c);
    uint32_t fcEnd = uint32_t(kTextAt + text.size() * 2);
    // The two pages of runs follow the text.
    const uint32_t kCharPage = (fcEnd + 511) / 512, kParaPage = kCharPage + 1;
    document.resize((kParaPage + 1) * 512, 0);

    // Character runs.
    std::vector<FixtureRun> charRuns = runs.empty() ? std::vector<FixtureRun>{{ccp, {}}} : runs;
    {
        // The page holds n + 1 text positions, one offset byte per run and the run count in its
        // last byte. Each run's properties, a length byte and then its sprms, are placed downward
        // from byte 511 on an even byte and referred to by half that position, with 0 meaning
        // none. A 4-byte sprm lands at 511 - 5 = 506, which gives offset 253.
        size_t base = kCharPage * 512, n = charRuns.size();
        size_t grpprlAt = 511;
        uint32_t cp = 0;
        put32(document, base, uint32_t(kTextAt));
        for (size_t i = 0; i < n; ++i) {
            cp = charRuns[i].cpEnd;
            put32(document, base + 4 * (i + 1), uint32_t(kTextAt + cp * 2));
            uint8_t offset = 0;
            if (!charRuns[i].sprms.empty()) {
                grpprlAt -= charRuns[i].sprms.size() + 1;
                grpprlAt &= ~size_t(1);
                document[base + grpprlAt] = uint8_t(charRuns[i].sprms.size());
                std::copy(charRuns[i].sprms.begin(), charRuns[i].sprms.end(), document.begin() + long(base + grpprlAt + 1));
                offset = uint8_t(grpprlAt / 2);
            }
            document[base + 4 * (n + 1) + i] = offset;
        }
        document[base + 511] = uint8_t(n);
    }
    // Paragraph runs: one per paragraph, each with its own properties.
    {
        // The layout matches the character page, but the entries after the positions are 13 bytes
        // each: the first byte is the properties' offset and the rest stay zero.
        size_t base = kParaPage * 512, n = paragraphs.size();
        size_t papxAt = 511;
        uint32_t cp = 0;
        put32(document, base, uint32_t(kTextAt));
        for (size_t i = 0; i < n; ++i) {
            cp += uint32_t(paragraphs[i].text.size());
            put32(document, base + 4 * (i + 1), uint32_t(kTextAt + cp * 2));
            std::vector<uint8_t> papx;
            add16(papx, 0);  // style index
            papx.insert(papx.end(), paragraphs[i].sprms.begin(), paragraphs[i].sprms.end());
            std::vector<uint8_t> stored;
            // The stored properties start with their size in 16-bit words. An odd size gives one
            // byte, (size + 1) / 2, and an even size gives a 0 byte followed by size / 2. A bare
            // style index is stored as 00 01 00 00 at 506, which is offset 253.
            if (papx.size() % 2 == 1) {
                stored.push_back(uint8_t((papx.size() + 1) / 2));
            } else {
                stored.push_back(0);
                stored.push_back(uint8_t(papx.size() / 2));
            }
            stored.insert(stored.end(), papx.begin(), papx.end());
            papxAt -= stored.size();
            papxAt &= ~size_t(1);
            std::copy(stored.begin(), stored.end(), document.begin() + long(base + papxAt));
            document[base + 4 * (n + 1) + 13 * i] = uint8_t(papxAt / 2);
        }
        document[base + 511] = uint8_t(n);
    }

    table.clear();
    addTable(document, table, conv::kFibStyleSheet, styleSheet(standardFont));
    if (!fonts.empty()) {
        std::vector<uint8_t> sttbf;
        add16(sttbf, uint16_t(fonts.size()));
        add16(sttbf, 0);
        for (const auto &name : fonts) {
            // Each font entry is 39 zero bytes followed by its name in UTF-16 with a terminating
            // 0, and is preceded by a byte giving its size: 51 for Arial.
            std::vector<uint8_t> ffn(39, 0);  // family, weight, character set, panose, signature
            for (char16_t c : name) add16(ffn, c);
            add16(ffn, 0);
            sttbf.push_back(uint8_t(ffn.size()));
            sttbf.insert(sttbf.end(), ffn.begin(), ffn.end());
        }
        addTable(document, table, conv::kFibFontTable, sttbf);
    }
    {
        std::vector<uint8_t> sed;
        for (uint32_t s : sectionStarts) add32(sed, s);
        // The section starts are closed by cp ccp + 1. Each section then gets a 12-byte entry
        // whose 32-bit field at +2 is 0xFFFFFFFF.
        add32(sed, ccp + 1);
        for (size_t i = 0; i < sectionStarts.size(); ++i) {
            add16(sed, 0);
            add32(sed, 0xFFFFFFFF);
            add16(sed, 0);
            add32(sed, 0);
        }
        addTable(document, table, conv::kFibSectionTable, sed);
    }
    // Both bin tables cover kTextAt to fcEnd with one page. The vector is appended for characters,
    // its page number at +8 is changed to the paragraph page, and it is appended again.
    std::vector<uint8_t> bins;
    add32(bins, uint32_t(kTextAt));
    add32(bins, fcEnd);
    add32(bins, kCharPage);
    addTable(document, table, conv::kFibCharBinTable, bins);
    put32(bins, 8, kParaPage);
    addTable(document, table, conv::kFibParaBinTable, bins);

    if (!fields.empty()) {
        std::vector<uint8_t> plc;
        // The marks' cps are closed by ccp, and each mark gets a 2-byte entry: the mark, plus the
        // field type for a start mark (19) only.
        for (const auto &f : fields) add32(plc, f.cp);
        add32(plc, ccp);
        for (const auto &f : fields) {
            plc.push_back(f.mark);
            plc.push_back(f.mark == 19 ? f.type : 0);
        }
        addTable(document, table, conv::kFibMainFields, plc);
    }
    if (!bookmarks.empty()) {
        std::vector<uint8_t> names, starts, ends;
        // The names table begins with 0xFFFF, the count and a zero extra-data size, then lists
        // each name as a 16-bit length and its UTF-16 characters. Each start entry carries the
        // bookmark's index, and both cp lists close with ccp + 1.
        add16(names, 0xFFFF);
        add16(names, uint16_t(bookmarks.size()));
        add16(names, 0);
        for (const auto &b : bookmarks) {
            add16(names, uint16_t(b.name.size()));
            for (char16_t c : b.name) add16(names, c);
        }
        for (const auto &b : bookmarks) add32(starts, b.start);
        add32(starts, ccp + 1);
        for (size_t i = 0; i < bookmarks.size(); ++i) {
            add16(starts, uint16_t(i));
            add16(starts, 0);
        }
        for (const auto &b : bookmarks) add32(ends, b.end);
        add32(ends, ccp + 1);
        addTable(document, table, conv::kFibBookmarkNames, names);
        addTable(document, table, conv::kFibBookmarkStarts, starts);
        addTable(document, table, conv::kFibBookmarkEnds, ends);
    }
    if (!lists.empty()) {
        std::vector<uint8_t> plf;
        add16(plf, uint16_t(lists.size()));
        // Each list gets a 28-byte entry with its id first and 0x01 at byte 26, and all lists are
        // followed by one 28-byte level header each, with its number text.
        for (int32_t id : lists) {
            size_t at = plf.size();
            plf.resize(at + 28, 0);
            put32(plf, at, uint32_t(id));
            plf[at + 26] = 0x01;  // simple
        }
        for (size_t i = 0; i < lists.size(); ++i) {
            std::vector<uint8_t> lvl(28, 0);
            put32(lvl, 0, 1);     // start at 1, decimal, no sprms
            add16(lvl, 2);
            add16(lvl, 0);        // the level's number, then "."
            add16(lvl, '.');
            plf.insert(plf.end(), lvl.begin(), lvl.end());
        }
        addTable(document, table, conv::kFibListDefinitions, plf);
    }
    if (!listOverrides.empty()) {
        std::vector<uint8_t> lfos;
        add32(lfos, uint32_t(listOverrides.size()));
        // The 32-bit count is followed by 16-byte entries holding the list id and, at byte 12, a
        // flag set when restartAt is given. After all entries, each override gets a 32-bit 0 and,
        // only with restartAt, its start value and 0x10.
        for (const auto &o : listOverrides) {
            size_t at = lfos.size();
            lfos.resize(at + 16, 0);
            put32(lfos, at, uint32_t(o.listId));
            lfos[at + 12] = o.restartAt ? 1 : 0;
        }
        for (const auto &o : listOverrides) {
            add32(lfos, 0);
            if (!o.restartAt) continue;
            add32(lfos, uint32_t(*o.restartAt));
            add32(lfos, 0x10);    // level 0, start-at
        }
        addTable(document, table, conv::kFibListOverrides, lfos);
    }
    if (!textBoxes.empty()) {
        std::vector<uint8_t> anchors, boxes;
        // The anchor cps close with ccp + 1, and each box's 26-byte entry carries shape id 1025 +
        // i and the values 1440 and 720.
        for (const auto &box : textBoxes) add32(anchors, box.anchorCp);
        add32(anchors, ccp + 1);
        for (size_t i = 0; i < textBoxes.size(); ++i) {
            size_t at = anchors.size();
            anchors.resize(at + 26, 0);
            put32(anchors, at, uint32_t(1025 + i));  // shape id, then its rectangle
            put32(anchors, at + 12, 1440);
            put32(anchors, at + 16, 720);
        }
        addTable(document, table, conv::kFibMainShapes, anchors);
        for (uint32_t start : boxStarts) add32(boxes, start);
        // The box starts are followed by story length - 1, where the closing mark lies, and by the
        // story length. That makes n + 2 cps and n + 1 entries of 22 bytes, each with shape id
        // 1025 + i at +14, and 0 in the last.
        add32(boxes, uint32_t(text.size()) - ccp - 1);
        add32(boxes, uint32_t(text.size()) - ccp);
        for (size_t i = 0; i <= textBoxes.size(); ++i) {
            size_t at = boxes.size();
            boxes.resize(at + 22, 0);
            put32(boxes, at + 14, i < textBoxes.size() ? uint32_t(1025 + i) : 0);
        }
        addTable(document, table, conv::kFibTextBoxText, boxes);
    }
    // One piece: type byte 0x02, a 32-bit size of 16 (two 4-byte cps and one 8-byte descriptor),
    // cps 0 and the full text length, and a descriptor whose text offset is kTextAt.
    std::vector<uint8_t> clx = {0x02};
    add32(clx, 4 * 2 + 8);
    add32(clx, 0);
    add32(clx, uint32_t(text.size()));
    add16(clx, 0);
    add32(clx, uint32_t(kTextAt));
    add16(clx, 0);
    addTable(document, table, conv::kFibPieceTable, clx);
}

Converted convertFixture(const WordFixture &fixture) {
    std::vector<uint8_t> document, table;
    fixture.build(document, table);
    return convertStreams(document, table);
}

// The table stream is supplied as table1, matching the flag that build sets. The output bytes are
// kept even when conversion fails, and the failure is recorded in c.failure.
Converted convertStreams(const std::vector<uint8_t> &document, const std::vector<uint8_t> &table) {
    conv::MemoryWordSource documentSource(document), tableSource(table);
    conv::WordStreams streams;
    streams.wordDocument = &documentSource;
    streams.table1 = &tableSource;
    conv::MemoryStream out;
    conv::DocsStream docs(out);
    Converted c;
    c.result = conv::convertWordStreams(streams, docs, &c.failure);
    c.docs = out.bytes();
    return c;
}

namespace {

// Encodes each UTF-16 unit on its own in one to three bytes, so U+00E9 becomes C3 A9.
std::string utf8(const std::u16string &s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) out += char(c);
        else if (c < 0x800) out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    }
    return out;
}

// Turns each callback into a short string event: the record number followed by a few of its
// values.
class RecordingSink : public conv::ContentSink {
public:
    explicit RecordingSink(bool withFormats) : withFormats_(withFormats) {}
    std::vector<std::string> events;

    int32_t sectionProps(const conv::DocsSection &, int64_t) override { return add("13"); }
    int32_t sectionEnd() override { return add("8"); }
    int32_t paragraphProps(const conv::DocsParagraph &, int64_t) override { return add("14"); }
    int32_t paragraphEnd() override { return add("9"); }
    int32_t endOfDocument() override { return add("27"); }
    int32_t text(const char16_t *chars, size_t count) override {
        std::string t = utf8(std::u16string(chars, count));
        // Text that follows text joins the previous event, so a paragraph split across several
        // runs still reads as one "t:" event.
        if (!events.empty() && events.back().rfind("t:", 0) == 0) events.back() += t;
        else events.push_back("t:" + t);
        return 0;
    }
    int32_t charFormat(const conv::DocsCharFormat &f, int64_t) override {
        return withFormats_ ? add("5:" + std::to_string(f.formatFlags)) : 0;
    }
    int32_t picture(const conv::DocsPicture &p, conv::PictureData &, int64_t) override { return add("22:f" + std::to_string(p.format)); }
    int32_t tableStart(const conv::DocsTable &t, int64_t) override { return add("23:rows=" + std::to_string(t.rowCount)); }
    int32_t rowStart(const conv::DocsRow &r, int64_t) override { return add("30:cells=" + std::to_string(r.cellCount)); }
    int32_t cellStart(const conv::DocsCell &c, int64_t) override { return add("31:w=" + std::to_string(c.width)); }
    int32_t tableEnd() override { return add("32"); }
    int32_t listDefinition(const conv::DocsListDefinition &d, int64_t) override {
        return add("37:" + std::to_string(d.listId) + ":" + std::to_string(d.startValues[0]));
    }
    int32_t listReference(const conv::DocsListReference &r, int64_t) override {
        return add("38:" + std::to_string(r.listId) + ":" + std::to_string(r.level));
    }
    int32_t fieldStart(const conv::DocsFieldStart &f, int64_t) override {
        return add("6:" + std::to_string(f.kind) + ":" + utf8(f.text));
    }
    int32_t fieldEnd(const conv::DocsFieldEnd &, int64_t) override { return add("34"); }
    int32_t pageBreak() override { return add("10"); }
    int32_t lineBreak() override { return add("11"); }
    int32_t columnBreak() override { return add("12"); }
    int32_t specialChar(const conv::DocsSpecialChar &special, int64_t) override {
        return add("39:" + std::to_string(special.charClass));
    }
    int32_t otherRecord(uint16_t type, int64_t) override { return add("other:" + std::to_string(type)); }

private:
    int32_t add(std::string e) {
        events.push_back(std::move(e));
        return 0;
    }
    bool withFormats_;
};

}  // namespace

// Parses the built streams straight into the sink without writing a converted stream. A result
// other than kWordOk is added as the last event.
std::vector<std::string> wordEvents(const WordFixture &fixture) {
    std::vector<uint8_t> document, table;
    fixture.build(document, table);
    conv::MemoryWordSource documentSource(document), tableSource(table);
    conv::WordStreams streams;
    streams.wordDocument = &documentSource;
    streams.table1 = &tableSource;
    RecordingSink sink(false);
    conv::DocsIdSource ids;
    int result = conv::parseWordStreams(streams, sink, ids);
    if (result != conv::kWordOk) sink.events.push_back("result:" + std::to_string(result));
    return sink.events;
}

// A read that returns nonzero appends "damaged" after the events already recorded.
std::vector<std::string> docsEvents(const std::vector<uint8_t> &docs, bool withFormats) {
    conv::MemoryStream in(docs);
    RecordingSink sink(withFormats);
    conv::DocsReader reader;
    if (reader.run(in, sink) != 0) sink.events.push_back("damaged");
    return sink.events;
}

}  // namespace wordtest
