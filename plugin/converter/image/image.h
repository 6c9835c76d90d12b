// Image: a device-independent bitmap in memory, as the slide conversion
// needs it. It is loaded from a Windows bitmap or a Windows metafile
// (placeable WMF or EMF, drawn by our own player), resampled to a new size
// and saved as a Windows bitmap. Rows are kept bottom-up, padded to four
// bytes, at 1, 4, 8 or 24 bits per pixel (blue, green, red), with a palette
// up to 8 bits. Every operation answers false on failure and leaves a short
// message in error(); nothing throws out of the module.
//
// Drawing a metafile needs Qt's font database: a program that loads
// metafiles creates a QGuiApplication first (the offscreen platform will
// do); without one the load fails with "Cancelled".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qvimage {

enum ImageType : int32_t { kTypeDetect = 0, kTypeBitmap = 1, kTypeMetafile = 2 };

// The largest pixel buffer an image may have, in bytes.
inline constexpr uint64_t kImageMaxMemory = 256000000;
// The largest picture a metafile is drawn at, in pixels each way.
inline constexpr int32_t kMetafileMaxSide = 4000;
inline constexpr int32_t kDefaultDpi = 96;

struct PaletteEntry {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const PaletteEntry &) const = default;
};

// The texts an image leaves in error().
namespace text {
inline constexpr const char *kUnknownFormat = "Decode: Unknown or wrong format";
inline constexpr const char *kSaveMetafile = "Save WMF not supported";
inline constexpr const char *kEncodeUnknown = "Encode: Unknown format";
inline constexpr const char *kBadSize = "Image::Create : width and height must be greater than zero";
inline constexpr const char *kTooLarge = "IMAGE_MAX_MEMORY exceeded";
inline constexpr const char *kNoMemory = "Image::Create can't allocate memory";
inline constexpr const char *kNotBmp = "Not a BMP";
inline constexpr const char *kBmpInfo = "Error reading BMP info";
inline constexpr const char *kBmpData = "Error reading BMP data";
inline constexpr const char *kCompression = "compression type not supported";
inline constexpr const char *kUnknownCompression = "unknown compression";
inline constexpr const char *kDecoderNoMemory = "can't allocate memory";
inline constexpr const char *kCorruptedWmf = "corrupted WMF";
inline constexpr const char *kEmptyWmf = "empty WMF";
inline constexpr const char *kCancelled = "Cancelled";
inline constexpr const char *kCannotRead = "Can't read file";
inline constexpr const char *kCannotWrite = "Can't write file";
inline constexpr const char *kNoImage = "No image";
inline constexpr const char *kBadMode = "Unknown resample mode";
}  // namespace text

class Image {
public:
    // create(type): an empty image that remembers the type it is meant for.
    explicit Image(int32_t type = kTypeDetect) : fileType_(type) {}

    // Reads the file and decodes it: the given type first, then detection
    // (bitmap, then metafile). See the texts above for the failures.
    bool load(const std::string &path, int32_t type);
    // The same over bytes already in memory.
    bool loadFromMemory(std::span<const uint8_t> bytes, int32_t type);
    bool isValid() const { return !pixels_.empty(); }
    // Replaces the image by one of the new size. Mode 0: area average when
    // a 24-bit image shrinks both ways, else bilinear; 1: nearest pixel;
    // 2: bicubic. Palette images keep their palette: each new pixel is the
    // entry nearest to the interpolated colour.
    bool resample(int32_t newWidth, int32_t newHeight, int32_t mode);
    // Type 1 writes a Windows bitmap through a temporary file and a rename.
    bool save(const std::string &path, int32_t type);
    void destroy();

    const std::string &error() const { return error_; }
    int32_t fileType() const { return fileType_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t bitsPerPixel() const { return bitsPerPixel_; }
    size_t stride() const { return stride_; }
    int32_t dpiX() const { return dpiX_; }
    int32_t dpiY() const { return dpiY_; }
    const std::vector<PaletteEntry> &palette() const { return palette_; }

    // The pixel buffer and its rows, counted from the top.
    const std::vector<uint8_t> &pixels() const { return pixels_; }
    uint8_t *row(int32_t y) { return pixels_.data() + size_t(height_ - 1 - y) * stride_; }
    const uint8_t *row(int32_t y) const { return pixels_.data() + size_t(height_ - 1 - y) * stride_; }
    // The colour at (x, y), counted from the top left.
    PaletteEntry color(int32_t x, int32_t y) const;

    // Makes a blank pixel buffer (bits go up to 1, 4, 8 or 24; a palette
    // of 2^bits grey-free black entries below 24). Checked against the
    // memory limit in 64 bits before anything is allocated.
    bool create(int32_t width, int32_t height, int32_t bitsPerPixel);
    std::vector<PaletteEntry> &palette() { return palette_; }
    void setResolution(int32_t dpiX, int32_t dpiY) { dpiX_ = dpiX, dpiY_ = dpiY; }
    void setFileType(int32_t type) { fileType_ = type; }

    // The pixel buffer limit, lowered by fuzz targets and tests.
    uint64_t memoryLimit() const { return memoryLimit_; }
    void setMemoryLimit(uint64_t bytes) { memoryLimit_ = bytes; }

    // Sets the error text and answers false.
    bool fail(const std::string &text) {
        error_ = text;
        return false;
    }
    void clearError() { error_.clear(); }

private:
    bool decode(std::span<const uint8_t> bytes, int32_t type);

    int32_t width_ = 0, height_ = 0, bitsPerPixel_ = 0;
    size_t stride_ = 0;
    int32_t dpiX_ = kDefaultDpi, dpiY_ = kDefaultDpi;
    std::vector<PaletteEntry> palette_;
    std::vector<uint8_t> pixels_;
    std::string error_;
    int32_t fileType_ = kTypeDetect;
    uint64_t memoryLimit_ = kImageMaxMemory;
};

// Bytes per row of a bottom-up bitmap, padded to four bytes.
inline size_t paddedStride(int64_t width, int32_t bitsPerPixel) {
    return size_t(((uint64_t(width) * uint64_t(bitsPerPixel) + 31) / 32) * 4);
}

}  // namespace qvimage
