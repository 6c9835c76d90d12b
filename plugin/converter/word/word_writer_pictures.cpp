/*
 * Builds the bytes the Word writer stores in "Data" for pictures and hyperlinks. wordPictureHeader
 * writes everything that comes before an image: a 68-byte picture descriptor, a shape container,
 * then a BLIP store entry whose BLIP record header ends where the caller appends the image. The
 * 16-byte id from BlipIdSource appears in both the store entry and the BLIP record. The parts from
 * splitHyperlinkTarget feed both hyperlinkFieldCode and hyperlinkObject.
 */
#include "word_writer_pictures.h"

#include "byte_order.h"
#include "word_writer_format.h"

#include <algorithm>

namespace conv {

namespace {

constexpr uint16_t kPicfHeaderSize = 68;
constexpr uint16_t kMappingModeShape = 100;

// {79EAC9D0-BAF9-11CE-8C82-00AA004BA90B}, the standard hyperlink, and
// {79EAC9E0-BAF9-11CE-8C82-00AA004BA90B}, the URL moniker, in binary order.
constexpr uint8_t kStdHyperlinkClass[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                            0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr uint8_t kUrlMonikerClass[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                          0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};

void recordHeader(ByteWriter &w, uint16_t versionAndInstance, uint16_t type, uint32_t length) {
    w.u16(versionAndInstance);
    w.u16(type);
    w.u32(length);
}

void property(ByteWriter &w, uint16_t id, uint32_t value) {
    w.u16(id);
    w.u32(value);
}

}  // namespace

std::vector<uint8_t> wordPictureHeader(WordPictureKind kind, uint32_t imageSize, uint16_t goalWidth,
                                       uint16_t goalHeight, uint32_t shapeId,
                                       const std::array<uint8_t, 16> &uniqueId) {
    bool bitmap = kind == WordPictureKind::kBitmap;
    // This is the header's own length: 68 for the descriptor, 70 or 56 for the shape container,
    // and 69 for the store entry and BLIP record up to the image. The first field written below is
    // the whole picture's length.
    uint32_t imageStart = bitmap ? 207 : 193;
    ByteWriter w;
    // The picture descriptor (PICF).
    w.u32(imageStart + imageSize);
    w.u16(kPicfHeaderSize);
    w.u16(kMappingModeShape);
    w.zeros(6);
    w.u8(kind == WordPictureKind::kPng ? 10 : 8);
    w.zeros(13);
    w.u16(goalWidth);
    w.u16(goalHeight);
    w.u16(1000);  // horizontal and vertical scale
    w.u16(1000);
    w.zeros(32);
    // The shape container: the shape, its properties, the client anchor.
    recordHeader(w, 0x000F, 0xF004, bitmap ? 62 : 48);
    recordHeader(w, 0x04B2, 0xF00A, 8);  // a picture frame
    w.u32(shapeId);
    w.u32(0x00000A00);
    if (bitmap) {
        recordHeader(w, 0x0043, 0xF00B, 26);
        property(w, 0x4104, 1);  // BLIP index
        property(w, 0xC105, 2);  // BLIP name, two bytes of complex data
        property(w, 0x0106, 2);
        property(w, 0x01FF, 0x00080000);
        w.u16(0);
    } else {
        recordHeader(w, 0x0023, 0xF00B, 12);
        property(w, 0x4104, 1);
        property(w, 0x01FF, 0x00080000);
    }
    recordHeader(w, 0x0000, 0xF010, 4);
    w.u32(0x80000000);
    // The BLIP store entry and the BLIP record.
    uint8_t blipType = kind == WordPictureKind::kJpeg ? 5 : kind == WordPictureKind::kPng ? 6 : 7;
    // Version 2 with the BLIP type as instance (JPEG gives 0x0052). The 61 covers this entry's 36
    // bytes of fields and the BLIP record's 25 bytes before its image.
    recordHeader(w, uint16_t(0x0002 | (blipType << 4)), 0xF007, 61 + imageSize);
    w.u8(blipType);
    w.u8(blipType);
    w.append(uniqueId.data(), uniqueId.size());
    w.u16(0x00FF);
    w.u32(25 + imageSize);
    w.u32(1);   // reference count
    w.u32(68);  // delay offset
    w.append(std::array<uint8_t, 4>{0x00, 0x00, 0x26, 0x02}.data(), 4);
    switch (kind) {
    case WordPictureKind::kJpeg: recordHeader(w, 0x46A0, 0xF01D, 17 + imageSize); break;
    case WordPictureKind::kPng: recordHeader(w, 0x6E00, 0xF01E, 17 + imageSize); break;
    case WordPictureKind::kBitmap: recordHeader(w, 0x7A80, 0xF01F, 17 + imageSize); break;
    }
    w.append(uniqueId.data(), uniqueId.size());
    w.u8(0xFF);
    return w.take();
}

uint16_t pictureGoalSize(uint16_t displaySize, uint16_t pixels) {
    if (displaySize != 0) return displaySize;
    // At 300 dpi a pixel is 4.8 twips, computed in 32 bits: 600 pixels give 2880.
    return uint16_t(uint32_t(pixels) * 1440 / 300);
}

// Steps the generator once per byte, 16 steps a call, so one seed always yields the same ids. Byte
// 6 then gets 4 in its high nibble, and byte 8 loses its top two bits.
std::array<uint8_t, 16> BlipIdSource::next() {
    std::array<uint8_t, 16> id{};
    for (uint8_t &b : id) {
        state_ = state_ * 214013u + 2531011u;
        b = uint8_t((state_ >> 16) & 0x7FFF);
    }
    id[6] = uint8_t((id[6] & 0x0F) | 0x40);
    id[8] = uint8_t(id[8] & 0x3F);
    return id;
}

HyperlinkParts splitHyperlinkTarget(const std::u16string &target) {
    HyperlinkParts parts;
    // Splits at the first "#": "a#b#c  " gives address "a" and location "b#c". Without a "#" the
    // whole target becomes the address, untouched.
    size_t hash = target.find(u'#');
    if (hash == std::u16string::npos) {
        parts.address = target;
        return parts;
    }
    parts.address = target.substr(0, hash);
    parts.location = target.substr(hash + 1);
    while (!parts.location.empty() && parts.location.back() == u' ') parts.location.pop_back();
    return parts;
}

std::u16string hyperlinkFieldCode(const HyperlinkParts &parts) {
    std::u16string code = u" HYPERLINK ";
    if (!parts.address.empty()) code += u"\"" + parts.address + u"\" ";
    if (!parts.location.empty()) code += u"\\l \"" + parts.location + u"\" ";
    return code;
}

std::vector<uint8_t> hyperlinkObject(const HyperlinkParts &parts) {
    bool hasAddress = !parts.address.empty(), hasLocation = !parts.location.empty();
    ByteWriter w;
    w.u32(0);  // the object's length, filled in below
    w.u16(68);
    w.zeros(62);
    w.u8(hasLocation ? 8 : 0);
    w.append(kStdHyperlinkClass, 16);
    w.u32(2);
    // Flags by the parts present: address only 3, both 9, location only 8, neither 0.
    w.u32(hasAddress ? (hasLocation ? 9 : 3) : (hasLocation ? 8 : 0));
    if (hasAddress) {
        w.append(kUrlMonikerClass, 16);
        // The address length counts bytes including the terminator, while the location's below
        // counts UTF-16 units: "a" gives 4 here and 2 there.
        w.u32(uint32_t(2 * parts.address.size() + 2));
        w.utf16(parts.address);
        w.u16(0);
    }
    if (hasLocation) {
        w.u32(uint32_t(parts.location.size() + 1));
        w.utf16(parts.location);
        w.u16(0);
    }
    // Patched last so the length counts itself too: an address "a" alone gives 117.
    w.patchU32(0, uint32_t(w.size()));
    return w.take();
}

}  // namespace conv
