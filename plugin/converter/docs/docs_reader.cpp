/*
 * Walks a Docs stream from top to bottom and turns it into ContentSink events. run sets up a
 * DocsStream and the sink, and readHeader places the stream at the content. documentLoop, section,
 * paragraph, table, row and cell each loop over peeked tokens and hand one item per turn to its
 * handler or to otherRecord. The sink hears of each item through take, with its offset, before the
 * item is read. The record objects kept as members are refilled for each record. A run stops at
 * the first non-zero result, whether it comes from the sink or from a record that can be neither
 * read nor skipped.
 */
#include "docs_reader.h"

#include <algorithm>
#include <new>

namespace conv {

// Every loop below takes one item per turn and either reads it, skips it or
// leaves; reads and skips always move forward, so no loop can spin.

int32_t DocsReader::run(ByteStream &stream, ContentSink &sink) {
    // A bad_alloc thrown anywhere inside the run, from the sink or from the stream, turns into
    // kNoMemory.
    try {
        stream_ = std::make_unique<DocsStream>(stream);
        sink_ = &sink;
        // Cleared on every run, so damagedAt reports only this run's failure.
        damagedAt_ = -1;
        int32_t rc = sink_->begin(*this);
        if (rc == kOk) rc = readHeader();
        // Each step runs only while every earlier one returned kOk, so the first non-zero result
        // is the one returned.
        if (rc == kOk) rc = documentLoop();
        // A record that fails to read or skip leaves the stream at its start.
        if (rc == kDamaged) damagedAt_ = stream_->tell();
        // The sink pointer is cleared on both exits, so no call reaches the sink once run has
        // returned.
        sink_ = nullptr;
        return rc;
    } catch (const std::bad_alloc &) {
        sink_ = nullptr;
        return kNoMemory;
    }
}

int32_t DocsReader::readHeader() {
    DocsHeader header;
    DocsStream &s = *stream_;
    // A header is looked for only when the stream starts at offset 0. A stream handed over
    // mid-way, or one whose first four bytes are not the magic, is read from where it stands, and
    // the sink gets a default header.
    if (s.tell() == 0) {
        uint32_t magic = 0;
        // The magic is only peeked; the position goes back to 0 so that readHeader sees the whole
        // header.
        bool hasMagic = s.readU32(magic) == kDocsOk && magic == DocsHeader::kMagic;
        if (s.seekTo(0) != kDocsOk) return kDamaged;
        if (hasMagic) {
            int32_t rc = s.readHeader(header);
            if (rc == kDocsNoMemory) return kNoMemory;
            if (rc != kDocsOk) return kDamaged;
            // A length shorter than the fixed header would point back into it.
            int64_t contentStart = header.headerLength < DocsHeader::kPlainLength ? DocsHeader::kPlainLength
                                                                                   : header.headerLength;
            // Example: a protected header of 16 fixed bytes, a 2-byte block length and a 16-byte
            // block continues at 34. A stored length of 10 continues at 16.
            if (s.seekTo(contentStart) != kDocsOk) return kDamaged;
        }
    }
    return sink_->header(header);
}

int32_t DocsReader::skip() {
    int64_t before = stream_->tell();
    // Requiring the position to grow keeps every skip a step forward. A failed skipRecord has
    // already rewound to the record's start, and run reports that offset as damagedAt.
    if (stream_->skipRecord() != kDocsOk || stream_->tell() <= before) return kDamaged;
    return kOk;
}

int32_t DocsReader::otherRecord(int type) {
    int64_t start = stream_->tell();
    // Breaks and special characters become events in any container, so they never reach the sink
    // as unexpected records.
    switch (type) {
    case kDocsPageBreak:
    case kDocsColumnBreak:
    case kDocsLineBreak: return breakRecord(type);
    case kDocsSpecialChar: return specialChar();
    default: break;
    }
    // The sink may read from the stream while it looks at the record. Seeking back to start makes
    // the skip independent of what it read.
    int32_t rc = sink_->otherRecord(uint16_t(type), start);
    if (rc != kOk) return rc;
    if (stream_->seekTo(start) != kDocsOk) return kDamaged;
    return skip();
}

int32_t DocsReader::documentLoop() {
    DocsStream &s = *stream_;
    while (true) {
        // nextToken only peeks, so offset is where the item itself starts.
        int type = s.nextToken();
        int64_t offset = s.tell();
        // A section's loop takes its own start.
        int32_t rc = type == kDocsSectionStart ? int32_t(kOk) : take(type, offset);
        if (rc != kOk) return rc;
        switch (type) {
        case kDocsSectionStart:
            // section() is entered with the stream at the section's start record, which it takes
            // and reads in its own first turn.
            rc = section();
            break;
        case kDocsPageSetup:
            // A page setup or document info record that does not read is stepped over. One that
            // can be neither read nor skipped ends the run as damaged.
            if (s.readPageSetup(pageSetup_) == kDocsOk) rc = sink_->pageSetup(pageSetup_, offset);
            else rc = skip();
            break;
        case kDocsDocInfo:
            if (s.readDocInfo(docInfo_) == kDocsOk) rc = sink_->docInfo(docInfo_, offset);
            else rc = skip();
            break;
        case kDocsListDefinition:
            // A list definition that does not read ends the run at once; no skip is tried.
            if (s.readListDefinition(listDefinition_) != kDocsOk) return kDamaged;
            rc = sink_->listDefinition(listDefinition_, offset);
            break;
        case kDocsEndOfDocument:
            s.skipRecord();  // at the end of the stream there is nothing to skip
            // The end token also comes from an empty remainder or a lone zero byte, so a stream
            // without an end record still finishes here.
            return sink_->endOfDocument();
        default:
            rc = otherRecord(type);
            break;
        }
        if (rc != kOk) return rc;
    }
}

int32_t DocsReader::section() {
    DocsStream &s = *stream_;
    while (true) {
        int type = s.nextToken();
        int64_t offset = s.tell();
        // Paragraphs and tables report their own start: paragraph() does it on entry, and table()
        // does it in its first turn.
        bool takenInside = type == kDocsParagraphStart || type == kDocsTableStart;
        int32_t rc = takenInside ? int32_t(kOk) : take(type, offset);
        if (rc != kOk) return rc;
        switch (type) {
        case kDocsSectionStart:
            // Properties go back to defaults before each section record is read, since a record
            // carries only what differs from them.
            section_ = DocsSection();
            if (s.readSection(section_) == kDocsOk) rc = sink_->sectionProps(section_, offset);
            else rc = skip();
            break;
        case kDocsParagraphStart:
            rc = paragraph();
            break;
        case kDocsTableStart:
            // A table directly in a section has depth 1, and each table nested in a cell adds one.
            rc = table(1);
            break;
        case kDocsSectionEnd:
            rc = skip();
            // The end record is consumed before the sink hears of the end.
            return rc != kOk ? rc : sink_->sectionEnd();
        default:
            // At the end of the stream nextToken yields kDocsEndOfDocument, which lands here. Its
            // skip fails, so a section still open when the bytes run out ends the run as damaged.
            // Paragraph, table, row and cell loops end the same way.
            rc = otherRecord(type);
            break;
        }
        if (rc != kOk) return rc;
    }
}

int32_t DocsReader::paragraph() {
    DocsStream &s = *stream_;
    int64_t offset = s.tell();
    // A paragraph record carries only what differs from the defaults, so the properties are reset
    // first.
    paragraph_ = DocsParagraph();
    int32_t rc = take(kDocsParagraphStart, offset);
    if (rc != kOk) return rc;
    // When the paragraph record does not read, it is stepped over, the sink gets no
    // paragraphProps, and paragraph_ keeps its defaults.
    rc = s.readParagraph(paragraph_) == kDocsOk ? sink_->paragraphProps(paragraph_, offset) : skip();
    if (rc != kOk) return rc;
    // The character format does not carry from one paragraph into the next; each paragraph starts
    // from the default format.
    format_ = DocsCharFormat();
    while (true) {
        int type = s.nextToken();
        offset = s.tell();
        if ((rc = take(type, offset)) != kOk) return rc;
        switch (type) {
        case kDocsText: {
            // One turn decodes at most kTextChunk characters within 2 * kTextChunk bytes, so a
            // long run arrives as several text events. With three-byte characters a turn stops
            // after 682 of them, because a 683rd would end at byte 2049.
            size_t chars = s.readUtf8(text_, kTextChunk, 2 * kTextChunk);
            // When no character decodes, the bytes here are neither a record nor readable text,
            // for example an invalid sequence.
            rc = chars == 0 ? int32_t(kDamaged) : sink_->text(text_, chars);
            break;
        }
        case kDocsTextColor:
        case kDocsHighlightColor:
        case kDocsFormatReset:
        case kDocsCharFormat:
            // Records 2 to 5 all go through readCharFormat, which changes format_ in place. After
            // each one the sink gets the whole state.
            rc = s.readCharFormat(format_) == kDocsOk ? sink_->charFormat(format_, offset) : skip();
            break;
        case kDocsFieldStart:
            rc = fieldStart();
            break;
        case kDocsFieldEnd:
            rc = fieldEnd();
            break;
        case kDocsPicture:
            rc = picture();
            break;
        case kDocsListReference:
            // A list reference that does not read ends the run; it is not skipped.
            if (s.readListReference(listReference_) != kDocsOk) return kDamaged;
            rc = sink_->listReference(listReference_, offset);
            break;
        case kDocsParagraphEnd:
            // As with sections, the end record is consumed before paragraphEnd.
            rc = skip();
            return rc != kOk ? rc : sink_->paragraphEnd();
        default:
            rc = otherRecord(type);
            break;
        }
        if (rc != kOk) return rc;
    }
}

int32_t DocsReader::breakRecord(int type) {
    // The break record is consumed before the event, so during the event the sink sees the stream
    // already past it.
    int32_t rc = skip();
    if (rc != kOk) return rc;
    if (type == kDocsPageBreak) return sink_->pageBreak();
    if (type == kDocsColumnBreak) return sink_->columnBreak();
    return sink_->lineBreak();
}

int32_t DocsReader::specialChar() {
    int64_t offset = stream_->tell();
    DocsSpecialChar special;
    // One that does not read is stepped over.
    if (stream_->readSpecialChar(special) != kDocsOk) return skip();
    return sink_->specialChar(special, offset);
}

namespace {

// The picture's bytes, read from the Docs stream up to their end.
class StreamPictureData : public PictureData {
public:
    StreamPictureData(DocsStream &stream, uint32_t size) : stream_(stream), left_(size) {}
    // Never reads past the picture's data, however much the sink asks for. left_ falls only by the
    // bytes actually delivered.
    size_t read(void *buffer, size_t count) override {
        size_t n = std::min<size_t>(count, left_);
        size_t got = 0;
        stream_.readBytes(buffer, n, &got);
        left_ -= uint32_t(got);
        return got;
    }

private:
    DocsStream &stream_;
    uint32_t left_;
};

}  // namespace

int32_t DocsReader::picture() {
    DocsStream &s = *stream_;
    int64_t offset = s.tell();
    picture_ = DocsPicture();
    // A picture record that does not read is stepped over with its data,
    // without a picture event.
    if (s.readPicture(picture_) != kDocsOk) return skip();
    // The end of the data is fixed before the sink reads, so the stream lands after the data
    // whether the sink read all of it, part of it or none.
    int64_t dataEnd = s.tell() + int64_t(picture_.dataSize);
    StreamPictureData data(s, picture_.dataSize);
    int32_t rc = sink_->picture(picture_, data, offset);
    if (rc != kOk) return rc;
    return s.seekTo(dataEnd) == kDocsOk ? int32_t(kOk) : int32_t(kDamaged);
}

int32_t DocsReader::fieldStart() {
    int64_t offset = stream_->tell();
    // A field start or end that does not read ends the run; no skip is tried.
    if (stream_->readFieldStart(fieldStart_) != kDocsOk) return kDamaged;
    return sink_->fieldStart(fieldStart_, offset);
}

int32_t DocsReader::fieldEnd() {
    int64_t offset = stream_->tell();
    if (stream_->readFieldEnd(fieldEnd_) != kDocsOk) return kDamaged;
    return sink_->fieldEnd(fieldEnd_, offset);
}

int32_t DocsReader::table(int depth) {
    // The depth is checked before anything is read. A chain of nested tables therefore ends at
    // depth 65, with the stream at the start of the 65th table.
    if (depth > kMaxTableDepth) return kDamaged;
    DocsStream &s = *stream_;
    while (true) {
        int type = s.nextToken();
        int64_t offset = s.tell();
        // table() is entered at its start record, which it takes and reads in its first turn. Rows
        // take their own start.
        int32_t rc = type == kDocsRowStart ? int32_t(kOk) : take(type, offset);
        if (rc != kOk) return rc;
        switch (type) {
        case kDocsTableStart:
            if (s.readTable(table_) != kDocsOk) return kDamaged;
            rc = sink_->tableStart(table_, offset);
            break;
        case kDocsRowStart:
            rc = row(depth);
            break;
        case kDocsFieldStart:
            rc = fieldStart();
            break;
        case kDocsFieldEnd:
            rc = fieldEnd();
            break;
        case kDocsTableEnd:
            // Here the sink hears of the end before the record is skipped, so during tableEnd the
            // stream still stands at the end record.
            rc = sink_->tableEnd();
            if (rc == kOk) rc = skip();
            return rc;
        default:
            rc = otherRecord(type);
            break;
        }
        if (rc != kOk) return rc;
    }
}

int32_t DocsReader::row(int depth) {
    DocsStream &s = *stream_;
    int64_t offset = s.tell();
    int32_t rc = take(kDocsRowStart, offset);
    if (rc != kOk) return rc;
    if (s.readRow(row_) != kDocsOk) return kDamaged;
    DocsRowEnd end;
    // The row's end summary starts with the row record's left offset; cell() adds one width for
    // each cell it reads.
    end.leftOffset = row_.leftOffset;
    rc = sink_->rowStart(row_, offset);
    while (rc == kOk) {
        int type = s.nextToken();
        // A following row or the table's end closes this row without being consumed, which leaves
        // it for table()'s loop.
        if (type == kDocsRowStart || type == kDocsTableEnd) break;
        if (type != kDocsCellStart && (rc = take(type, s.tell())) != kOk) break;
        switch (type) {
        case kDocsCellStart:
            rc = cell(depth, end);
            break;
        case kDocsFieldStart:
            rc = fieldStart();
            break;
        case kDocsFieldEnd:
            rc = fieldEnd();
            break;
        default:
            rc = otherRecord(type);
            break;
        }
    }
    return rc != kOk ? rc : sink_->rowEnd(end);
}

int32_t DocsReader::cell(int depth, DocsRowEnd &row) {
    DocsStream &s = *stream_;
    int64_t offset = s.tell();
    int32_t rc = take(kDocsCellStart, offset);
    if (rc != kOk) return rc;
    if (s.readCell(cell_) != kDocsOk) return kDamaged;
    // Widths are appended in the order the cells appear, so cellWidths[i] belongs to the (i+1)th
    // cell of the row.
    row.cellWidths.push_back(cell_.width);
    rc = sink_->cellStart(cell_, offset);
    while (rc == kOk) {
        int type = s.nextToken();
        // The next row, the next cell or the table's end closes this cell unconsumed, for row() or
        // table() to take.
        if (type == kDocsRowStart || type == kDocsCellStart || type == kDocsTableEnd) break;
        bool takenInside = type == kDocsParagraphStart || type == kDocsTableStart;
        if (!takenInside && (rc = take(type, s.tell())) != kOk) break;
        switch (type) {
        case kDocsParagraphStart:
            rc = paragraph();
            break;
        case kDocsTableStart:
            // A table inside a cell goes one level deeper than the table that holds the cell.
            rc = table(depth + 1);
            break;
        case kDocsFieldStart:
            rc = fieldStart();
            break;
        case kDocsFieldEnd:
            rc = fieldEnd();
            break;
        default:
            rc = otherRecord(type);
            break;
        }
    }
    return rc != kOk ? rc : sink_->cellEnd();
}

}  // namespace conv
