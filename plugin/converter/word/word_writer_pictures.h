// What the Word writer puts into the "Data" stream: Word pictures (a PICF,
// an OfficeArt shape container and a BLIP store entry followed by the image)
// for JPEG, PNG and bitmap images (a handheld bitmap goes as the Windows
// bitmap handheld_bitmap.h makes of it), and the hyperlink object of a
// HYPERLINK field.
#pragma once

#include "handheld_bitmap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace conv {

enum class WordPictureKind { kJpeg, kPng, kBitmap };

// The bytes of a Word picture that come before an image of imageSize bytes
// (for a bitmap: the device-independent bitmap without its file header).
std::vector<uint8_t> wordPictureHeader(WordPictureKind kind, uint32_t imageSize, uint16_t goalWidth,
                                       uint16_t goalHeight, uint32_t shapeId,
                                       const std::array<uint8_t, 16> &uniqueId);

// A picture's goal size in twips: the display size when set, else the
// pixels at 300 dots per inch.
uint16_t pictureGoalSize(uint16_t displaySize, uint16_t pixels);

// Unique ids of BLIPs: each byte the low byte of one step of the Windows
// run-time library's pseudo-random generator, marked as a random id.
class BlipIdSource {
public:
    explicit BlipIdSource(uint32_t seed) : state_(seed) {}
    std::array<uint8_t, 16> next();

private:
    uint32_t state_;
};

// A hyperlink target split at its first "#" into address and location.
struct HyperlinkParts {
    std::u16string address;
    std::u16string location;  // trailing blanks removed
};
HyperlinkParts splitHyperlinkTarget(const std::u16string &target);
// The field code of a HYPERLINK field, from " HYPERLINK" to the last blank.
std::u16string hyperlinkFieldCode(const HyperlinkParts &parts);
// The hyperlink object stored in "Data" for the field.
std::vector<uint8_t> hyperlinkObject(const HyperlinkParts &parts);

}  // namespace conv
