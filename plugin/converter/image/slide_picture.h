// Slide pictures for the Slides file: a slide's metafile drawn, shrunk to
// 320 x 240, its colours mapped to handheld pixels (16-bit 5-6-5 or the
// handheld's 8-bit system palette) and its pixel data run-length
// compressed when that saves more than a fifth.
#pragma once

#include "image.h"
#include "slides_file.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvimage {

inline constexpr int32_t kSlidePictureWidth = 320;
inline constexpr int32_t kSlidePictureHeight = 240;
inline constexpr size_t kMaxPictureData16 = 2000000;
inline constexpr size_t kMaxPictureData8 = 1000000;

// A colour as a 16-bit 5-6-5 handheld pixel (stored big-endian).
uint16_t handheldColor16(uint8_t red, uint8_t green, uint8_t blue);
// A colour as an index of the handheld's 8-bit system palette.
uint8_t handheldColor8(uint8_t red, uint8_t green, uint8_t blue);

// Bytes per row of handheld pixel data (even) and the whole data's size.
size_t pictureRowBytes(uint32_t width, uint32_t bitsPerPixel);
size_t pictureDataSize(uint32_t width, uint32_t height, uint32_t bitsPerPixel);

// Run-length compression over units of 16 bits (at 16 bits per pixel) or
// bytes: a run of 2 to 127 equal units is its count and the unit; other
// units go into literal stretches of at most 127 (the negative count, then
// the units) that end before three equal units. A 16-bit count is the
// count byte and a zero byte.
std::vector<uint8_t> compressPixels(std::span<const uint8_t> raw, uint32_t bitsPerPixel);
// The reverse; false when the data does not unpack to exactly `size` bytes.
bool decompressPixels(std::span<const uint8_t> packed, uint32_t bitsPerPixel, size_t size, std::vector<uint8_t> &raw);
// The compressed data when its size plus 32 is at most 80 % of the raw size
// plus 32, else the raw data.
std::vector<uint8_t> choosePictureData(std::vector<uint8_t> raw, uint32_t bitsPerPixel);

// The handheld picture of an image: 16 bits per pixel above 8 bits, else 8;
// nullopt when the data would be too large.
std::optional<SlidesPicture> pictureFromImage(const Image &image);

// A slide picture from an exported slide metafile (file or bytes): nullopt
// (with `error` set) when the metafile cannot be drawn. The caller removes
// the metafile.
std::optional<SlidesPicture> makeSlidePicture(const std::string &metafilePath, std::string *error = nullptr);
std::optional<SlidesPicture> makeSlidePicture(std::span<const uint8_t> metafile, std::string *error = nullptr);

// The picture's pixels as a 24-bit image (compressed data is unpacked);
// false with `error` when the data does not fit its size.
bool pictureToImage(const SlidesPicture &picture, Image &image, std::string &error);

}  // namespace qvimage
