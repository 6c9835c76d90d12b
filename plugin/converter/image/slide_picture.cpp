#include "slide_picture.h"

#include "byte_order.h"
#include "word_writer_pictures.h"

#include <algorithm>
#include <cstring>

namespace qvimage {

namespace {

constexpr int kMaxRun = 127;

size_t maxPictureData(uint32_t bitsPerPixel) { return bitsPerPixel == 16 ? kMaxPictureData16 : kMaxPictureData8; }

}  // namespace

uint16_t handheldColor16(uint8_t red, uint8_t green, uint8_t blue) {
    return uint16_t((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
}

uint8_t handheldColor8(uint8_t red, uint8_t green, uint8_t blue) {
    int r = red / 43, g = green / 43, b = blue / 43;
    int c = 5 - b;
    return uint8_t(95 + 6 * (c % 3) + 108 * (c / 3) - 18 * r - g);
}

size_t pictureRowBytes(uint32_t width, uint32_t bitsPerPixel) {
    size_t row = (size_t(bitsPerPixel) * width + 7) / 8;
    return row + (row & 1);
}

size_t pictureDataSize(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    return pictureRowBytes(width, bitsPerPixel) * height;
}

std::vector<uint8_t> compressPixels(std::span<const uint8_t> raw, uint32_t bitsPerPixel) {
    const size_t unit = bitsPerPixel == 16 ? 2 : 1;
    const size_t n = raw.size() / unit;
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

bool decompressPixels(std::span<const uint8_t> packed, uint32_t bitsPerPixel, size_t size, std::vector<uint8_t> &raw) {
    const size_t unit = bitsPerPixel == 16 ? 2 : 1;
    raw.clear();
    // No more than the packed data can give, whatever size is claimed: a
    // count and its unit give at most kMaxRun units.
    raw.reserve(std::min(size, packed.size() / 2 * kMaxRun));
    size_t pos = 0;
    while (pos < packed.size()) {
        if (packed.size() - pos < unit) return false;
        auto c = int8_t(packed[pos]);
        pos += unit;
        if (c == 0) return false;
        size_t units = c > 0 ? 1 : size_t(-int(c));
        if (packed.size() - pos < units * unit) return false;
        size_t produced = c > 0 ? size_t(c) * unit : units * unit;
        if (produced > size - raw.size()) return false;
        if (c > 0) {
            for (int k = 0; k < c; ++k) raw.insert(raw.end(), packed.begin() + pos, packed.begin() + pos + unit);
        } else {
            raw.insert(raw.end(), packed.begin() + pos, packed.begin() + pos + units * unit);
        }
        pos += units * unit;
    }
    return raw.size() == size;
}

std::vector<uint8_t> choosePictureData(std::vector<uint8_t> raw, uint32_t bitsPerPixel) {
    std::vector<uint8_t> packed = compressPixels(raw, bitsPerPixel);
    // Compressed when its size plus 32 is no more than 80 % of the raw size plus 32.
    if (5 * (uint64_t(packed.size()) + 32) > 4 * (uint64_t(raw.size()) + 32)) return raw;
    return packed;
}

std::optional<SlidesPicture> pictureFromImage(const Image &image) {
    if (!image.isValid() || image.width() > UINT16_MAX || image.height() > UINT16_MAX) return std::nullopt;
    const uint32_t bits = image.bitsPerPixel() > 8 ? 16 : 8;
    const auto width = uint32_t(image.width()), height = uint32_t(image.height());
    const size_t rowBytes = pictureRowBytes(width, bits);
    const size_t size = rowBytes * height;
    if (size > maxPictureData(bits)) return std::nullopt;

    std::vector<uint8_t> raw(size, 0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t *row = raw.data() + size_t(y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            PaletteEntry c = image.color(int32_t(x), int32_t(y));
            if (bits == 16) qv::storeBE16(row + 2 * x, handheldColor16(c.red, c.green, c.blue));
            else row[x] = handheldColor8(c.red, c.green, c.blue);
        }
    }
    SlidesPicture picture;
    picture.width = uint16_t(width);
    picture.height = uint16_t(height);
    picture.bitsPerPixel = uint16_t(bits);
    picture.data = choosePictureData(std::move(raw), bits);
    return picture;
}

namespace {

// Steps after loading: the picture size, then the handheld pixels.
std::optional<SlidesPicture> slidePicture(Image &image, bool loaded, std::string *error) {
    if (!loaded || !image.resample(kSlidePictureWidth, kSlidePictureHeight, 0)) {
        if (error) *error = image.error();
        return std::nullopt;
    }
    auto picture = pictureFromImage(image);
    if (!picture && error) *error = "picture too large";
    return picture;
}

}  // namespace

std::optional<SlidesPicture> makeSlidePicture(std::span<const uint8_t> metafile, std::string *error) {
    Image image;
    bool loaded = image.loadFromMemory(metafile, kTypeMetafile);
    return slidePicture(image, loaded, error);
}

std::optional<SlidesPicture> makeSlidePicture(const std::string &metafilePath, std::string *error) {
    Image image;
    bool loaded = image.load(metafilePath, kTypeMetafile);
    return slidePicture(image, loaded, error);
}

bool pictureToImage(const SlidesPicture &picture, Image &image, std::string &error) {
    const uint32_t bits = picture.bitsPerPixel;
    if (bits != 8 && bits != 16) {
        error = "picture of " + std::to_string(bits) + " bits per pixel";
        return false;
    }
    const size_t rowBytes = pictureRowBytes(picture.width, bits);
    const size_t size = rowBytes * picture.height;
    if (size > maxPictureData(bits)) {
        error = "picture of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                " pixels is too large";
        return false;
    }
    std::vector<uint8_t> unpacked;
    const std::vector<uint8_t> *raw = &picture.data;
    if (picture.data.size() != size) {
        if (!decompressPixels(picture.data, bits, size, unpacked)) {
            error = "picture data does not fit " + std::to_string(picture.width) + " x " +
                    std::to_string(picture.height) + " pixels";
            return false;
        }
        raw = &unpacked;
    }
    if (!image.create(picture.width, picture.height, 24)) {
        error = image.error();
        return false;
    }
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t *src = raw->data() + size_t(y) * rowBytes;
        uint8_t *dest = image.row(int32_t(y));
        for (uint32_t x = 0; x < picture.width; ++x) {
            uint32_t value = bits == 16 ? qv::loadBE16(src + 2 * x) : src[x];
            conv::Rgb c = conv::handheldPixelColor(bits, value);
            dest[3 * x] = c.blue, dest[3 * x + 1] = c.green, dest[3 * x + 2] = c.red;
        }
    }
    return true;
}

}  // namespace qvimage
