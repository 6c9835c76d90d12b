/*
 * Turns content events into Docs records for DocsWriter. Most handlers go through emit: it first
 * writes any gathered text, then writes the record into target(), and then calls afterWrite.
 * target() is the held-paragraph buffer while holding_ is set and the output otherwise, and
 * afterWrite releases the held bytes once they pass kMaxHeldBytes. A paragraph started outside a
 * table turns holding on and paragraphEnd releases it, so a page or column break arriving
 * mid-paragraph can reach the output ahead of the held records. Table, row and cell records get
 * placeholders whose offsets are kept on the tables_ stack and overwritten in the output at row
 * and table end.
 */
#include "docs_writer.h"

#include <algorithm>

namespace conv {

namespace {

// Picture data travels from PictureData to the stream through a stack buffer of this many bytes.
constexpr size_t kPictureSlice = 256;

}  // namespace

// Returns kDocsOk at once when nothing is gathered, so every record writer can call it first. The
// buffer is cleared whether or not the write succeeds.
int32_t DocsWriter::flushText() {
    if (pendingText_.empty()) return kDocsOk;
    int32_t r = target().writeText(pendingText_);
    pendingText_.clear();
    if (r != kDocsOk) return r;
    return afterWrite();
}

// holding_ is cleared first, so every record after this goes straight to out_. The held bytes are
// copied to the output unchanged, and the buffer is then replaced by an empty one.
int32_t DocsWriter::release() {
    holding_ = false;
    const std::vector<uint8_t> &bytes = heldBytes_.bytes();
    int32_t r = bytes.empty() ? kDocsOk : out_.writeBytes(bytes.data(), bytes.size());
    heldBytes_ = MemoryStream();
    return r;
}

// Acts only while holding. A paragraph whose held bytes reach 65,536 is written out here, and a
// later break in it then takes the split path in moveBreakInFront.
int32_t DocsWriter::afterWrite() {
    if (holding_ && heldBytes_.bytes().size() > kMaxHeldBytes) return release();
    return kDocsOk;
}

// ------------------------------------------------------------------ document

int32_t DocsWriter::header(const DocsHeader &header) {
    return emit([&](DocsStream &s) { return s.writeHeader(header); });
}

int32_t DocsWriter::pageSetup(const DocsPageSetup &setup, int64_t) {
    return emit([&](DocsStream &s) { return s.writePageSetup(setup); });
}

int32_t DocsWriter::docInfo(const DocsDocInfo &info, int64_t) {
    return emit([&](DocsStream &s) { return s.writeDocInfo(info); });
}

int32_t DocsWriter::listDefinition(const DocsListDefinition &list, int64_t) {
    return emit([&](DocsStream &s) { return s.writeListDefinition(list); });
}

int32_t DocsWriter::endOfDocument() {
    return emit([](DocsStream &s) { return s.writeEndOfDocument(); });
}

int32_t DocsWriter::sectionProps(const DocsSection &section, int64_t) {
    return emit([&](DocsStream &s) { return s.writeSection(section); });
}

int32_t DocsWriter::sectionEnd() {
    return emit([](DocsStream &s) { return s.writeSectionEnd(); });
}

// ---------------------------------------------------------------- paragraphs

int32_t DocsWriter::paragraphProps(const DocsParagraph &paragraph, int64_t) {
    // Text left from before goes to the current target before holding_ changes where records go.
    if (int32_t r = flushText()) return r;
    // Outside tables the paragraph is held, so that a break in it can be
    // written in front of it.
    holding_ = tables_.empty();
    inParagraph_ = true;
    // These copies let splitParagraphAtBreak reopen the paragraph with the same properties and
    // list reference. The flag is reset so an earlier paragraph's reference is not repeated.
    paragraph_ = paragraph;
    hasListReference_ = false;
    // Counts paragraph starts since the last break that was moved in front.
    ++paragraphsSinceBreak_;
    return emit([&](DocsStream &s) { return s.writeParagraph(paragraph); });
}

int32_t DocsWriter::listReference(const DocsListReference &reference, int64_t) {
    listReference_ = reference;
    hasListReference_ = true;
    return emit([&](DocsStream &s) { return s.writeListReference(reference); });
}

int32_t DocsWriter::paragraphEnd() {
    // The end record goes into the held buffer before release, so the paragraph is released whole.
    if (int32_t r = emit([](DocsStream &s) { return s.writeParagraphEnd(); })) return r;
    inParagraph_ = false;
    formatWriter_.paragraphEnded();
    return holding_ ? release() : kDocsOk;
}

int32_t DocsWriter::text(const char16_t *chars, size_t count) {
    // Each time 1024 characters are gathered a record is written. For example, 2500 characters
    // give two records now and leave 452 pending.
    for (size_t i = 0; i < count; ++i) {
        pendingText_.push_back(chars[i]);
        if (pendingText_.size() >= kTextRecordChars) {
            if (int32_t r = flushText()) return r;
        }
    }
    return kDocsOk;
}

int32_t DocsWriter::charFormat(const DocsCharFormat &format, int64_t) {
    // Kept so that a split paragraph can repeat the current run's format after the break.
    format_ = format;
    return emit([&](DocsStream &s) { return formatWriter_.writeRun(s, format); });
}

int32_t DocsWriter::specialChar(const DocsSpecialChar &special, int64_t) {
    return emit([&](DocsStream &s) { return s.writeSpecialChar(special); });
}

int32_t DocsWriter::fieldStart(const DocsFieldStart &field, int64_t) {
    return emit([&](DocsStream &s) { return s.writeFieldStart(field); });
}

int32_t DocsWriter::fieldEnd(const DocsFieldEnd &field, int64_t) {
    return emit([&](DocsStream &s) { return s.writeFieldEnd(field); });
}

int32_t DocsWriter::picture(const DocsPicture &picture, PictureData &data, int64_t) {
    if (int32_t r = flushText()) return r;
    // A picture is never held whole: one that would pass the limit lets the
    // paragraph go first.
    if (holding_ && heldBytes_.bytes().size() + picture.dataSize > kMaxHeldBytes) {
        if (int32_t r = release()) return r;
    }
    // Taken after the possible release, so it names the stream the picture really goes to.
    DocsStream &s = target();
    if (int32_t r = s.writePicture(picture)) return r;
    uint8_t slice[kPictureSlice];
    // Copies dataSize bytes in slices; 600 bytes go as 256, 256 and 88.
    for (uint32_t left = picture.dataSize; left > 0;) {
        size_t n = std::min<size_t>(left, sizeof slice);
        if (data.read(slice, n) != n) return kDocsReadFailed;
        if (int32_t r = s.writeBytes(slice, n)) return r;
        left -= uint32_t(n);
    }
    return afterWrite();
}

// -------------------------------------------------------------------- breaks

int32_t DocsWriter::lineBreak() {
    return emit([](DocsStream &s) { return s.writeLineBreak(); });
}

int32_t DocsWriter::pageBreak() { return moveBreakInFront(kDocsPageBreak); }

int32_t DocsWriter::columnBreak() { return moveBreakInFront(kDocsColumnBreak); }

// Four cases: inside a table the break is dropped; between paragraphs it is written bare; in a
// paragraph no longer held it splits the paragraph; in a held paragraph it goes out ahead of the
// held records.
int32_t DocsWriter::moveBreakInFront(uint16_t breakType) {
    // Inside a table a break has nowhere to go; between paragraphs it
    // stays where it is.
    if (!tables_.empty()) return kDocsOk;
    if (int32_t r = flushText()) return r;
    if (!inParagraph_) return out_.writeBareRecord(breakType);
    if (!holding_) return splitParagraphAtBreak(breakType);
    // The paragraph's records are still held: the break goes out first,
    // after an empty paragraph when the previous break is only a paragraph
    // away.
    if (paragraphsSinceBreak_ < 2) {
        if (int32_t r = out_.writeParagraph(DocsParagraph())) return r;
        if (int32_t r = out_.writeParagraphEnd()) return r;
    }
    if (int32_t r = out_.writeBareRecord(breakType)) return r;
    // Reset, so the next paragraph start counts as 1.
    paragraphsSinceBreak_ = 0;
    return kDocsOk;
}

// Too much of the paragraph is written to move it behind the break: the
// paragraph ends here and goes on, with the same properties, after it.
int32_t DocsWriter::splitParagraphAtBreak(uint16_t breakType) {
    // The paragraph's released records are already in the output, so it is closed there; holding
    // then restarts with a copy of its properties, list reference and current run format.
    if (int32_t r = out_.writeParagraphEnd()) return r;
    if (int32_t r = out_.writeBareRecord(breakType)) return r;
    holding_ = true;
    if (int32_t r = held_.writeParagraph(paragraph_)) return r;
    if (hasListReference_) {
        if (int32_t r = held_.writeListReference(listReference_)) return r;
    }
    // Called before writeRun, the same order as at a real paragraph end.
    formatWriter_.paragraphEnded();
    paragraphsSinceBreak_ = 0;
    if (int32_t r = formatWriter_.writeRun(held_, format_)) return r;
    return afterWrite();
}

// -------------------------------------------------------------------- tables

int32_t DocsWriter::tableStart(const DocsTable &table, int64_t) {
    OpenTable t;
    if (int32_t r = emit([&](DocsStream &s) { return s.writeTable(table, &t.rowCountOffset); })) return r;
    // Pushed only after the table record is written; tables nest, and row and cell events apply to
    // the innermost.
    tables_.push_back(std::move(t));
    return kDocsOk;
}

int32_t DocsWriter::rowStart(const DocsRow &row, int64_t) {
    if (tables_.empty()) return kDocsOk;
    OpenTable &t = tables_.back();
    t.cells = 0;
    t.cellWidthOffsets.clear();
    return emit([&](DocsStream &s) { return s.writeRow(row, &t.row); });
}

int32_t DocsWriter::cellStart(const DocsCell &cell, int64_t) {
    if (tables_.empty()) return kDocsOk;
    OpenTable &t = tables_.back();
    ++t.cells;
    DocsCell placeholder = cell;
    // The real width is only known at row end; the offset of each placeholder is kept in cell
    // order.
    placeholder.width = kCellWidthPlaceholder;
    int64_t widthOffset = -1;
    if (int32_t r = emit([&](DocsStream &s) { return s.writeCell(placeholder, &widthOffset); })) return r;
    t.cellWidthOffsets.push_back(widthOffset);
    return kDocsOk;
}

int32_t DocsWriter::rowEnd(const DocsRowEnd &end) {
    if (tables_.empty()) return kDocsOk;
    if (int32_t r = flushText()) return r;
    OpenTable &t = tables_.back();
    // The count is stored as one byte, so 300 cells are written as 255.
    if (int32_t r = out_.overwriteU8(t.row.cellCountOffset, uint8_t(std::min<size_t>(t.cells, 255)))) return r;
    if (int32_t r = out_.overwriteU16(t.row.leftOffsetOffset, end.leftOffset)) return r;
    // Widths are paired by index up to the shorter list; any cell without a width keeps the
    // placeholder of 54.
    for (size_t k = 0; k < t.cellWidthOffsets.size() && k < end.cellWidths.size(); ++k) {
        if (int32_t r = out_.overwriteU16(t.cellWidthOffsets[k], end.cellWidths[k])) return r;
    }
    ++t.rows;
    t.cells = 0;
    t.cellWidthOffsets.clear();
    return kDocsOk;
}

int32_t DocsWriter::tableEnd() {
    if (tables_.empty()) return kDocsOk;
    // Popped before the end record is written, so the record goes out as for an enclosing table or
    // none.
    OpenTable t = std::move(tables_.back());
    tables_.pop_back();
    if (int32_t r = emit([](DocsStream &s) { return s.writeTableEnd(); })) return r;
    return out_.overwriteU16(t.rowCountOffset, t.rows);
}

}  // namespace conv
