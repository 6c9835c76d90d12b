/*
 * Converts between the converter's Image and SlidesPicture. A metafile, from memory or a file, is
 * loaded, resampled to the slide picture size and packed into 8-bit or 16-bit handheld pixels, and
 * pictureToImage turns a picture back into a 24-bit Image. Both directions check the raw size,
 * pictureRowBytes times height, against the same per-depth limit before any pixel is touched.
 */
#include "slide_picture.h"

#include "byte_order.h"

#include <algorithm>
#include <cstring>

namespace qvimage {

namespace {

// Byte limit for a picture's raw pixels, by depth; both directions check against it.
size_t maxPictureData(uint32_t bitsPerPixel) { return bitsPerPixel == 16 ? kMaxPictureData16 : kMaxPictureData8; }

}  // namespace

std::optional<SlidesPicture> pictureFromImage(const Image &image) {
    // Both sides must fit the picture's 16-bit width and height fields.
    if (!image.isValid() || image.width() > UINT16_MAX || image.height() > UINT16_MAX) return std::nullopt;
    // Palette images of up to 8 bits become 8-bit pictures, and 24-bit images become 16-bit ones.
    const uint32_t bits = image.bitsPerPixel() > 8 ? 16 : 8;
    const auto width = uint32_t(image.width()), height = uint32_t(image.height());
    const size_t rowBytes = pictureRowBytes(width, bits);
    const size_t size = rowBytes * height;
    if (size > maxPictureData(bits)) return std::nullopt;

    // Zero-filled, so any byte of a row past its last pixel stays zero.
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
    // Mode 0 shrinks the 24-bit metafile drawing by area average when both sides exceed the slide
    // size, else it uses bilinear. A load failure and a resample failure both report the image's
    // own error.
    if (!loaded || !image.resample(kSlidePictureWidth, kSlidePictureHeight, 0)) {
        if (error) *error = image.error();
        return std::nullopt;
    }
    auto picture = pictureFromImage(image);
    // pictureFromImage gives no reason, so this text stands for every one of its refusals.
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
    // Data of exactly the raw size is used as it is; any other length goes through
    // decompressPixels, and raw points at whichever buffer holds the pixels.
    if (picture.data.size() != size) {
        if (!decompressPixels(picture.data, bits, size, unpacked)) {
            error = "picture data does not fit " + std::to_string(picture.width) + " x " +
                    std::to_string(picture.height) + " pixels";
            return false;
        }
        raw = &unpacked;
    }
    // The result is 24-bit whatever the picture's depth.
    if (!image.create(picture.width, picture.height, 24)) {
        error = image.error();
        return false;
    }
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t *src = raw->data() + size_t(y) * rowBytes;
        uint8_t *dest = image.row(int32_t(y));
        for (uint32_t x = 0; x < picture.width; ++x) {
            // 16-bit values are read big-endian, matching storeBE16 in pictureFromImage.
            uint32_t value = bits == 16 ? qv::loadBE16(src + 2 * x) : src[x];
            conv::Rgb c = conv::handheldPixelColor(bits, value);
            dest[3 * x] = c.blue, dest[3 * x + 1] = c.green, dest[3 * x + 2] = c.red;
        }
    }
    return true;
}

}  // namespace qvimage
