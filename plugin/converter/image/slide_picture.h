// Slide pictures for the Slides file: a slide's metafile drawn, shrunk to
// 320 x 240, its colours mapped to handheld pixels (16-bit 5-6-5 or the
// handheld's 8-bit system palette) and its pixel data run-length
// compressed when that saves more than a fifth.
#pragma once

#include "handheld_bitmap.h"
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

// The handheld bitmap codec's pieces that slide pictures are made of.
using conv::choosePictureData;
using conv::compressPixels;
using conv::decompressPixels;
using conv::handheldColor16;
using conv::handheldColor8;
using conv::pictureDataSize;
using conv::pictureRowBytes;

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
