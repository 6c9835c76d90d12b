// A Docs file read as the paragraphs a person edits: body and cell
// paragraphs in document order with their runs, formats, cells and
// pictures, and where each lies in the file; files that cannot be read
// are refused with the reason.
#include "docs_paragraphs.h"
#include "sample_docs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvmerge;
using mergetest::formatOf;

namespace {

namespace fs = std::filesystem;

// Writes the bytes under the test temp directory and returns the path. The unnamed ofstream closes
// at the end of its statement, so the file is complete before it is read, and a later call with
// the same name replaces it.
fs::path writeFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    const fs::path path = fs::path(testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace

TEST(DocsParagraphs, ReadsBodyAndCellParagraphsWithTheirRunsFormatsAndPictures) {
    const std::vector<uint8_t> bytes = mergetest::sampleDocs();
    std::vector<EditableParagraph> paragraphs;
    std::string why;
    // The path-based reader fills the paragraphs and, on failure, leaves its reason in why, which
    // the assertion prints.
    ASSERT_TRUE(readEditableParagraphs(writeFile("sample.mwd", bytes), paragraphs, why)) << why;
    // Six paragraphs: the title, the sales paragraph, one each for the North and South cells, the
    // picture paragraph and the centred last one. Cell paragraphs count like body ones.
    ASSERT_EQ(paragraphs.size(), 6u);

    const std::vector<TextRun> title = {{u"Report", formatOf(conv::DocsCharFormat::kBold, 14)}};
    EXPECT_EQ(paragraphs[0].runs, title);
    // The italic run ends where the writer set the format back. The break written by lineBreak
    // opens the following run as \v rather than forming a run of its own.
    const std::vector<TextRun> sales = {{u"Sales rose in the ", formatOf(0)},
                                        {u"spring", formatOf(conv::DocsCharFormat::kItalic)},
                                        {u"\vagain.", formatOf(0)}};
    EXPECT_EQ(paragraphs[1].runs, sales) << "a line break stays in its run";
    EXPECT_EQ(paragraphs[1].text(), u"Sales rose in the spring\vagain.");

    EXPECT_FALSE(paragraphs[0].cell);
    // CellPlace is table, row, cell: North sits in table 0, row 0, cell 0, and South in cell 1 of
    // the same row.
    EXPECT_EQ(paragraphs[2].cell, (CellPlace{0, 0, 0}));
    EXPECT_EQ(paragraphs[2].text(), u"North");
    EXPECT_EQ(paragraphs[3].cell, (CellPlace{0, 0, 1}));
    EXPECT_FALSE(paragraphs[4].cell) << "the body goes on after the table";

    // The picture marks the paragraph but adds nothing to its runs, so its text is only the
    // caption.
    EXPECT_TRUE(paragraphs[4].hasPicture);
    EXPECT_EQ(paragraphs[4].text(), u"Figure 1");
    EXPECT_FALSE(paragraphs[5].hasPicture);
    // Alignment 3 and style 3 are the values centredInStyle(3) set in the sample.
    EXPECT_EQ(paragraphs[5].format.alignment, 3);
    EXPECT_EQ(paragraphs[5].format.styleIndex, 3);
    EXPECT_EQ(paragraphs[5].format.fileOffset, -1) << "where it was read is not part of the format";

    EditableDocument document;
    // The in-memory reader gives the same paragraphs plus each one's byte range in the file.
    ASSERT_TRUE(readEditableDocument(bytes, document, why)) << why;
    ASSERT_EQ(document.places.size(), 6u);
    // In every range the paragraph-start marker is the byte after begin and the paragraph-end
    // marker is the byte before end, so end is one past the paragraph's last byte.
    for (const ParagraphBytes &place : document.places) {
        EXPECT_EQ(bytes[size_t(place.begin) + 1], conv::kDocsParagraphStart);
        EXPECT_EQ(bytes[size_t(place.end) - 1], conv::kDocsParagraphEnd);
    }
    // The section ends beyond the last paragraph, and its end marker is one byte after
    // lastSectionEnd.
    ASSERT_GT(document.lastSectionEnd, document.places.back().end - 1);
    EXPECT_EQ(bytes[size_t(document.lastSectionEnd) + 1], conv::kDocsSectionEnd);
}

// Tables are numbered in the order they start: the outer table is 0, the one nested in its first
// cell is 1 and the later top-level table is 2. The outer paragraph after the nested table is back
// in table 0, cell 1.
TEST(DocsParagraphs, NestedTablesAreNumberedAsTheyBegin) {
    using namespace conv;
    const std::vector<uint8_t> bytes = mergetest::docsOf([](DocsWriter &w) {
        auto paragraph = [&](const char16_t *text) {
            w.paragraphProps(DocsParagraph(), -1);
            w.text(text, std::char_traits<char16_t>::length(text));
            w.paragraphEnd();
        };
        auto openCell = [&](uint8_t cells) {
            w.tableStart(DocsTable(), -1);
            w.rowStart(DocsRow{0, cells, 0}, -1);
            w.cellStart(DocsCell{1, 0, 0}, -1);
        };
        auto closeTable = [&](uint8_t cells) {
            w.cellEnd();
            w.rowEnd(DocsRowEnd{0, std::vector<uint16_t>(cells, 100)});
            w.tableEnd();
        };
        openCell(2);
        paragraph(u"outer");
        openCell(1);
        paragraph(u"inner");
        closeTable(1);
        w.cellEnd();
        w.cellStart(DocsCell{2, 0, 0}, -1);
        paragraph(u"outer again");
        closeTable(2);
        openCell(1);
        paragraph(u"second");
        closeTable(1);
    });

    EditableDocument document;
    std::string why;
    ASSERT_TRUE(readEditableDocument(bytes, document, why)) << why;
    std::vector<std::optional<CellPlace>> cells;
    for (const EditableParagraph &p : document.paragraphs) cells.push_back(p.cell);
    const std::vector<std::optional<CellPlace>> expected = {CellPlace{0, 0, 0}, CellPlace{1, 0, 0}, CellPlace{0, 0, 1},
                                                            CellPlace{2, 0, 0}};
    EXPECT_EQ(cells, expected);
}

TEST(DocsParagraphs, FilesThatCannotBeReadAreRefusedWithTheReason) {
    const std::vector<uint8_t> sample = mergetest::sampleDocs();
    std::vector<uint8_t> cut(sample.begin(), sample.begin() + std::ptrdiff_t(sample.size() / 2));
    std::vector<uint8_t> locked = sample;
    // A 16-byte protection block behind the fixed header.
    locked[5] = 18 + 16;
    locked.insert(locked.begin() + 16, {0, 16});
    locked.insert(locked.begin() + 18, 16, 0xAB);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *why;
    } cases[] = {
        {"cut short", cut, "damaged"},
        {"locked", locked, "protected"},
        {"not a Docs file", {'P', 'K', 3, 4, 0, 0}, "not a Docs file"},
        {"empty", {}, "not a Docs file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<EditableParagraph> paragraphs;
        std::string why;
        EXPECT_FALSE(readEditableParagraphs(writeFile("bad.mwd", c.bytes), paragraphs, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    std::vector<EditableParagraph> paragraphs;
    std::string why;
    // A path with no file behind it has its own reason, apart from the reasons about content.
    EXPECT_FALSE(readEditableParagraphs(fs::path(testing::TempDir()) / "no such file.mwd", paragraphs, why));
    EXPECT_NE(why.find("cannot be read"), std::string::npos) << why;
}
