// DocsWriter: the sink that writes a Tarvoc Docs stream from content events.
// A reader of another format emits the document in order and leaves to this
// writer what only the Docs encoding needs: text gathered into records of up
// to 1024 characters, each run's character format written as what changed
// since the previous run, row and cell records written with placeholders and
// filled in when the row ends, the table's row count filled in at its end,
// and a page or column break moved in front of the paragraph it stands in
// (the paragraph's records are held until it ends or grows too long).
#pragma once

#include "content_sink.h"
#include "docs_stream.h"

#include <cstdint>
#include <vector>

namespace conv {

class DocsWriter : public ContentSink {
public:
    // Text gathered before a text record is written.
    static constexpr size_t kTextRecordChars = 1024;
    // A paragraph longer than this is no longer held: a break after that
    // point ends it and it goes on after the break.
    static constexpr size_t kMaxHeldBytes = 65535;
    // The width a cell record gets until its row ends.
    static constexpr uint16_t kCellWidthPlaceholder = 54;

    explicit DocsWriter(DocsStream &out) : out_(out) {}

    int32_t header(const DocsHeader &header) override;
    int32_t docInfo(const DocsDocInfo &info, int64_t offset) override;
    int32_t pageSetup(const DocsPageSetup &setup, int64_t offset) override;
    int32_t endOfDocument() override;
    int32_t sectionProps(const DocsSection &section, int64_t offset) override;
    int32_t sectionEnd() override;
    int32_t paragraphProps(const DocsParagraph &paragraph, int64_t offset) override;
    int32_t paragraphEnd() override;
    int32_t text(const char16_t *chars, size_t count) override;
    int32_t charFormat(const DocsCharFormat &format, int64_t offset) override;
    int32_t specialChar(const DocsSpecialChar &special, int64_t offset) override;
    int32_t picture(const DocsPicture &picture, PictureData &data, int64_t offset) override;
    int32_t tableStart(const DocsTable &table, int64_t offset) override;
    int32_t rowStart(const DocsRow &row, int64_t offset) override;
    int32_t rowEnd(const DocsRowEnd &end) override;
    int32_t cellStart(const DocsCell &cell, int64_t offset) override;
    int32_t tableEnd() override;
    int32_t listDefinition(const DocsListDefinition &list, int64_t offset) override;
    int32_t listReference(const DocsListReference &reference, int64_t offset) override;
    int32_t fieldStart(const DocsFieldStart &field, int64_t offset) override;
    int32_t fieldEnd(const DocsFieldEnd &field, int64_t offset) override;
    int32_t pageBreak() override;
    int32_t lineBreak() override;
    int32_t columnBreak() override;

private:
    struct OpenTable {
        int64_t rowCountOffset = -1;
        uint16_t rows = 0;
        size_t cells = 0;
        DocsRowPlaceholders row;
        std::vector<int64_t> cellWidthOffsets;
    };

    // Where records go now: the held paragraph or the output.
    DocsStream &target() { return holding_ ? held_ : out_; }
    int32_t flushText();
    // Writes the held paragraph out and stops holding.
    int32_t release();
    // Holding may stop when the paragraph grew too long.
    int32_t afterWrite();
    template <class F>
    int32_t emit(F write) {
        if (int32_t r = flushText()) return r;
        if (int32_t r = write(target())) return r;
        return afterWrite();
    }
    int32_t moveBreakInFront(uint16_t breakType);
    int32_t splitParagraphAtBreak(uint16_t breakType);

    DocsStream &out_;
    MemoryStream heldBytes_;
    DocsStream held_{heldBytes_};
    bool holding_ = false;
    bool inParagraph_ = false;
    int paragraphsSinceBreak_ = 0;
    DocsParagraph paragraph_;
    DocsListReference listReference_;
    bool hasListReference_ = false;
    DocsCharFormat format_;
    DocsCharFormatWriter formatWriter_;
    std::u16string pendingText_;
    std::vector<OpenTable> tables_;
};

}  // namespace conv
