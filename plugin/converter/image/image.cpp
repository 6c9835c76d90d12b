/*
 * Creates, decodes, saves and reads pixels of an Image. Decoding goes into a scratch Image with
 * the same memory limit, which replaces this one only when decoding succeeds. Loading reads the
 * whole file, tries the requested type, then bitmap and then metafile. Only bitmaps can be saved;
 * they are encoded in memory and written atomically.
 */
#include "image.h"

#include "bitmap_codec.h"
#include "metafile_player.h"
#include "temp_files.h"

#include <fstream>
#include <iterator>
#include <new>

namespace qvimage {

namespace {

bool readWholeFile(const std::string &path, std::vector<uint8_t> &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file still succeeds, with no bytes.
    return !in.bad();
}

}  // namespace

bool Image::create(int32_t width, int32_t height, int32_t bitsPerPixel) {
    if (width <= 0 || height <= 0) return fail(text::kBadSize);
    // Depth rounds up to 1, 4, 8 or 24; e.g. 16 becomes 24, 5 becomes 8, 0 becomes 1.
    int32_t bits = bitsPerPixel <= 1 ? 1 : bitsPerPixel <= 4 ? 4 : bitsPerPixel <= 8 ? 8 : 24;
    const size_t stride = paddedStride(width, bits);
    // The product is checked in 64 bits before allocating, so it cannot wrap.
    if (uint64_t(stride) * uint64_t(height) > memoryLimit_) return fail(text::kTooLarge);
    // Both buffers are built before any member changes, so a bad_alloc leaves the image as it was.
    try {
        std::vector<uint8_t> pixels(stride * size_t(height), 0);
        std::vector<PaletteEntry> palette(bits <= 8 ? size_t(1) << bits : 0);
        pixels_ = std::move(pixels);
        palette_ = std::move(palette);
    } catch (const std::bad_alloc &) {
        return fail(text::kNoMemory);
    }
    width_ = width, height_ = height, bitsPerPixel_ = bits, stride_ = stride;
    dpiX_ = dpiY_ = kDefaultDpi;
    return true;
}

void Image::destroy() {
    pixels_.clear();
    pixels_.shrink_to_fit();
    palette_.clear();
    width_ = height_ = bitsPerPixel_ = 0;
    stride_ = 0;
    dpiX_ = dpiY_ = kDefaultDpi;
}

PaletteEntry Image::color(int32_t x, int32_t y) const {
    const uint8_t *r = row(y);
    switch (bitsPerPixel_) {
    // Bytes are stored in the reverse of the returned order.
    case 24: return {r[3 * x + 2], r[3 * x + 1], r[3 * x]};
    case 8: return palette_[r[x]];
    // Even x is the high nibble; x = 3 is the low nibble of byte 1.
    case 4: return palette_[(x & 1) ? r[x / 2] & 0x0F : r[x / 2] >> 4];
    // Most significant bit first; x = 10 is byte 1, shifted right 5.
    default: return palette_[(r[x / 8] >> (7 - x % 8)) & 1];
    }
}

bool Image::decode(std::span<const uint8_t> bytes, int32_t type) {
    Image attempt(type);
    attempt.setMemoryLimit(memoryLimit_);
    bool ok = type == kTypeBitmap ? decodeBitmapFile(bytes, attempt) : loadMetafile(bytes, attempt);
    if (!ok) return fail(attempt.error());
    *this = std::move(attempt);
    return true;
}

bool Image::loadFromMemory(std::span<const uint8_t> bytes, int32_t type) {
    error_.clear();
    std::string typedError;
    if (type == kTypeBitmap || type == kTypeMetafile) {
        if (decode(bytes, type)) return true;
        typedError = error_;
    }
    if (decode(bytes, kTypeBitmap) || decode(bytes, kTypeMetafile)) return true;
    // The error from the requested type wins over the generic one.
    return fail(typedError.empty() ? text::kUnknownFormat : typedError);
}

bool Image::load(const std::string &path, int32_t type) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes)) return fail(text::kCannotRead);
    return loadFromMemory(bytes, type);
}

bool Image::save(const std::string &path, int32_t type) {
    if (type == kTypeMetafile) return fail(text::kSaveMetafile);
    if (type != kTypeBitmap) return fail(text::kEncodeUnknown);
    if (!isValid()) return fail(text::kNoImage);
    std::vector<uint8_t> file = encodeBitmapFile(*this);
    std::error_code ec;
    if (!platform::writeFileAtomically(path, std::string_view(reinterpret_cast<const char *>(file.data()), file.size()), ec))
        return fail(text::kCannotWrite);
    return true;
}

}  // namespace qvimage
