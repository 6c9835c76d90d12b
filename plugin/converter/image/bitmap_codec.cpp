/*
 * Reads BMP files and bare DIBs into Image and writes Image out as a BMP file. readHeader accepts
 * the 12-byte core header or an info header of at least 40 bytes, together with bit-field masks,
 * and checkCompression limits which depth and compression go together. decodeDib then reads the
 * palette, creates the image and passes the pixel data to the run-length or uncompressed decoder.
 * Rows are stored bottom-up unless the height is negative, and each file row is mapped to its
 * image row. Depths up to 8 stay indexed; 16- and 32-bit pixels become 24-bit blue-green-red, with
 * alpha optionally collected apart.
 */
#include "bitmap_codec.h"

#include "byte_order.h"
#include "byte_stream.h"

#include <bit>
#include <cmath>

namespace qvimage {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kCoreHeaderSize = 12;
constexpr size_t kInfoHeaderSize = 40;

// The compression values this decoder handles.
enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Filled by readHeader. paletteStart is the palette's offset inside the DIB, and paletteEntrySize
// is 3 for core headers and 4 otherwise.
struct DibHeader {
    size_t headerSize = 0;
    int64_t width = 0, height = 0;
    bool topDown = false;
    uint32_t bitsPerPixel = 0;
    uint32_t compression = kRgb;
    int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    size_t paletteStart = 0;
    size_t paletteEntrySize = 4;
};

// One colour channel described by a bit mask.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // shift is the mask's lowest set bit and bits is its width; 0x03E0 gives shift 5 and 5 bits.
    explicit Channel(uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = std::bit_width(m >> shift);
    }
    uint8_t value(uint32_t pixel) const {
        if (mask == 0) return 0;
        uint32_t v = (pixel & mask) >> shift;
        // Scales to 8 bits: a 5-bit 31 becomes 31 << 3 = 248, while a 10-bit channel keeps its top
        // 8 bits.
        return uint8_t(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
    }
};

bool readHeader(std::span<const uint8_t> dib, DibHeader &h, std::string &error) {
    // Set first so every early false return carries it; cleared only on success.
    error = text::kBmpInfo;
    if (dib.size() < 4) return false;
    const uint8_t *d = dib.data();
    h.headerSize = qv::loadLE32(d);
    // Core headers store 16-bit sizes; info headers store signed 32-bit ones.
    if (h.headerSize == kCoreHeaderSize) {
        if (dib.size() < kCoreHeaderSize) return false;
        h.width = qv::loadLE16(d + 4);
        h.height = qv::loadLE16(d + 6);
        h.bitsPerPixel = qv::loadLE16(d + 10);
        h.paletteEntrySize = 3;
    } else {
        if (h.headerSize < kInfoHeaderSize || h.headerSize > dib.size()) return false;
        h.width = int32_t(qv::loadLE32(d + 4));
        h.height = int32_t(qv::loadLE32(d + 8));
        h.bitsPerPixel = qv::loadLE16(d + 14);
        h.compression = qv::loadLE32(d + 16);
        h.xPelsPerMeter = int32_t(qv::loadLE32(d + 24));
        h.yPelsPerMeter = int32_t(qv::loadLE32(d + 28));
        h.colorsUsed = qv::loadLE32(d + 32);
    }
    // A negative height marks top-down rows. height is 64-bit, so negating the smallest 32-bit
    // value still fits.
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    h.paletteStart = h.headerSize;
    // Masks are read from offset 40. A 108-byte header holds them, while after a 40-byte header
    // with three masks the palette starts at 52.
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
        size_t maskCount = h.compression == kAlphaBitFields ? 4 : 3;
        size_t at = kInfoHeaderSize;
        if (h.headerSize < kInfoHeaderSize + 4 * maskCount) {
            if (dib.size() < h.headerSize + 4 * maskCount) return false;
            h.paletteStart = h.headerSize + 4 * maskCount;
        }
        for (size_t i = 0; i < maskCount; ++i) h.masks[i] = qv::loadLE32(d + at + 4 * i);
        // Red, green and blue masks must be non-zero; alpha may be zero.
        if (h.masks[0] == 0 || h.masks[1] == 0 || h.masks[2] == 0) return false;
    }
    switch (h.bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    error.clear();
    return true;
}

// RLE8 is accepted only at 8 bits and RLE4 only at 4; bit fields only at 16 or 32; 24 bits only
// uncompressed.
bool checkCompression(const DibHeader &h, std::string &error) {
    switch (h.bitsPerPixel) {
    case 1: case 4: case 8:
        if (h.compression == kRgb || (h.compression == kRle8 && h.bitsPerPixel == 8) ||
            (h.compression == kRle4 && h.bitsPerPixel == 4))
            return true;
        error = text::kCompression;
        return false;
    case 16: case 32:
        if (h.compression == kRgb || h.compression == kBitFields || h.compression == kAlphaBitFields) return true;
        error = text::kUnknownCompression;
        return false;
    default:
        if (h.compression == kRgb) return true;
        error = text::kUnknownCompression;
        return false;
    }
}

// 2835 pels per metre gives 2835 × 0.0254 = 72.009, which rounds to 72; zero or less gives
// kDefaultDpi.
int32_t dotsPerInch(int32_t pelsPerMeter) {
    if (pelsPerMeter <= 0) return kDefaultDpi;
    return int32_t(std::lround(pelsPerMeter * 0.0254));
}

// At 4 bits an even x takes the high nibble. At 1 bit x = 5 uses mask 0x80 >> 5 = 0x04.
void setIndex(uint8_t *row, int64_t x, uint32_t bits, uint8_t value) {
    if (bits == 8) {
        row[x] = value;
    } else if (bits == 4) {
        uint8_t &b = row[x / 2];
        b = (x & 1) ? uint8_t((b & 0xF0) | (value & 0x0F)) : uint8_t((b & 0x0F) | (value << 4));
    } else {
        uint8_t &b = row[x / 8];
        uint8_t bit = uint8_t(0x80 >> (x % 8));
        b = (value & 1) ? uint8_t(b | bit) : uint8_t(b & ~bit);
    }
}

// Run-length data (RLE8 or RLE4) into the image, bottom row first. Runs that
// reach past a row or the picture are cut; the data may end early.
void decodeRunLengths(std::span<const uint8_t> data, const DibHeader &h, Image &image) {
    const bool four = h.bitsPerPixel == 4;
    const int64_t width = h.width, height = h.height;
    int64_t x = 0, y = 0;  // y counts file rows from the first one stored
    size_t pos = 0;
    auto storageRow = [&](int64_t fileRow) {
        // Maps a file row to an image row; bottom-up files put file row 0 at the last image row.
        int64_t top = h.topDown ? fileRow : height - 1 - fileRow;
        return image.row(int32_t(top));
    };
    auto put = [&](uint8_t value) {
        // Pixels outside the picture are skipped, but x still advances so later pixels land in
        // place.
        if (x < width && y < height) setIndex(storageRow(y), x, h.bitsPerPixel, value);
        ++x;
    };
    // Stops at the end of data, after the last row, or at the end-of-bitmap escape.
    while (pos + 2 <= data.size() && y < height) {
        uint8_t count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // An encoded run stops at the row's end. At 4 bits it alternates nibbles, so count 5
            // with value 0x12 gives 1, 2, 1, 2, 1.
            for (int i = 0; i < count && x < width; ++i)
                put(four ? uint8_t((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        // Escapes: 0 ends the line, 1 ends the bitmap, and 2 moves by the next two bytes.
        if (value == 0) {
            x = 0, ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (pos + 2 > data.size()) break;
            x += data[pos], y += data[pos + 1];
            pos += 2;
        } else {
            // An absolute run of value pixels packs two per byte at 4 bits and is padded to an
            // even byte count; 5 pixels take 3 bytes plus 1 pad.
            size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            if (pos + bytes > data.size()) break;
            for (int i = 0; i < value; ++i) {
                uint8_t b = data[pos + (four ? size_t(i) / 2 : size_t(i))];
                put(four ? uint8_t((i & 1) ? b & 0x0F : b >> 4) : b);
            }
            pos += bytes + (bytes & 1);
        }
    }
}

bool decodeUncompressed(std::span<const uint8_t> data, const DibHeader &h, Image &image,
                        std::vector<uint8_t> *alpha) {
    // Every file row but the last is padded to the stride. lastRow is the last row's unpadded
    // size, for example 9 bytes for width 3 at 24 bits.
    const size_t sourceStride = paddedStride(h.width, int32_t(h.bitsPerPixel));
    const size_t lastRow = (size_t(h.width) * h.bitsPerPixel + 7) / 8;
    // height is at least 1 here, since decodeDib rejects smaller heights.
    if (uint64_t(sourceStride) * uint64_t(h.height - 1) + lastRow > data.size())
        return image.fail(text::kBmpData);

    uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
    // Uncompressed defaults: 5-5-5 for 16 bits, and 8 bits per channel with alpha in the top byte
    // for 32 bits.
    if (h.compression == kRgb && h.bitsPerPixel == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (h.compression == kRgb && h.bitsPerPixel == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0xFF000000;
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alphaChannel(masks[3]);
    if (alpha) alpha->clear();
    // Alpha is collected only for 32 bits, with each value starting at 0xFF.
    const bool keepAlpha = alpha && h.bitsPerPixel == 32;
    if (keepAlpha) alpha->assign(size_t(h.width) * size_t(h.height), 0xFF);

    for (int64_t fileRow = 0; fileRow < h.height; ++fileRow) {
        const uint8_t *src = data.data() + size_t(fileRow) * sourceStride;
        int64_t top = h.topDown ? fileRow : h.height - 1 - fileRow;
        uint8_t *dest = image.row(int32_t(top));
        switch (h.bitsPerPixel) {
        // Indexed and 24-bit rows are copied as stored, including 24-bit blue-green-red order.
        case 1: case 4: case 8: case 24:
            std::copy(src, src + lastRow, dest);
            break;
        case 16:
        case 32:
            for (int64_t x = 0; x < h.width; ++x) {
                uint32_t p = h.bitsPerPixel == 16 ? qv::loadLE16(src + 2 * x) : qv::loadLE32(src + 4 * x);
                dest[3 * x] = blue.value(p);
                dest[3 * x + 1] = green.value(p);
                dest[3 * x + 2] = red.value(p);
                // Alpha is indexed by image row, so it follows top-down order like the image.
                if (keepAlpha) (*alpha)[size_t(top) * size_t(h.width) + size_t(x)] = alphaChannel.value(p);
            }
            break;
        }
    }
    return true;
}

}  // namespace

// Pixels start after the header, masks and palette. An 8-bit info-header DIB with 16 colours used
// gives 40 + 16 × 4 = 104. A header that cannot be read gives 0.
size_t dibBitsOffset(std::span<const uint8_t> dib) {
    DibHeader h;
    std::string error;
    if (!readHeader(dib, h, error)) return 0;
    size_t colours = 0;
    if (h.bitsPerPixel <= 8) {
        size_t full = size_t(1) << h.bitsPerPixel;
        // A colour count of 0, or one at or above the full count, means the full palette.
        colours = h.colorsUsed != 0 && h.colorsUsed < full ? h.colorsUsed : full;
    }
    return h.paletteStart + colours * h.paletteEntrySize;
}

bool decodeDib(std::span<const uint8_t> dib, size_t bitsOffset, Image &image, std::vector<uint8_t> *alpha) {
    DibHeader h;
    std::string error;
    if (!readHeader(dib, h, error) || !checkCompression(h, error)) return image.fail(error);
    if (h.width <= 0 || h.height <= 0) return image.fail(text::kBadSize);
    // After negation a height can reach 2^31, which int32 cannot hold.
    if (h.width > INT32_MAX || h.height > INT32_MAX) return image.fail(text::kTooLarge);

    std::vector<PaletteEntry> palette;
    if (h.bitsPerPixel <= 8) {
        size_t full = size_t(1) << h.bitsPerPixel;
        size_t count = h.colorsUsed != 0 && h.colorsUsed < full ? h.colorsUsed : full;
        if (h.paletteStart + count * h.paletteEntrySize > dib.size()) return image.fail(text::kBmpInfo);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t *e = dib.data() + h.paletteStart + i * h.paletteEntrySize;
            // File entries are stored blue first and are reversed into PaletteEntry.
            palette.push_back({e[2], e[1], e[0]});
        }
    }
    // Depths of 16 and 32 bits decode to 24-bit pixels.
    int32_t bits = h.bitsPerPixel <= 8 ? int32_t(h.bitsPerPixel) : 24;
    if (!image.create(int32_t(h.width), int32_t(h.height), bits)) return false;
    std::copy(palette.begin(), palette.end(), image.palette().begin());
    image.setResolution(dotsPerInch(h.xPelsPerMeter), dotsPerInch(h.yPelsPerMeter));

    // An offset beyond the DIB gives empty data; RLE then decodes nothing, and the uncompressed
    // size check fails.
    std::span<const uint8_t> data = bitsOffset <= dib.size() ? dib.subspan(bitsOffset) : std::span<const uint8_t>();
    if (h.compression == kRle8 || h.compression == kRle4) {
        decodeRunLengths(data, h, image);
        // Run-length images carry no alpha.
        if (alpha) alpha->clear();
        return true;
    }
    return decodeUncompressed(data, h, image, alpha);
}

bool decodeBitmapFile(std::span<const uint8_t> file, Image &image) {
    if (file.size() < kFileHeaderSize || file[0] != 'B' || file[1] != 'M') return image.fail(text::kNotBmp);
    // The DIB starts right after the 14-byte file header.
    std::span<const uint8_t> dib = file.subspan(kFileHeaderSize);
    size_t bitsOffset = dibBitsOffset(dib);
    // The stored offset counts from the file's start. With a 40-byte info header and no palette, a
    // stored 54 meets 14 + 40 and sets the offset to 40.
    uint32_t declared = qv::loadLE32(file.data() + 10);
    // The stored offset is used when it points past the headers into the file.
    if (bitsOffset != 0 && declared >= kFileHeaderSize + bitsOffset && declared <= file.size())
        bitsOffset = declared - kFileHeaderSize;
    if (!decodeDib(dib, bitsOffset, image)) return false;
    image.setFileType(kTypeBitmap);
    return true;
}

std::vector<uint8_t> encodeBitmapFile(const Image &image) {
    const size_t paletteBytes = image.bitsPerPixel() <= 8 ? 4 * image.palette().size() : 0;
    const size_t imageBytes = image.pixels().size();
    // An 8-bit image with 256 colours gives 14 + 40 + 1024 = 1078.
    const uint32_t offBits = uint32_t(kFileHeaderSize + kInfoHeaderSize + paletteBytes);
    // 96 dpi gives 96 / 0.0254 ≈ 3779.5, which rounds to 3780.
    auto pelsPerMeter = [](int32_t dpi) { return int32_t(std::lround(dpi / 0.0254)); };
    conv::ByteWriter w;
    w.u8('B');
    w.u8('M');
    w.u32(uint32_t(offBits + imageBytes));
    w.u32(0);
    w.u32(offBits);
    w.u32(uint32_t(kInfoHeaderSize));
    w.i32(image.width());
    w.i32(image.height());
    w.u16(1);
    w.u16(uint16_t(image.bitsPerPixel()));
    w.u32(kRgb);
    w.u32(uint32_t(imageBytes));
    w.i32(pelsPerMeter(image.dpiX()));
    w.i32(pelsPerMeter(image.dpiY()));
    // The colours-used count is written only when a palette is written.
    w.u32(paletteBytes ? uint32_t(image.palette().size()) : 0);
    w.u32(0);
    if (paletteBytes) {
        for (const PaletteEntry &e : image.palette()) {
            w.u8(e.blue);
            w.u8(e.green);
            w.u8(e.red);
            w.u8(0);
        }
    }
    // Pixel bytes follow the palette exactly as the image holds them.
    w.append(image.pixels());
    return w.take();
}

}  // namespace qvimage
