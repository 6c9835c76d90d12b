// DocsWriter: content events become the records a Docs file holds, with
// what only Docs needs done by the writer: breaks moved in front of their
// paragraph, row and cell measures filled in at the row's end.
#include "docs_test_support.h"

#include "docs_writer.h"

#include <gtest/gtest.h>

using namespace conv;
using docstest::build;

namespace {

using Bytes = std::vector<uint8_t>;

// Sends the events through a DocsWriter into an in-memory DocsStream. The tests compare the result
// byte for byte with what build writes directly.
Bytes written(const std::function<void(DocsWriter &)> &events) {
    MemoryStream m;
    DocsStream s(m);
    DocsWriter writer(s);
    events(writer);
    return m.bytes();
}

// Passes the characters with their count.
void text(DocsWriter &w, const std::u16string &t) { w.text(t.data(), t.size()); }

}  // namespace

TEST(DocsWriter, ABreakGoesInFrontOfItsParagraphAfterAnEmptyOneWhenTheLastBreakIsClose) {
    DocsCharFormat format;
    struct Paragraph {
        const char16_t *words;
        bool pageBreak;
    };
    const Paragraph paragraphs[] = {{u"one", true}, {u"two", false}, {u"three", true}};
    Bytes got = written([&](DocsWriter &w) {
        for (const Paragraph &p : paragraphs) {
            // Offset -1 is passed for every event, since these events come from no file.
            w.paragraphProps(DocsParagraph(), -1);
            w.charFormat(format, -1);
            text(w, p.words);
            if (p.pageBreak) w.pageBreak();
            text(w, u"!");
            w.paragraphEnd();
        }
    });
    Bytes want = build([&](DocsStream &s) {
        DocsCharFormatWriter runs;
        auto paragraph = [&](const std::u16string &t, bool brokenText) {
            s.writeParagraph(DocsParagraph());
            runs.writeRun(s, format);
            // When a break falls in the text, the two text calls stay as separate records;
            // otherwise "two" and "!" are merged into one record "two!".
            if (brokenText) {
                s.writeText(t);
                s.writeText(u"!");
            } else {
                s.writeText(t + u"!");
            }
            s.writeParagraphEnd();
            // The expected stream tells the run writer that a paragraph ended, so the next
            // paragraph's format is written again from the defaults.
            runs.paragraphEnded();
        };
        // The first break is one paragraph from the start: an empty
        // paragraph keeps the page it ends. The third paragraph's break is
        // two paragraphs from the first and needs none.
        s.writeParagraph(DocsParagraph());
        s.writeParagraphEnd();
        s.writePageBreak();
        paragraph(u"one", true);
        paragraph(u"two", false);
        s.writePageBreak();
        paragraph(u"three", true);
    });
    EXPECT_EQ(got, want);
}

TEST(DocsWriter, ABreakAfterALongStretchOfParagraphSplitsIt) {
    DocsParagraph props;
    props.alignment = 2;
    DocsListReference list{3, 1};
    DocsCharFormat format;
    format.formatFlags = DocsCharFormat::kBold;
    std::u16string longText(70000, u'x');
    Bytes got = written([&](DocsWriter &w) {
        w.paragraphProps(props, -1);
        w.listReference(list, -1);
        w.charFormat(format, -1);
        text(w, longText);
        // The column break follows 70000 characters in one paragraph, which is long enough to
        // split it.
        w.columnBreak();
        text(w, u"after");
        w.paragraphEnd();
    });
    Bytes want = build([&](DocsStream &s) {
        DocsCharFormatWriter runs;
        s.writeParagraph(props);
        s.writeListReference(list);
        runs.writeRun(s, format);
        // The text before the break is written in records of kTextRecordChars characters each.
        for (size_t at = 0; at < longText.size(); at += DocsWriter::kTextRecordChars)
            s.writeText(longText.substr(at, DocsWriter::kTextRecordChars));
        s.writeParagraphEnd();
        s.writeColumnBreak();
        // The paragraph after the break repeats the alignment, the list reference and, after
        // paragraphEnded, the character format run.
        s.writeParagraph(props);
        s.writeListReference(list);
        runs.paragraphEnded();
        runs.writeRun(s, format);
        s.writeText(u"after");
        s.writeParagraphEnd();
    });
    EXPECT_EQ(got, want);
}

TEST(DocsWriter, RowMeasuresAndRowCountAreFilledInAndBreaksInTablesAreDropped) {
    Bytes got = written([&](DocsWriter &w) {
        w.tableStart(DocsTable{7, 1, 0}, -1);
        for (uint16_t row = 0; row < 2; ++row) {
            w.rowStart(DocsRow{row, 1, 0}, -1);
            for (uint8_t cell = 1; cell <= 2; ++cell) {
                w.cellStart(DocsCell{cell, 0, 0}, -1);
                w.paragraphProps(DocsParagraph(), -1);
                // Page breaks inside cells leave no record in the expected output.
                w.pageBreak();
                w.paragraphEnd();
                w.cellEnd();
            }
            DocsRowEnd end;
            // Each row's left offset and cell widths are given only at rowEnd, after its cells
            // were written.
            end.leftOffset = uint16_t(10 + row);
            end.cellWidths = {100, 200};
            w.rowEnd(end);
        }
        w.tableEnd();
    });
    Bytes want = build([&](DocsStream &s) {
        // The table record carries row count 2, counted from the rows written, even though 1 was
        // passed in.
        s.writeTable(DocsTable{7, 2, 0});
        for (uint16_t row = 0; row < 2; ++row) {
            // Each row record gets the cell count 2 from its cells and the left offset from its
            // rowEnd.
            s.writeRow(DocsRow{row, 2, uint16_t(10 + row)});
            for (uint8_t cell = 1; cell <= 2; ++cell) {
                // Cell widths 100 and 200 come from rowEnd's cellWidths and go to cells 1 and 2.
                s.writeCell(DocsCell{cell, uint16_t(100 * cell), 0});
                s.writeParagraph(DocsParagraph());
                s.writeParagraphEnd();
            }
        }
        s.writeTableEnd();
    });
    EXPECT_EQ(got, want);
}
