// The Windows bitmap codec: reads BMP files and the device-independent
// bitmaps metafiles carry (core and info headers and their longer
// successors; 1, 4 and 8 bits with 4- and 8-bit run lengths; 16 and 32 bits
// with or without bit fields; 24 bits; bottom-up and top-down), and writes
// the 14-byte file header, the 40-byte info header, the palette and the rows.
#pragma once

#include "image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qvimage {

// A whole BMP file into `image`; false with the image's error set.
bool decodeBitmapFile(std::span<const uint8_t> file, Image &image);

// A device-independent bitmap: its header, palette and (from bitsOffset,
// counted from the header's start) its pixels. With `alpha`, a 32-bit
// bitmap also hands out its alpha bytes, top row first (empty otherwise).
bool decodeDib(std::span<const uint8_t> dib, size_t bitsOffset, Image &image,
               std::vector<uint8_t> *alpha = nullptr);
// The offset of the pixels in a DIB whose pixels follow its palette; 0 when
// the header cannot be read.
size_t dibBitsOffset(std::span<const uint8_t> dib);

// The image as a BMP file.
std::vector<uint8_t> encodeBitmapFile(const Image &image);

}  // namespace qvimage
