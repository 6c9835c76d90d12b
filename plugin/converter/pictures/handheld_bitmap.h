// The handheld's bitmaps, in one place: its pixel values and colours (1, 2
// and 4-bit greys, the 8-bit system palette, 16-bit 5-6-5), the rows and
// run-length packing of its pixel data, and a whole handheld bitmap (as a
// Docs picture holds one) turned into a 24-bit Windows bitmap file. The
// Word writer and the Slides pictures both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace conv {

struct Rgb {
    uint8_t red, green, blue;
    bool operator==(const Rgb &) const = default;
};

// The colour of a handheld pixel value at a depth of 1, 2, 4, 8 or 16 bits.
Rgb handheldPixelColor(unsigned bitsPerPixel, uint32_t value);
// A colour as a 16-bit 5-6-5 handheld pixel (stored big-endian).
uint16_t handheldColor16(uint8_t red, uint8_t green, uint8_t blue);
// A colour as an index of the handheld's 8-bit system palette.
uint8_t handheldColor8(uint8_t red, uint8_t green, uint8_t blue);

// Bytes per row of handheld pixel data (even) and the whole data's size.
size_t pictureRowBytes(uint32_t width, uint32_t bitsPerPixel);
size_t pictureDataSize(uint32_t width, uint32_t height, uint32_t bitsPerPixel);

// Run-length packing over units of 16 bits (at 16 bits per pixel) or
// bytes: a run of 2 to 127 equal units is its count and the unit; other
// units go into literal stretches of at most 127 (the negative count, then
// the units) that end before three equal units. A 16-bit count is the
// count byte and a zero byte.
std::vector<uint8_t> compressPixels(std::span<const uint8_t> raw, uint32_t bitsPerPixel);

// How unpacking meets damaged packed data: refused (false), or tolerated
// as the handheld draws it (a zero count skipped, a run cut at the size,
// what the data does not cover left zero).
enum class PackedDamage { Refuse, Tolerate };
// Unpacks to exactly `size` bytes. Reserves no more than the packed data
// can give, whatever size is claimed.
bool decompressPixels(std::span<const uint8_t> packed, uint32_t bitsPerPixel, size_t size, std::vector<uint8_t> &raw,
                      PackedDamage damage = PackedDamage::Refuse);
// The packed data when its size plus 32 is at most 80 % of the raw size
// plus 32, else the raw data.
std::vector<uint8_t> choosePictureData(std::vector<uint8_t> raw, uint32_t bitsPerPixel);

// Limits on a handheld bitmap, so a small file cannot ask for a huge image.
inline constexpr uint64_t kMaxHandheldBitmapPixels = 16u * 1024 * 1024;

// Decodes a handheld bitmap (plain or version 2, packed or not; 1, 2, 4, 8
// or 16 bits per pixel) into a 24-bit Windows bitmap file. False when the
// bitmap is malformed or larger than the limit.
bool decodeHandheldBitmap(const std::vector<uint8_t> &data, std::vector<uint8_t> &bitmapFile);

}  // namespace conv
