/*
 * Builds test files byte by byte and turns decoded images into QImages for comparison. bmpFile and
 * placeableWmf assemble files with LeWriter and compute their size, offset and checksum fields
 * from the parts they are given. toQImage and compareWithQt read every pixel through Image::color,
 * so pictures of any depth compare as RGB.
 */
#include "image_test_support.h"

#include <fstream>
#include <iterator>

namespace imagetest {

Bytes bmpFile(const BmpSpec &s) {
    // The pixel offset is 14 for the file header, plus the info header and extra. For example, an
    // 8-bit palette of 256 four-byte entries gives 14 + 40 + 1024 = 1078.
    const size_t header = s.core ? 12 : 40;
    LeWriter w;
    w.u8('B').u8('M').u32(uint32_t(14 + header + s.extra.size() + s.pixels.size())).u32(0);
    w.u32(uint32_t(14 + header + s.extra.size()));
    if (s.core) {
        // The core header holds width and height as 16-bit fields, so only their low 16 bits are
        // written.
        w.u32(12).u16(uint32_t(s.width)).u16(uint32_t(s.height)).u16(1).u16(s.bits);
    } else {
        w.u32(40).i32(s.width).i32(s.height).u16(1).u16(s.bits).u32(s.compression);
        w.u32(uint32_t(s.pixels.size())).i32(3780).i32(3780).u32(s.colorsUsed).u32(0);
    }
    w.raw(s.extra).raw(s.pixels);
    return w.bytes;
}

QImage toQImage(const qvimage::Image &image) {
    QImage out(image.width(), image.height(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            qvimage::PaletteEntry c = image.color(x, y);
            out.setPixel(x, y, qRgb(c.red, c.green, c.blue));
        }
    return out;
}

std::string compareWithQt(const Bytes &file) {
    qvimage::Image ours;
    // Our decoder runs first, so its failure is reported before Qt is tried.
    if (!ours.loadFromMemory(file, qvimage::kTypeBitmap)) return "ours failed: " + ours.error();
    QImage theirs = QImage::fromData(file.data(), int(file.size()), "BMP");
    if (theirs.isNull()) return "Qt cannot read it";
    if (theirs.width() != ours.width() || theirs.height() != ours.height()) return "sizes differ";
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            qvimage::PaletteEntry c = ours.color(x, y);
            QRgb q = theirs.pixel(x, y);
            if (qRed(q) != c.red || qGreen(q) != c.green || qBlue(q) != c.blue)
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": ours " + std::to_string(c.red) +
                       "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ", Qt's " +
                       std::to_string(qRed(q)) + "," + std::to_string(qGreen(q)) + "," + std::to_string(qBlue(q));
        }
    return "";
}

Bytes placeableWmf(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t unitsPerInch,
                   uint16_t objectCount, const std::vector<WmfRecord> &records, bool endRecord) {
    LeWriter body;
    // Record sizes are in 16-bit words. The 32-bit size and the function take 3 words, and each
    // parameter adds one. largest starts at the 3 words of the end record.
    size_t largest = 3;
    for (const WmfRecord &r : records) {
        body.u32(uint32_t(3 + r.params.size())).u16(r.function);
        for (int16_t p : r.params) body.i16(p);
        largest = std::max(largest, 3 + r.params.size());
    }
    if (endRecord) body.u32(3).u16(0);
    LeWriter w;
    w.u32(0x9AC6CDD7).u16(0).i16(left).i16(top).i16(right).i16(bottom).u16(unitsPerInch).u32(0);
    uint16_t sum = 0;
    // The checksum is the XOR of the ten 16-bit words written so far, which is the whole placeable
    // header before it.
    for (size_t i = 0; i < 20; i += 2) sum ^= uint16_t(w.bytes[i] | (w.bytes[i + 1] << 8));
    w.u16(sum);
    // The standard header that follows is 9 words, so the file size in words is 9 plus half the
    // body's bytes.
    w.u16(1).u16(9).u16(0x300).u32(uint32_t(9 + body.size() / 2)).u16(objectCount).u32(uint32_t(largest)).u16(0);
    w.raw(body.bytes);
    return w.bytes;
}

Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace imagetest
