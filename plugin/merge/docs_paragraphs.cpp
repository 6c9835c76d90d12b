/*
 * Turns a Docs file into the paragraphs a person edits, with the byte range and format of each.
 * readEditableDocument checks the file's first four bytes, then runs a DocsReader over the bytes
 * in memory with a ParagraphCollector as its sink, and turns the run's result code into a reason.
 * The collector builds one paragraph at a time from the reader's events and keeps a stack of open
 * tables so that each cell paragraph records its table, row and cell. readEditableParagraphs reads
 * a file from disk and keeps only the paragraphs.
 */
#include "docs_paragraphs.h"

#include "byte_stream.h"
#include "content_sink.h"
#include "docs_reader.h"

#include <fstream>
#include <iterator>

namespace qvmerge {

using namespace conv;

std::u16string EditableParagraph::text() const {
    std::u16string all;
    for (const TextRun &run : runs) all += run.text;
    return all;
}

namespace {

constexpr char16_t kLineBreakChar = u'\v';

// Collects the paragraphs, their cells and their bytes from the reader's
// events. Tables are numbered as they begin; a table record repeated inside
// its own table only replaces its properties and starts no table.
class ParagraphCollector : public ContentSink {
public:
    explicit ParagraphCollector(EditableDocument &document) : document_(document) {}

    // The header callback returns this for a protected document, and readEditableDocument
    // recognizes it as the run's result.
    static constexpr int32_t kProtected = -1;

    // Every item's offset is kept so that paragraphEnd can tell where the paragraph's last record
    // began. Only a paragraph start outside a paragraph begins a new one, and it takes its cell
    // place only while the innermost open table is inside a cell.
    int32_t itemStart(uint16_t type, int64_t offset) override {
        lastItem_ = offset;
        if (type == kDocsParagraphStart && !inParagraph_) {
            inParagraph_ = true;
            current_ = EditableParagraph();
            currentBegin_ = offset;
            format_ = DocsCharFormat();
            if (!tables_.empty() && tables_.back().inCell)
                current_.cell = CellPlace{tables_.back().index, size_t(tables_.back().row), size_t(tables_.back().cell)};
        }
        // Kept until sectionEnd confirms it, because only then does it become the document's last
        // section end.
        if (type == kDocsSectionEnd) pendingSectionEnd_ = offset;
        return 0;
    }
    int32_t header(const DocsHeader &header) override {
        document_.header = header;
        return header.isProtected() ? kProtected : 0;
    }
    int32_t sectionEnd() override {
        document_.lastSectionEnd = pendingSectionEnd_;
        return 0;
    }
    int32_t paragraphProps(const DocsParagraph &paragraph, int64_t) override {
        current_.format = paragraph;
        // Position and read state are cleared so that a paragraph read from another offset still
        // compares equal.
        current_.format.fileOffset = -1;
        current_.format.wasRead = false;
        return 0;
    }
    int32_t charFormat(const DocsCharFormat &format, int64_t) override {
        format_ = format;
        return 0;
    }
    int32_t text(const char16_t *chars, size_t count) override {
        add(std::u16string_view(chars, count));
        return 0;
    }
    int32_t lineBreak() override {
        // A line break or special character outside a paragraph is dropped.
        if (inParagraph_) add(std::u16string_view(&kLineBreakChar, 1));
        return 0;
    }
    int32_t specialChar(const DocsSpecialChar &special, int64_t) override {
        const char16_t c = char16_t(special.character);
        if (inParagraph_) add(std::u16string_view(&c, 1));
        return 0;
    }
    int32_t picture(const DocsPicture &, PictureData &, int64_t) override {
        current_.hasPicture = true;
        return 0;
    }
    int32_t paragraphEnd() override {
        document_.paragraphs.push_back(std::move(current_));
        // The range runs from the paragraph start to two bytes past the offset of the last item
        // seen.
        document_.places.push_back({currentBegin_, lastItem_ + 2});
        inParagraph_ = false;
        return 0;
    }
    int32_t tableStart(const DocsTable &, int64_t) override {
        if (!tables_.empty() && !tables_.back().inCell) return 0;
        // Tables are numbered in the order they begin, so an outer table gets 0, a table nested in
        // it gets 1 and the next top-level table gets 2.
        tables_.push_back({tableCount_++});
        return 0;
    }
    int32_t rowStart(const DocsRow &, int64_t) override {
        // Resetting the cell to -1 makes the row's first cellStart number its cell 0.
        if (!tables_.empty()) ++tables_.back().row, tables_.back().cell = -1;
        return 0;
    }
    int32_t cellStart(const DocsCell &, int64_t) override {
        if (!tables_.empty()) ++tables_.back().cell, tables_.back().inCell = true;
        return 0;
    }
    int32_t cellEnd() override {
        if (!tables_.empty()) tables_.back().inCell = false;
        return 0;
    }
    int32_t tableEnd() override {
        if (!tables_.empty()) tables_.pop_back();
        return 0;
    }

private:
    struct OpenTable {
        size_t index = 0;
        // Both start at -1, so the first rowStart and cellStart give 0.
        long row = -1;
        long cell = -1;
        bool inCell = false;
    };

    // Text in the current format, joined to the last run when that has it.
    void add(std::u16string_view chars) {
        // A run is extended only when its format equals the current one, so bold, plain, bold
        // gives three runs.
        if (current_.runs.empty() || !(current_.runs.back().format == format_))
            current_.runs.push_back({{}, format_});
        current_.runs.back().text += chars;
    }

    EditableDocument &document_;
    EditableParagraph current_;
    DocsCharFormat format_;
    bool inParagraph_ = false;
    int64_t currentBegin_ = -1;
    int64_t lastItem_ = -1;
    int64_t pendingSectionEnd_ = -1;
    std::vector<OpenTable> tables_;
    size_t tableCount_ = 0;
};

bool startsAsDocs(const std::vector<uint8_t> &bytes) {
    // The first four bytes are read big-endian and compared with the Docs magic number.
    const uint32_t magic = bytes.size() < 4 ? 0
                                            : uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 |
                                                  uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
    return magic == DocsHeader::kMagic;
}

}  // namespace

bool readEditableDocument(const std::vector<uint8_t> &docsBytes, EditableDocument &document, std::string &why) {
    // The document starts empty, so nothing from an earlier read remains in it.
    document = EditableDocument();
    if (!startsAsDocs(docsBytes)) {
        why = "not a Docs file";
        return false;
    }
    MemoryStream stream(docsBytes);
    ParagraphCollector collector(document);
    DocsReader reader;
    const int32_t rc = reader.run(stream, collector);
    // Protection is checked before the reader's own codes, so it is reported as the reason.
    if (rc == ParagraphCollector::kProtected) {
        why = "the document is protected";
        return false;
    }
    if (rc == DocsReader::kNoMemory) {
        why = "no memory to read the document";
        return false;
    }
    if (rc != DocsReader::kOk) {
        why = "the document is damaged at byte " + std::to_string(reader.damagedAt());
        return false;
    }
    return true;
}

bool readEditableParagraphs(const std::filesystem::path &docsFile, std::vector<EditableParagraph> &paragraphs,
                            std::string &why) {
    std::ifstream in(docsFile, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading to the end sets eof, so only a failure without eof, such as a file that will not
    // open, counts as unreadable.
    if (!in && !in.eof()) {
        why = docsFile.string() + ": cannot be read";
        return false;
    }
    EditableDocument document;
    if (!readEditableDocument(bytes, document, why)) {
        // The file's path is put before the reason, so a message names the file it is about.
        why = docsFile.string() + ": " + why;
        return false;
    }
    // The header, byte places and section end are dropped because callers here need only the
    // paragraphs.
    paragraphs = std::move(document.paragraphs);
    return true;
}

}  // namespace qvmerge
