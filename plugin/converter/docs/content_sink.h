// ContentSink: the consumer of a document's content as events, in document
// order. DocsReader calls it for a Docs stream and the Word reader for a Word
// document; DocsWriter, the Word writer and docsconv's text and dump are
// sinks. A sink implements the operations it needs (each does nothing by
// default). Every operation returns 0 to go on; any other value stops the
// producer and becomes its result. Operations that take a record also get the
// file offset at which that record began (-1 when it comes from no Docs file).
#pragma once

#include "docs_model.h"

#include <cstddef>
#include <cstdint>

namespace conv {

class DocsReader;

// The bytes that follow a picture record.
class PictureData {
public:
    // Copies up to count of the next bytes into buffer and returns how many
    // came: fewer only at the end of the data or when it cannot be read.
    virtual size_t read(void *buffer, size_t count) = 0;

protected:
    ~PictureData() = default;
};

class ContentSink {
public:
    ContentSink(const ContentSink &) = delete;
    ContentSink &operator=(const ContentSink &) = delete;

    // Before the first record; the reader's stream is available from here on.
    virtual int32_t begin(DocsReader &reader);
    // Before DocsReader takes an item from the stream: its type (0 for text)
    // and the offset at which it begins. The item's own event follows; an
    // item that brings none was stepped over as unreadable. For sinks that
    // list a file as it lies (the Word reader gives no items).
    virtual int32_t itemStart(uint16_t type, int64_t offset);
    virtual int32_t header(const DocsHeader &header);
    virtual int32_t docInfo(const DocsDocInfo &info, int64_t offset);
    virtual int32_t pageSetup(const DocsPageSetup &setup, int64_t offset);
    virtual int32_t endOfDocument();
    virtual int32_t sectionProps(const DocsSection &section, int64_t offset);
    virtual int32_t sectionEnd();
    virtual int32_t paragraphProps(const DocsParagraph &paragraph, int64_t offset);
    virtual int32_t paragraphEnd();
    // Up to 1024 UTF-16 units at a time.
    virtual int32_t text(const char16_t *chars, size_t count);
    // The whole character format after a record 2, 3, 4 or 5.
    virtual int32_t charFormat(const DocsCharFormat &format, int64_t offset);
    // A special character (record 7) within a paragraph.
    virtual int32_t specialChar(const DocsSpecialChar &special, int64_t offset);
    // The picture's dataSize bytes are in data, to be taken or left; after
    // the event the producer goes on behind them.
    virtual int32_t picture(const DocsPicture &picture, PictureData &data, int64_t offset);
    virtual int32_t tableStart(const DocsTable &table, int64_t offset);
    virtual int32_t rowStart(const DocsRow &row, int64_t offset);
    // What the row's records say that a writer learns only at its end.
    virtual int32_t rowEnd(const DocsRowEnd &end);
    virtual int32_t cellStart(const DocsCell &cell, int64_t offset);
    virtual int32_t cellEnd();
    virtual int32_t tableEnd();
    virtual int32_t listDefinition(const DocsListDefinition &list, int64_t offset);
    virtual int32_t listReference(const DocsListReference &reference, int64_t offset);
    virtual int32_t fieldStart(const DocsFieldStart &field, int64_t offset);
    virtual int32_t fieldEnd(const DocsFieldEnd &field, int64_t offset);
    virtual int32_t pageBreak();
    virtual int32_t lineBreak();
    virtual int32_t columnBreak();
    // A record (type, or 0 for text) that is not expected where it stands.
    // The stream is at its start; the sink may read it, and the reader then
    // skips it from its start. At the end of the file inside a section,
    // paragraph or table this comes with type 27 and nothing left to read.
    virtual int32_t otherRecord(uint16_t type, int64_t offset);

    virtual ~ContentSink() = default;

protected:
    ContentSink() = default;
};

}  // namespace conv
