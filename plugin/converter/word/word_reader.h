// The Word reader: turns the main text of a Word 97 document into content
// events for a ContentSink, walking the text character by character in
// document order (sections, paragraphs with their style chain,
// runs, tables with nested tables, lists, fields, hyperlinks, bookmarks,
// breaks, special characters and pictures). The text of a text box
// anchored in the main text follows its anchor's paragraph as paragraphs;
// headers, footers, notes and comments are not converted. Only the text must be
// readable: any other table that is damaged is left out as if absent.
#pragma once

#include "content_sink.h"
#include "docs_stream.h"
#include "word_format.h"

#include <cstdint>
#include <string>

namespace conv {

// The pictures Word keeps of embedded objects, by the object's id.
class EmbeddedObjects {
public:
    virtual ~EmbeddedObjects() = default;
    // The object's metafile stream (an 8-byte header, then the metafile);
    // none when the object has none.
    virtual WordSource *metafile(uint32_t objectId) = 0;
};

// The streams of a Word document; any may be missing (null).
struct WordStreams {
    WordSource *wordDocument = nullptr;
    WordSource *table0 = nullptr;
    WordSource *table1 = nullptr;
    WordSource *data = nullptr;
    EmbeddedObjects *objects = nullptr;
};

// The ids a conversion hands out: fields, hyperlinks and bookmarks from 1,
// table serials from 1 (8 bits, wrapping). Each conversion has its own, so
// what it writes depends only on its input.
class DocsIdSource {
public:
    uint32_t nextFieldId() { return nextFieldId_++; }
    uint8_t nextTableSerial() { return nextTableSerial_++; }

private:
    uint32_t nextFieldId_ = 1;
    uint8_t nextTableSerial_ = 1;
};

// Emits the document's events into sink; returns a failure code (kWordOk on
// success), and fills failure (when given) with its reason. What the sink
// took before a failure stays with it.
int parseWordStreams(const WordStreams &streams, ContentSink &sink, DocsIdSource &ids,
                     ConversionFailure *failure = nullptr);

// Converts the document into a Docs stream written on out, with ids of its
// own; returns a failure code. What was written before a failure stays in out.
int convertWordStreams(const WordStreams &streams, DocsStream &out, ConversionFailure *failure = nullptr);

// The address of a HYPERLINK field from its code: the first argument, with
// "#" and the location appended when the code has a location switch (\l).
std::u16string hyperlinkTarget(const std::u16string &code);

}  // namespace conv
