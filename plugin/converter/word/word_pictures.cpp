/*
 * Turns pictures found in a Word document into WordPicture objects: a DocsPicture record plus an
 * ordered list of parts, either owned bytes or ranges of a WordSource, that read() streams out
 * without loading large images up front. Inline pictures start from a PICF at a data-stream
 * location and are followed through OfficeArt records to their BLIP. Floating pictures depend on
 * the table stream's drawing data, parsed lazily once into a BLIP store and a shape-to-BLIP map,
 * then resolved through a shape anchor. JPEG and PNG become image records, DIBs become Windows
 * bitmap files, and other BLIPs and object metafiles are wrapped in a synthesized Word picture by
 * wordPictureOfBlip.
 */
#include "word_pictures.h"

#include "byte_order.h"

#include <algorithm>
#include <cstdlib>

namespace conv {

namespace {

constexpr uint16_t kShapeContainer = 0xF004;
constexpr uint16_t kStoreEntry = 0xF007;
constexpr uint16_t kGroupContainer = 0xF000;
constexpr uint16_t kBlipStore = 0xF001;
constexpr uint16_t kDrawingContainer = 0xF002;
constexpr uint16_t kShapeGroup = 0xF003;
constexpr uint16_t kShapeRecord = 0xF00A;
constexpr uint16_t kProperties = 0xF00B;
constexpr uint16_t kBlipFirst = 0xF018;
constexpr uint16_t kBlipLast = 0xF117;
constexpr size_t kCopySlice = 256;
constexpr size_t kStoreEntrySize = 36;  // the fixed part of a BLIP store entry
// Limit for parseDrawing recursion; groups nested deeper are skipped silently rather than failing
// the parse.
constexpr int kMaxNesting = 16;

// The 8-byte OfficeArt record header: the low 4 bits of versionInstance are the version (0xF marks
// a container), the upper 12 the instance, e.g. 0x04B2 gives instance 0x4B.
struct RecordHeader {
    uint16_t versionInstance = 0;
    uint16_t type = 0;
    uint32_t length = 0;
    uint16_t instance() const { return versionInstance >> 4; }
    bool isContainer() const { return (versionInstance & 0x0F) == 0x0F; }
};

// False when the header would cross end or cannot be read; the record walkers below use that as
// their loop end.
bool readHeader(WordSource &s, uint64_t pos, uint64_t end, RecordHeader &h) {
    uint8_t b[8];
    if (pos + 8 > end || !s.readAt(pos, b, 8)) return false;
    h.versionInstance = qv::loadLE16(b);
    h.type = qv::loadLE16(b + 2);
    h.length = qv::loadLE32(b + 4);
    return true;
}

// Negative values become 0 and large ones 65535, e.g. 70000 gives 65535.
uint16_t clampU16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 0xFFFF)); }

// The eight bytes in front of a picture's image: where the image starts
// within the data that follows, and its length.
void addPrefix(WordPicture &picture, uint32_t imageOffset, uint32_t length) {
    // Big-endian, unlike the little-endian file data; imageOffset counts from the first byte after
    // this prefix.
    uint8_t prefix[8];
    qv::storeBE32(prefix, imageOffset);
    qv::storeBE32(prefix + 4, length);
    picture.addBytes(prefix, sizeof prefix);
}

// A JPEG or PNG as a picture record: pixel size from the image.
DocsPicture imagePicture(WordSource &s, const BlipLocation &blip, uint16_t displayWidth, uint16_t displayHeight) {
    // dataSize is left for the caller; when the image header cannot be parsed the pixel sizes are
    // left unchanged, since the size readers' results are not checked.
    DocsPicture p;
    p.depth = 16;
    p.version = 1;
    p.format = blip.type == kBlipJpeg ? DocsPicture::kJpeg : DocsPicture::kPng;
    p.displayWidth = displayWidth;
    p.displayHeight = displayHeight;
    if (blip.type == kBlipJpeg) jpegPixelSize(s, blip.imageOffset, blip.imageSize, p.pixelWidth, p.pixelHeight);
    else pngPixelSize(s, blip.imageOffset, blip.imageSize, p.pixelWidth, p.pixelHeight);
    return p;
}

// A device-independent bitmap as a Windows bitmap file record: a 14-byte
// file header, the bitmap as stored, two zero bytes.
int findBitmap(WordSource &s, const BlipLocation &blip, uint16_t displayWidth, uint16_t displayHeight,
               std::optional<WordPicture> &found) {
    // Zero-filled so a header shorter than 40 bytes reads its missing fields, such as coloursUsed,
    // as zero; at least 16 bytes are required.
    uint8_t info[40] = {};
    if (blip.imageSize < 16 || !s.readAt(blip.imageOffset, info, size_t(std::min<uint64_t>(40, blip.imageSize))))
        return kWordShortRead;
    uint32_t headerSize = qv::loadLE32(info);
    int32_t width = int32_t(qv::loadLE32(info + 4));
    int32_t height = int32_t(qv::loadLE32(info + 8));
    uint16_t bitsPerPixel = qv::loadLE16(info + 14);
    uint32_t compression = qv::loadLE32(info + 16);
    uint32_t coloursUsed = qv::loadLE32(info + 32);

    // Colour table size: for up to 8 bits per pixel, coloursUsed entries when it is nonzero and
    // below 2^bits, else the full 2^bits, 4 bytes each; e.g. 8 bits with coloursUsed 0 gives 1024
    // bytes, and with a 40-byte header bitsOffset = 14 + 40 + 1024 = 1078.
    uint64_t palette = 0;
    if (bitsPerPixel <= 8) {
        uint64_t full = uint64_t(1) << bitsPerPixel;
        palette = 4 * (coloursUsed != 0 && coloursUsed < full ? coloursUsed : full);
    } else {
        palette = 4 * uint64_t(std::min<uint32_t>(coloursUsed, 256));
        if (compression == 3 && headerSize == 40) palette += 12;  // the three colour masks
    }
    // The 14-byte file header plus the two trailing zero bytes appended below; a 1000-byte DIB
    // gives a 1016-byte file and a dataSize of 1024.
    uint64_t fileSize = blip.imageSize + 16;
    if (fileSize > 0xFFFFFFFFull) return kWordBadFormat;
    uint32_t bitsOffset = uint32_t(std::min<uint64_t>(14 + uint64_t(headerSize) + palette, 0xFFFFFFFFull));

    // The picture is built in place, so on the overflow check below it is reset and the caller
    // never sees a half-built one.
    WordPicture &picture = found.emplace();
    DocsPicture &p = picture.record;
    p.depth = bitsPerPixel < 16 ? 8 : 16;
    p.version = 1;
    p.format = DocsPicture::kWindowsBitmap;
    p.pixelWidth = clampU16(std::llabs(int64_t(width)));
    p.pixelHeight = clampU16(std::llabs(int64_t(height)));
    p.displayWidth = displayWidth;
    p.displayHeight = displayHeight;
    p.dataSize = uint32_t(8 + fileSize);
    if (fileSize + 8 > 0xFFFFFFFFull) {
        found.reset();
        return kWordBadFormat;
    }
    addPrefix(picture, 0, uint32_t(fileSize));

    // The file header's two reserved fields stay zero; bitsOffset tells readers where the pixel
    // rows begin after header and colour table.
    uint8_t fileHeader[14] = {'B', 'M'};
    qv::storeLE32(fileHeader + 2, uint32_t(fileSize));
    qv::storeLE32(fileHeader + 6, 0);
    qv::storeLE32(fileHeader + 10, bitsOffset);
    picture.addBytes(fileHeader, sizeof fileHeader);
    picture.addRange(s, blip.imageOffset, blip.imageSize);
    const uint8_t tail[2] = {0, 0};
    picture.addBytes(tail, sizeof tail);
    return kWordOk;
}

}  // namespace

// Builds a whole Word picture: a 68-byte PICF, a shape container naming the BLIP, a BLIP store
// entry, then the BLIP as blipHead followed by count bytes of from at offset. With an empty
// blipHead and count 1000, lcb = 68 + 38 + 8 + 36 + 1000 = 1150 and dataSize 1158.
int wordPictureOfBlip(uint32_t shapeId, int blipType, uint16_t goalWidth, uint16_t goalHeight,
                      const std::vector<uint8_t> &blipHead, WordSource &from, uint64_t offset, uint64_t count,
                      std::optional<WordPicture> &found) {
    // The shape container is its 8-byte header, a 16-byte shape record and a 14-byte property
    // table holding one 6-byte property.
    constexpr uint32_t kPicfSize = 68, kShapeSize = 8 + 16 + 14;
    uint64_t blipSize = blipHead.size() + count;
    uint64_t lcb = kPicfSize + kShapeSize + 8 + kStoreEntrySize + blipSize;
    // dataSize adds the 8-byte prefix to lcb and must still fit 32 bits.
    if (lcb + 8 > 0xFFFFFFFFull) return kWordBadFormat;

    std::vector<uint8_t> head(kPicfSize + kShapeSize + 8 + kStoreEntrySize, 0);
    uint8_t *picf = head.data();
    qv::storeLE32(picf, uint32_t(lcb));
    qv::storeLE16(picf + 4, uint16_t(kPicfSize));
    qv::storeLE16(picf + 6, 100);  // mapping mode: OfficeArt data follows
    qv::storeLE16(picf + 28, goalWidth);
    qv::storeLE16(picf + 30, goalHeight);
    // Scales are per mille, as findInlinePicture divides by 1000, so 1000 means the goal size
    // unchanged.
    qv::storeLE16(picf + 32, 1000);
    qv::storeLE16(picf + 34, 1000);

    uint8_t *shape = picf + kPicfSize;
    auto header = [](uint8_t *at, uint16_t versionInstance, uint16_t type, uint32_t length) {
        qv::storeLE16(at, versionInstance);
        qv::storeLE16(at + 2, type);
        qv::storeLE32(at + 4, length);
    };
    // Container version 0xF; the length excludes the container's own 8-byte header.
    header(shape, 0x000F, kShapeContainer, kShapeSize - 8);
    header(shape + 8, 0x04B2, kShapeRecord, 8);  // a picture frame
    qv::storeLE32(shape + 16, shapeId);
    qv::storeLE32(shape + 20, 0x00000A00);
    header(shape + 24, 0x0013, kProperties, 6);
    // parseShape matches this by its low 14 bits, 0x0104; the value 1 is a one-based store index
    // pointing at the entry written next.
    qv::storeLE16(shape + 32, 0x4104);  // the BLIP, by its place in the store
    qv::storeLE32(shape + 34, 1);

    uint8_t *entry = shape + kShapeSize;
    // Version 2, instance the BLIP type; the length covers the 36 fixed bytes and the BLIP, and
    // the delay offset at fixed byte 28 stays zero because the BLIP follows inline.
    header(entry, uint16_t(0x0002 | (blipType << 4)), kStoreEntry, uint32_t(kStoreEntrySize + blipSize));
    entry[8] = entry[9] = uint8_t(blipType);
    qv::storeLE16(entry + 8 + 18, 0x00FF);
    qv::storeLE32(entry + 8 + 20, uint32_t(blipSize));
    qv::storeLE32(entry + 8 + 24, 1);
    // Only blipHead is copied; the remaining BLIP bytes are streamed from the source by addRange.
    head.insert(head.end(), blipHead.begin(), blipHead.end());

    WordPicture &picture = found.emplace();
    DocsPicture &p = picture.record;
    p.depth = 16;
    p.version = 1;
    p.dataSize = uint32_t(lcb + 8);
    // Placeholder sizes of 1; the goal size lives in the PICF written above.
    p.pixelWidth = p.pixelHeight = p.displayWidth = p.displayHeight = 1;
    p.format = DocsPicture::kWordPicture;
    addPrefix(picture, 0, uint32_t(lcb));
    picture.addBytes(head.data(), head.size());
    picture.addRange(from, offset, count);
    return kWordOk;
}

namespace {

// Bytes as a zlib stream of stored (uncompressed) blocks: readers of
// metafile BLIPs expect them deflated.
std::vector<uint8_t> zlibStored(const std::vector<uint8_t> &bytes) {
    // Header bytes 0x78 0x01 select deflate; each stored block holds up to 65535 bytes with LEN
    // and its complement NLEN little-endian. The do-while still writes one final empty block for
    // empty input. E.g. 70000 bytes give blocks of 65535 and 4465, only the second flagged last.
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    do {
        size_t n = std::min<size_t>(bytes.size() - at, 0xFFFF);
        out.push_back(at + n == bytes.size() ? 1 : 0);  // the last block
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(~n));
        out.push_back(uint8_t(~n >> 8));
        out.insert(out.end(), bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + n));
        at += n;
    } while (at < bytes.size());
    // Adler-32 over the uncompressed bytes, stored big-endian as zlib's trailer.
    uint32_t a = 1, b = 0;  // Adler-32
    for (uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    uint8_t sum[4];
    qv::storeBE32(sum, (b << 16) | a);
    out.insert(out.end(), sum, sum + 4);
    return out;
}

// Object metafiles above 16 MiB, or with nothing after the header, yield no picture and no
// failure.
constexpr uint64_t kMaxObjectMetafile = 16 << 20;

}  // namespace

// Builds a complete WMF BLIP in memory and passes it as blipHead with a count of 0, so the
// metafile stream is not read again when the picture is streamed.
int findObjectPicture(WordSource &metafile, uint32_t objectId, std::optional<WordPicture> &found) {
    // An 8-byte header (mapping mode, width and height in 0.01 mm, a handle),
    // then a Windows metafile.
    uint8_t picture[8];
    if (metafile.size() <= sizeof picture || metafile.size() > kMaxObjectMetafile ||
        !metafile.readAt(0, picture, sizeof picture))
        return kWordOk;
    int64_t width = qv::loadLE16(picture + 2), height = qv::loadLE16(picture + 4);
    std::vector<uint8_t> wmf;
    if (!metafile.readRange(sizeof picture, metafile.size() - sizeof picture, wmf)) return kWordShortRead;
    std::vector<uint8_t> packed = zlibStored(wmf);

    // A WMF BLIP record: header, id, metafile header (sizes, bounds, size in
    // EMUs, deflated), then the metafile.
    std::vector<uint8_t> blip(8 + 16 + 34, 0);
    // Instance 0x216 is even, so readBlip would skip one 16-byte id and the 34-byte metafile
    // header.
    qv::storeLE16(&blip[0], 0x2160);
    qv::storeLE16(&blip[2], uint16_t(kBlipFirst + kBlipWmf));
    qv::storeLE32(&blip[4], uint32_t(16 + 34 + packed.size()));
    // The 16-byte id at bytes 8 to 23 holds objectId, the metafile size and zeros.
    qv::storeLE32(&blip[8], objectId);  // an id of its own for each object
    qv::storeLE32(&blip[12], uint32_t(wmf.size()));
    uint8_t *meta = &blip[24];
    qv::storeLE32(meta, uint32_t(wmf.size()));
    qv::storeLE32(meta + 12, uint32_t(width));
    qv::storeLE32(meta + 16, uint32_t(height));
    // 360 EMUs per 0.01 mm, so a width of 2540 (one inch) becomes 914400.
    qv::storeLE32(meta + 20, uint32_t(width * 360));
    qv::storeLE32(meta + 24, uint32_t(height * 360));
    qv::storeLE32(meta + 28, uint32_t(packed.size()));
    meta[32] = 0x00;  // deflated
    meta[33] = 0xFE;  // no filter
    blip.insert(blip.end(), packed.begin(), packed.end());
    // 0.01 mm to twips: 2540 becomes 1440.
    return wordPictureOfBlip(objectId, kBlipWmf, clampU16(width * 1440 / 2540), clampU16(height * 1440 / 2540), blip,
                             metafile, 0, 0, found);
}

// The type is stored relative to 0xF018; the image must lie wholly within the stream. E.g. a
// bitmap BLIP with an even instance skips 17 bytes, so its image starts at offset + 25.
std::optional<BlipLocation> readBlip(WordSource &stream, uint64_t offset) {
    RecordHeader h;
    if (!readHeader(stream, offset, stream.size(), h)) return std::nullopt;
    if (h.type < kBlipFirst || h.type > kBlipLast) return std::nullopt;
    BlipLocation b;
    b.type = h.type - kBlipFirst;
    // One 16-byte id, a second one when the instance is odd; bitmaps (JPEG,
    // PNG, DIB, TIFF) then have a tag byte, metafiles a 34-byte header.
    uint64_t skip = (h.instance() & 1) ? 32 : 16;
    skip += (b.type == kBlipEmf || b.type == kBlipWmf || b.type == kBlipPict) ? 34 : 1;
    if (h.length < skip) return std::nullopt;
    b.imageOffset = offset + 8 + skip;
    b.imageSize = h.length - skip;
    if (b.imageOffset > stream.size() || b.imageSize > stream.size() - b.imageOffset) return std::nullopt;
    return b;
}

// Walks markers after the 2-byte start marker until a start-of-frame, whose segment has height and
// width big-endian at bytes 5 and 7; 0xC4, 0xC8 and 0xCC share that range but are not frames. A
// byte other than 0xFF where a marker is due, or 10000 steps, ends with false.
bool jpegPixelSize(WordSource &s, uint64_t offset, uint64_t size, uint16_t &width, uint16_t &height) {
    uint64_t pos = 2, end = size;
    uint8_t b[9];
    for (int guard = 0; guard < 10000 && pos + 4 <= end; ++guard) {
        if (!s.readAt(offset + pos, b, 4) || b[0] != 0xFF) return false;
        uint8_t marker = b[1];
        // Advancing one byte makes the next 0xFF the start of the marker.
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            if (pos + 9 > end || !s.readAt(offset + pos, b, 9)) return false;
            height = qv::loadBE16(b + 5);
            width = qv::loadBE16(b + 7);
            return true;
        }
        // These markers carry no length field, so only their two bytes are skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        pos += 2 + qv::loadBE16(b + 2);
    }
    return false;
}

bool pngPixelSize(WordSource &s, uint64_t offset, uint64_t size, uint16_t &width, uint16_t &height) {
    uint8_t b[24];
    // Past the 8-byte signature, a 4-byte length and the chunk name "IHDR", width and height sit
    // big-endian at 16 and 20.
    if (size < 24 || !s.readAt(offset, b, 24) || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return false;
    width = clampU16(qv::loadBE32(b + 16));
    height = clampU16(qv::loadBE32(b + 20));
    return true;
}

// With no data stream, or a mapping mode below 90, succeeds without a picture.
int findInlinePicture(WordSource *data, uint32_t location, std::optional<WordPicture> &found) {
    if (!data) return kWordOk;
    uint8_t picf[68];
    if (!data->readAt(location, picf, sizeof picf)) return kWordShortRead;
    uint32_t lcb = qv::loadLE32(picf);
    uint16_t headerSize = qv::loadLE16(picf + 4);
    uint16_t mappingMode = qv::loadLE16(picf + 6);
    int16_t goalWidth = int16_t(qv::loadLE16(picf + 28));
    int16_t goalHeight = int16_t(qv::loadLE16(picf + 30));
    uint16_t scaleX = qv::loadLE16(picf + 32);
    uint16_t scaleY = qv::loadLE16(picf + 34);

    // An older metafile or bitmap picture carries no OfficeArt data.
    if (mappingMode < 90) return kWordOk;
    uint64_t end = uint64_t(location) + lcb;
    // lcb must cover the header, and the picture must end inside the data stream.
    if (lcb < headerSize || end > data->size()) return kWordShortRead;
    uint64_t pos = uint64_t(location) + headerSize;
    if (mappingMode == 0x66) {  // a named picture: the name comes first
        uint8_t nameLength = 0;
        if (!data->readAt(pos, &nameLength, 1)) return kWordShortRead;
        pos += 1 + nameLength;
    }

    std::optional<BlipLocation> blip;
    bool followed = true;
    // Shape containers are skipped until the BLIP store entry; any other record type leaves no
    // picture. A truncated header ends the walk with no BLIP, and the picture is then wrapped as a
    // Word picture.
    while (pos < end) {
        RecordHeader h;
        if (!readHeader(*data, pos, end, h)) break;
        if (h.type == kShapeContainer) {
            pos += 8 + uint64_t(h.length);
        } else if (h.type == kStoreEntry) {
            uint8_t nameLength = 0;
            // The name length is byte 33 of the entry's fixed part; the BLIP follows those 36
            // bytes and the name.
            if (!data->readAt(pos + 8 + 33, &nameLength, 1)) return kWordShortRead;
            blip = readBlip(*data, pos + 8 + kStoreEntrySize + nameLength);
            break;
        } else {
            followed = false;
            break;
        }
    }
    if (!followed) return kWordOk;

    // Goal size scaled per mille: a goal of 1440 with scale 500 gives 720; negative goals become
    // 0.
    uint16_t displayWidth = clampU16(int64_t(goalWidth) * scaleX / 1000);
    uint16_t displayHeight = clampU16(int64_t(goalHeight) * scaleY / 1000);
    // The whole PICF range is copied and the prefix points at the image inside it, relative to
    // location.
    if (blip && blip->imageOffset + blip->imageSize <= end &&
        (blip->type == kBlipJpeg || blip->type == kBlipPng)) {
        WordPicture &picture = found.emplace();
        picture.record = imagePicture(*data, *blip, displayWidth, displayHeight);
        picture.record.dataSize = 8 + lcb;
        addPrefix(picture, uint32_t(blip->imageOffset - location), uint32_t(blip->imageSize));
        picture.addRange(*data, location, lcb);
        return kWordOk;
    }
    if (blip && blip->type == kBlipDib) return findBitmap(*data, *blip, displayWidth, displayHeight, found);

    // Any other picture travels as the Word picture itself.
    WordPicture &picture = found.emplace();
    DocsPicture &p = picture.record;
    p.depth = 16;
    p.version = 1;
    p.dataSize = lcb + 8;
    p.pixelWidth = p.pixelHeight = p.displayWidth = p.displayHeight = 1;
    p.format = DocsPicture::kWordPicture;
    addPrefix(picture, 0, lcb);
    picture.addRange(*data, location, lcb);
    return kWordOk;
}

// Store entries are pushed in file order even when too short to read, so store_[i] stays the entry
// with one-based index i + 1 that shapes refer to. A record overrunning the group is a format
// failure; one overrunning the store only ends the store scan.
int WordFloatingPictures::parseGroup(uint64_t pos, uint64_t end) {
    RecordHeader h;
    while (readHeader(table_, pos, end, h)) {
        uint64_t next = pos + 8 + uint64_t(h.length);
        if (next > end) return kWordBadFormat;
        if (h.type == kBlipStore) {
            uint64_t at = pos + 8;
            RecordHeader e;
            while (readHeader(table_, at, next, e)) {
                uint64_t after = at + 8 + uint64_t(e.length);
                if (after > next) break;
                if (e.type == kStoreEntry) {
                    uint8_t fixed[kStoreEntrySize];
                    StoreEntry entry;
                    if (e.length >= kStoreEntrySize && table_.readAt(at + 8, fixed, sizeof fixed)) {
                        entry.type = fixed[0];
                        entry.delayOffset = qv::loadLE32(fixed + 28);
                    }
                    store_.push_back(entry);
                }
                at = after;
            }
        }
        pos = next;
    }
    return kWordOk;
}

// Each property is a 2-byte id and a 4-byte value; the last BLIP property without the 0x8000 flag
// wins. The mapping is recorded only for a shape record and a nonzero index; a missing shape
// record returns 0.
uint32_t WordFloatingPictures::parseShape(uint64_t pos, uint64_t end) {
    RecordHeader h;
    uint32_t shapeId = 0;
    bool haveShape = false;
    uint32_t blipIndex = 0;
    while (readHeader(table_, pos, end, h)) {
        uint64_t next = pos + 8 + uint64_t(h.length);
        if (next > end) break;
        if (h.type == kShapeRecord && h.length >= 4) {
            haveShape = table_.readU32(pos + 8, shapeId);
        } else if (h.type == kProperties) {
            size_t count = std::min<size_t>(h.instance(), h.length / 6);
            std::vector<uint8_t> props;
            if (!table_.readRange(pos + 8, count * 6, props)) break;
            for (size_t i = 0; i < count; ++i) {
                uint16_t id = qv::loadLE16(&props[i * 6]);
                if ((id & 0x3FFF) == 0x0104 && !(id & 0x8000)) blipIndex = qv::loadLE32(&props[i * 6 + 2]);
            }
        }
        pos = next;
    }
    if (haveShape && blipIndex != 0) blipOfShape_.emplace_back(shapeId, blipIndex);
    return haveShape ? shapeId : 0;
}

// Ids found inside a group are also appended to the caller's list, so an outer group's members
// include those of groups nested in it. E.g. a group with shapes 1025, 1026, 1027 records 1025
// with members 1026 and 1027.
int WordFloatingPictures::parseDrawing(uint64_t pos, uint64_t end, int depth, std::vector<uint32_t> *shapes) {
    if (depth > kMaxNesting) return kWordOk;
    RecordHeader h;
    while (readHeader(table_, pos, end, h)) {
        uint64_t next = pos + 8 + uint64_t(h.length);
        if (next > end) break;
        if (h.type == kShapeGroup) {
            // The group's first shape is the group itself; the others are its members.
            std::vector<uint32_t> inGroup;
            parseDrawing(pos + 8, next, depth + 1, &inGroup);
            if (!inGroup.empty()) {
                membersOfGroup_.emplace_back(inGroup.front(), std::vector<uint32_t>(inGroup.begin() + 1, inGroup.end()));
                if (shapes) shapes->insert(shapes->end(), inGroup.begin(), inGroup.end());
            }
        } else if (h.type == kShapeContainer) {
            uint32_t id = parseShape(pos + 8, next);
            if (shapes && id != 0) shapes->push_back(id);
        }
        pos = next;
    }
    return kWordOk;
}

// A shape that heads no group yields just itself.
std::vector<uint32_t> WordFloatingPictures::shapesOf(uint32_t shapeId) {
    parseOnce();
    std::vector<uint32_t> shapes = {shapeId};
    for (const auto &[group, members] : membersOfGroup_)
        if (group == shapeId) shapes.insert(shapes.end(), members.begin(), members.end());
    return shapes;
}

// parsed_ is set first, so a failing parse is not retried and its result stays cached.
void WordFloatingPictures::parseOnce() {
    if (parsed_) return;
    parsed_ = true;
    parseResult_ = parse();
}

// The drawing data range of the table stream must lie wholly inside it; group containers feed the
// BLIP store and drawing containers the shape maps.
int WordFloatingPictures::parse() {
    if (drawingData_.lcb == 0) return kWordOk;
    uint64_t pos = drawingData_.fc, end = pos + drawingData_.lcb;
    if (end > table_.size()) return kWordShortRead;
    while (pos < end) {
        RecordHeader h;
        if (!readHeader(table_, pos, end, h)) return kWordBadFormat;
        if (h.type != kGroupContainer && h.type != kDrawingContainer) {
            // Each drawing is preceded by a one-byte label (main text or headers).
            RecordHeader next;
            // Only a single byte is skipped, and only when a drawing container follows it.
            if (readHeader(table_, pos + 1, end, next) && next.type == kDrawingContainer) {
                ++pos;
                continue;
            }
            return kWordBadFormat;
        }
        uint64_t after = pos + 8 + uint64_t(h.length);
        if (after > end) return kWordBadFormat;
        int r = h.type == kGroupContainer ? parseGroup(pos + 8, after) : parseDrawing(pos + 8, after, 0, nullptr);
        if (r) return r;
        pos = after;
    }
    return kWordOk;
}

int WordFloatingPictures::find(const WordShapeAnchor &anchor, std::optional<WordPicture> &found) {
    parseOnce();
    // The shape's BLIP index is one-based; since parseShape never records 0, index minus one is
    // always in range once the size check passes.
    if (parseResult_) return kWordOk;  // drawing data that does not parse shows no pictures

    auto shape = std::find_if(blipOfShape_.begin(), blipOfShape_.end(),
                              [&](const auto &s) { return s.first == anchor.shapeId; });
    if (shape == blipOfShape_.end() || shape->second > store_.size()) return kWordOk;
    const StoreEntry &entry = store_[shape->second - 1];

    // Absolute differences, so reversed coordinates still work: left 100 and right 50 give 50.
    uint16_t displayWidth = clampU16(std::llabs(int64_t(anchor.right) - anchor.left));
    uint16_t displayHeight = clampU16(std::llabs(int64_t(anchor.bottom) - anchor.top));
    // Store entries point at their BLIP by delay offset in document_; a BLIP that cannot be read
    // yields an unsupported placeholder record.
    std::optional<BlipLocation> blip = readBlip(document_, entry.delayOffset);
    if (blip && (blip->type == kBlipJpeg || blip->type == kBlipPng)) {
        // The 8-byte prefix must still fit into the 32-bit dataSize.
        if (blip->imageSize > 0xFFFFFFFFull - 8) return kWordBadFormat;
        WordPicture &picture = found.emplace();
        picture.record = imagePicture(document_, *blip, displayWidth, displayHeight);
        picture.record.dataSize = uint32_t(8 + blip->imageSize);
        addPrefix(picture, 0, uint32_t(blip->imageSize));
        picture.addRange(document_, blip->imageOffset, blip->imageSize);
        return kWordOk;
    }
    if (blip && blip->type == kBlipDib) return findBitmap(document_, *blip, displayWidth, displayHeight, found);
    if (blip) return wrapBlip(entry.delayOffset, *blip, anchor, found);
    found.emplace().record = DocsPicture::unsupported();
    return kWordOk;
}

// A metafile (or any other BLIP) of a floating shape travels as the Word
// picture an inline one would be.
int WordFloatingPictures::wrapBlip(uint64_t blipAt, const BlipLocation &blip, const WordShapeAnchor &anchor,
                                   std::optional<WordPicture> &found) {
    uint16_t width = clampU16(std::llabs(int64_t(anchor.right) - anchor.left));
    uint16_t height = clampU16(std::llabs(int64_t(anchor.bottom) - anchor.top));
    // The range runs from the BLIP record's header to the end of its image, so the whole record,
    // with ids and metafile header, follows the synthesized store entry.
    return wordPictureOfBlip(anchor.shapeId, blip.type, width, height, {}, document_, blipAt,
                             blip.imageOffset + blip.imageSize - blipAt, found);
}

// ------------------------------------------------------------ WordPicture

void WordPicture::addBytes(const void *bytes, size_t count) {
    Part part;
    // The bytes are copied, so stack buffers such as prefixes and file headers may be passed.
    part.bytes.assign(static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + count);
    part.count = count;
    parts_.push_back(std::move(part));
}

void WordPicture::addRange(WordSource &from, uint64_t offset, uint64_t count) {
    Part part;
    // Only a pointer to from is kept, and nothing is read yet; the source must outlive every
    // read() call.
    part.from = &from;
    part.offset = offset;
    part.count = count;
    parts_.push_back(std::move(part));
}

// Resumes from next_ and taken_ across calls. After a source read fails, failed_ stays set and
// every later call returns 0. E.g. with parts of 8 and 14 bytes, read(10) returns 8 bytes of the
// first and 2 of the second, leaving taken_ at 2.
size_t WordPicture::read(void *buffer, size_t count) {
    auto *to = static_cast<uint8_t *>(buffer);
    size_t done = 0;
    while (done < count && !failed_ && next_ < parts_.size()) {
        Part &part = parts_[next_];
        size_t n = size_t(std::min<uint64_t>(count - done, part.count - taken_));
        if (part.from == nullptr) {
            std::copy_n(part.bytes.begin() + ptrdiff_t(taken_), n, to + done);
        } else if (!part.from->readAt(part.offset + taken_, to + done, n)) {
            failed_ = true;
            break;
        }
        done += n;
        taken_ += n;
        if (taken_ == part.count) {
            ++next_;
            taken_ = 0;
        }
    }
    return done;
}

}  // namespace conv
