// Pictures of a Word document as Docs picture records: inline pictures (a
// PICF with OfficeArt records and the BLIP in "Data") and floating pictures
// (shapes of the drawing data whose BLIPs lie in "WordDocument"). JPEG and
// PNG images travel as they are, device-independent bitmaps as Windows
// bitmap files, anything else as a Word picture (inline ones copied, a
// floating shape's metafile wrapped as an inline picture would be). Picture
// bytes are read in slices while a sink takes them, never held whole.
#pragma once

#include "content_sink.h"
#include "docs_model.h"
#include "word_format.h"
#include "word_tables.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace conv {

// OfficeArt BLIP types (record type - 0xF018).
enum BlipType : int { kBlipEmf = 2, kBlipWmf = 3, kBlipPict = 4, kBlipJpeg = 5, kBlipPng = 6, kBlipDib = 7 };

// Where an image lies and what it is.
struct BlipLocation {
    int type = 0;
    uint64_t imageOffset = 0;  // first byte of the bare image
    uint64_t imageSize = 0;
};
// Reads the BLIP record at offset; none when it is not a BLIP record or
// runs past the stream.
std::optional<BlipLocation> readBlip(WordSource &stream, uint64_t offset);

// Pixel size of an image from its own header; false when it cannot be read.
bool jpegPixelSize(WordSource &stream, uint64_t offset, uint64_t size, uint16_t &width, uint16_t &height);
bool pngPixelSize(WordSource &stream, uint64_t offset, uint64_t size, uint16_t &width, uint16_t &height);

// A picture found in the document: its record, and its bytes as pieces made
// here and ranges of a stream, read only when a sink takes them.
class WordPicture : public PictureData {
public:
    DocsPicture record;

    void addBytes(const void *bytes, size_t count);
    void addRange(WordSource &from, uint64_t offset, uint64_t count);
    size_t read(void *buffer, size_t count) override;
    // A range could not be read.
    bool failed() const { return failed_; }

private:
    struct Part {
        WordSource *from = nullptr;  // none: the bytes are in bytes
        uint64_t offset = 0;
        uint64_t count = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<Part> parts_;
    size_t next_ = 0;
    uint64_t taken_ = 0;  // of parts_[next_]
    bool failed_ = false;
};

// The inline picture at location in "Data" (none for a picture without
// OfficeArt data or with records it cannot follow). kWordOk, or
// kWordShortRead / kWordBadFormat.
int findInlinePicture(WordSource *data, uint32_t location, std::optional<WordPicture> &found);

// A Word picture (format 4) holding one BLIP record, made of blipHead and
// count bytes of from at offset: a PICF with the goal size (twips), a
// picture frame shape naming BLIP 1, and the store entry with the BLIP.
int wordPictureOfBlip(uint32_t shapeId, int blipType, uint16_t goalWidth, uint16_t goalHeight,
                      const std::vector<uint8_t> &blipHead, WordSource &from, uint64_t offset, uint64_t count,
                      std::optional<WordPicture> &found);

// The picture Word keeps of an embedded object (its metafile stream) as a
// Word picture; none when the stream is too short to hold one.
int findObjectPicture(WordSource &metafile, uint32_t objectId, std::optional<WordPicture> &found);

// The drawing data, parsed at the first floating picture of a document.
class WordFloatingPictures {
public:
    WordFloatingPictures(WordSource &table, WordFib::FcLcb drawingData, WordSource &document)
        : table_(table), drawingData_(drawingData), document_(document) {}

    // The picture of the shape anchored here (none when the shape is not
    // found, and for no shape when the drawing data does not parse; a
    // picture of no known kind when its BLIP is not found).
    int find(const WordShapeAnchor &anchor, std::optional<WordPicture> &found);
    // The shape and, when it is a group, every shape inside it.
    std::vector<uint32_t> shapesOf(uint32_t shapeId);

private:
    struct StoreEntry {
        uint8_t type = 0;
        uint32_t delayOffset = 0;
    };
    void parseOnce();
    int parse();
    int parseGroup(uint64_t pos, uint64_t end);
    // Adds the ids of the shapes it reads to shapes (when given).
    int parseDrawing(uint64_t pos, uint64_t end, int depth, std::vector<uint32_t> *shapes);
    // The shape's id (0 when it has none).
    uint32_t parseShape(uint64_t pos, uint64_t end);
    int wrapBlip(uint64_t blipAt, const BlipLocation &blip, const WordShapeAnchor &anchor,
                 std::optional<WordPicture> &found);

    WordSource &table_;
    WordFib::FcLcb drawingData_;
    WordSource &document_;
    bool parsed_ = false;
    int parseResult_ = kWordOk;
    std::vector<StoreEntry> store_;
    std::vector<std::pair<uint32_t, uint32_t>> blipOfShape_;  // shape id, 1-based store index
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> membersOfGroup_;  // group shape id, members
};

}  // namespace conv
