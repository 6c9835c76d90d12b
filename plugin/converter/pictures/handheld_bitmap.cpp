/*
 * Converts between colours and handheld pixel values and handles handheld pixel data: reading 1 to
 * 16-bit pixels from rows, run-length packing and unpacking, and choosing packed or raw data by
 * size. decodeHandheldBitmap ties these together. It parses a plain or version 2 header and
 * unpacks packed data, tolerating damage. It then reads each pixel with pixelValue, colours it
 * with handheldPixelColor and writes a bottom-up 24-bit Windows bitmap.
 */
#include "handheld_bitmap.h"

#include "byte_order.h"
#include "byte_stream.h"

#include <algorithm>
#include <cstring>

namespace conv {

namespace {

// The longest run or literal stretch, so every count fits a signed byte.
constexpr int kMaxRun = 127;

// The Palm OS 8-bit system palette: two blocks of 108 colour-cube entries
// (blue 255, 204, 153, then blue 102, 51, 0; red slowest, green fastest,
// the last entry of the second block left out), ten greys, five system
// colours, and black for the rest.
Rgb systemPaletteColor(uint8_t index) {
    // Examples: index 0 gives (255, 255, 255); index 108, the first of the second block, gives
    // (255, 255, 102); index 214 gives (0, 51, 0).
    static constexpr uint8_t kSteps[6] = {255, 204, 153, 102, 51, 0};
    if (index < 215) {
        int block = index / 108, i = index % 108;
        return {kSteps[i / 18], kSteps[i % 6], kSteps[block * 3 + (i / 6) % 3]};
    }
    static constexpr uint8_t kGreys[10] = {17, 34, 68, 85, 119, 136, 170, 187, 221, 238};
    if (index < 225) {
        uint8_t g = kGreys[index - 215];
        return {g, g, g};
    }
    static constexpr Rgb kSystem[5] = {{192, 192, 192}, {128, 0, 0}, {128, 0, 128}, {0, 128, 0}, {0, 128, 128}};
    if (index < 230) return kSystem[index - 225];
    return {0, 0, 0};
}

// Pixels below 8 bits are packed from the high bit down. At 2 bits, x = 5 starts at bit 10, so it
// is bits 5 and 4 of byte 1 (shift 4). 16-bit pixels are big-endian.
uint32_t pixelValue(const uint8_t *row, uint32_t x, unsigned bitsPerPixel) {
    if (bitsPerPixel == 16) return qv::loadBE16(row + 2 * size_t(x));
    if (bitsPerPixel == 8) return row[x];
    size_t bit = size_t(x) * bitsPerPixel;
    unsigned shift = 8 - bitsPerPixel - unsigned(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bitsPerPixel) - 1);
}

}  // namespace

Rgb handheldPixelColor(unsigned bitsPerPixel, uint32_t value) {
    switch (bitsPerPixel) {
    // At 1 bit, 1 is black. 2 and 4-bit values get darker as they grow, 4-bit in steps of 17 from
    // 255 down to 0.
    case 1: return value ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    case 2: {
        static constexpr uint8_t kGreys[4] = {255, 192, 128, 0};
        uint8_t g = kGreys[value & 3];
        return {g, g, g};
    }
    case 4: {
        auto g = uint8_t(255 - 17 * (value & 15));
        return {g, g, g};
    }
    case 8: return systemPaletteColor(uint8_t(value));
    default:
        // Any other depth is read as 5-6-5, each field scaled to 0..255; 0xF800 gives (255, 0, 0).
        return {uint8_t(((value >> 11) & 31) * 255 / 31), uint8_t(((value >> 5) & 63) * 255 / 63),
                uint8_t((value & 31) * 255 / 31)};
    }
}

uint16_t handheldColor16(uint8_t red, uint8_t green, uint8_t blue) {
    // Drops the low bits of each channel: (255, 128, 0) gives 31 << 11 | 32 << 5 | 0 = 0xFC00.
    return uint16_t((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
}

uint8_t handheldColor8(uint8_t red, uint8_t green, uint8_t blue) {
    // Each channel is cut to a step from 0 to 5 by dividing by 43, then placed in the colour cube:
    // blue step 5 - b picks block and sub-block, red and green the row and column. White gives 0
    // and (0, 0, 255) gives 95, which systemPaletteColor maps back to those colours.
    int r = red / 43, g = green / 43, b = blue / 43;
    int c = 5 - b;
    return uint8_t(95 + 6 * (c % 3) + 108 * (c / 3) - 18 * r - g);
}

size_t pictureRowBytes(uint32_t width, uint32_t bitsPerPixel) {
    // Bits are rounded up to whole bytes, then to an even count: 3 pixels at 8 bits take 4 bytes,
    // 320 at 16 bits take 640.
    size_t row = (size_t(bitsPerPixel) * width + 7) / 8;
    return row + (row & 1);
}

size_t pictureDataSize(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    return pictureRowBytes(width, bitsPerPixel) * height;
}

std::vector<uint8_t> compressPixels(std::span<const uint8_t> raw, uint32_t bitsPerPixel) {
    const size_t unit = bitsPerPixel == 16 ? 2 : 1;
    const size_t n = raw.size() / unit;
    // Compares whole units, so at 16 bits both bytes of a pixel must match.
    auto same = [&](size_t a, size_t b) { return std::memcmp(&raw[a * unit], &raw[b * unit], unit) == 0; };
    std::vector<uint8_t> out;
    auto count = [&](int c) {
        out.push_back(uint8_t(int8_t(c)));
        if (unit == 2) out.push_back(0);
    };
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < kMaxRun && same(i, i + run)) ++run;
        // Example: units A A A B C become the count 3 and A, then the count -2 and B C.
        if (run >= 2) {
            count(int(run));
            out.insert(out.end(), raw.begin() + i * unit, raw.begin() + (i + 1) * unit);
            i += run;
            continue;
        }
        size_t start = i;
        while (i < n && i - start < kMaxRun && !(i + 2 < n && same(i, i + 1) && same(i, i + 2))) ++i;
        count(-int(i - start));
        out.insert(out.end(), raw.begin() + start * unit, raw.begin() + i * unit);
    }
    return out;
}

bool decompressPixels(std::span<const uint8_t> packed, uint32_t bitsPerPixel, size_t size, std::vector<uint8_t> &raw,
                      PackedDamage damage) {
    const size_t unit = bitsPerPixel == 16 ? 2 : 1;
    const bool refuse = damage == PackedDamage::Refuse;
    raw.clear();
    // No more than the packed data can give, whatever size is claimed: a
    // count and its unit give at most kMaxRun units.
    raw.reserve(std::min(size, packed.size() / 2 * kMaxRun));
    size_t pos = 0;
    // Tolerant unpacking stops once size bytes are out. Refusing keeps reading counts, so any data
    // beyond size fails at its next count.
    while (pos < packed.size() && (refuse || raw.size() < size)) {
        if (refuse && packed.size() - pos < unit) return false;
        const auto c = int8_t(packed[pos]);
        // Each count takes a whole unit; at 16 bits the count's second byte is ignored.
        pos += unit;
        if (c == 0) {
            if (refuse) return false;
            continue;
        }
        if (c > 0) {
            // A run needs its unit and must fit the room left. When tolerated, a run past size is
            // cut by the loop below, and a run without its unit ends unpacking.
            if (pos + unit > packed.size() || size_t(c) * unit > size - raw.size()) {
                if (refuse) return false;
                if (pos + unit > packed.size()) break;
            }
            for (int k = 0; k < c && raw.size() < size; ++k)
                for (size_t b = 0; b < unit && raw.size() < size; ++b) raw.push_back(packed[pos + b]);
            pos += unit;
        } else {
            const size_t bytes = size_t(-int(c)) * unit;
            if (refuse && (packed.size() - pos < bytes || bytes > size - raw.size())) return false;
            for (size_t b = 0; b < bytes && pos < packed.size() && raw.size() < size; ++b) raw.push_back(packed[pos++]);
        }
    }
    // Refusing requires exactly size bytes; tolerating pads with zeros up to size.
    if (refuse) return raw.size() == size;
    raw.resize(size, 0);
    return true;
}

std::vector<uint8_t> choosePictureData(std::vector<uint8_t> raw, uint32_t bitsPerPixel) {
    std::vector<uint8_t> packed = compressPixels(raw, bitsPerPixel);
    // Compressed when its size plus 32 is no more than 80 % of the raw size plus 32.
    if (5 * (uint64_t(packed.size()) + 32) > 4 * (uint64_t(raw.size()) + 32)) return raw;
    return packed;
}

bool decodeHandheldBitmap(const std::vector<uint8_t> &data, std::vector<uint8_t> &bitmapFile) {
    constexpr size_t kPlainHeader = 10, kVersion2Header = 32;
    // Header: byte 0 is a plain bitmap's pixel data offset, byte 1 the version, then big-endian
    // width and height, and byte 6 the depth.
    if (data.size() < kPlainHeader) return false;
    const uint8_t *d = data.data();
    uint32_t width = qv::loadBE16(d + 2), height = qv::loadBE16(d + 4);
    unsigned bits = d[6];
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
    if (width == 0 || height == 0 || uint64_t(width) * height > kMaxHandheldBitmapPixels) return false;
    size_t minStride = (size_t(width) * bits + 7) / 8;

    std::vector<uint8_t> unpacked;
    const uint8_t *pixels = nullptr;
    size_t stride = 0;
    if (d[1] == 2) {
        if (data.size() < kVersion2Header) return false;
        bool packed = qv::loadBE16(d + 10) != 0;
        size_t pixelBytes = qv::loadBE32(d + 12);
        // The row stride comes from the pixel byte count and must lie between the tightest row and
        // 64 bytes more.
        stride = pixelBytes / height;
        if (stride < minStride || stride > minStride + 64) return false;
        if (packed) {
            // Tolerant unpacking always yields pixelBytes bytes, so every stride-long row read
            // below stays inside it.
            decompressPixels(std::span<const uint8_t>(d + kVersion2Header, data.size() - kVersion2Header), bits == 16 ? 16 : 8,
                             pixelBytes, unpacked, PackedDamage::Tolerate);
            pixels = unpacked.data();
        } else {
            if (pixelBytes > data.size() - kVersion2Header) return false;
            pixels = d + kVersion2Header;
        }
    } else {
        // A plain bitmap's stride is everything after the 10-byte header, split evenly over the
        // rows.
        stride = (data.size() - kPlainHeader) / height;
        size_t start = d[0];
        if (stride < minStride || start > data.size() || stride * height > data.size() - start) return false;
        pixels = d + start;
    }

    // Windows bitmap rows hold 3 bytes per pixel, padded to a multiple of 4: width 3 gives 12.
    size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    size_t imageBytes = rowBytes * height;
    ByteWriter w;
    w.u8('B');
    w.u8('M');
    // A 14-byte file header and a 40-byte info header put the pixels at 54.
    w.u32(uint32_t(54 + imageBytes));
    w.u32(0);
    w.u32(54);
    w.u32(40);
    w.u32(width);
    w.u32(height);
    w.u16(1);
    w.u16(24);
    w.zeros(24);  // no compression, sizes and colour counts left 0
    bitmapFile = w.take();
    bitmapFile.resize(54 + imageBytes, 0);
    uint8_t *out = bitmapFile.data() + 54;
    for (uint32_t y = 0; y < height; ++y) {
        // Windows bitmaps store the bottom row first, so output row y takes handheld row height -
        // 1 - y, and colours are written blue, green, red.
        const uint8_t *row = pixels + size_t(height - 1 - y) * stride;
        uint8_t *dest = out + size_t(y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            Rgb c = handheldPixelColor(bits, pixelValue(row, x, bits));
            dest[3 * x] = c.blue;
            dest[3 * x + 1] = c.green;
            dest[3 * x + 2] = c.red;
        }
    }
    return true;
}

}  // namespace conv
