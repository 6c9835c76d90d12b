// Helpers of the image tests: the GUI application metafile drawing needs,
// BMP and metafile files built field by field, and image comparisons.
#pragma once

#include "image.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace imagetest {

using Bytes = std::vector<uint8_t>;

// Creates the offscreen GUI application once, before the first test.
class GuiApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (QGuiApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "image_tests";
            static char *argv[] = {name, nullptr};
            qputenv("QT_QPA_PLATFORM", "offscreen");
            app_ = new QGuiApplication(argc, argv);
        }
    }

private:
    QGuiApplication *app_ = nullptr;
};

// Little-endian bytes, field by field.
class LeWriter {
public:
    LeWriter &u8(uint32_t v) { bytes.push_back(uint8_t(v)); return *this; }
    LeWriter &u16(uint32_t v) { return u8(v).u8(v >> 8); }
    LeWriter &u32(uint32_t v) { return u16(v).u16(v >> 16); }
    LeWriter &i16(int32_t v) { return u16(uint32_t(v)); }
    LeWriter &i32(int32_t v) { return u32(uint32_t(v)); }
    LeWriter &raw(const Bytes &b) { bytes.insert(bytes.end(), b.begin(), b.end()); return *this; }
    LeWriter &zeros(size_t n) { bytes.insert(bytes.end(), n, 0); return *this; }
    size_t size() const { return bytes.size(); }
    Bytes bytes;
};

// A bitmap file: file header, a 40-byte (or 12-byte core) header, then
// `extra` (masks, palette) and `pixels`.
struct BmpSpec {
    int32_t width = 2, height = 2;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    bool core = false;
    Bytes extra;   // masks and palette, as they follow the header
    Bytes pixels;
};
Bytes bmpFile(const BmpSpec &spec);

// Compares our decoding of `file` with Qt's BMP reader pixel by pixel;
// answers the first difference or "".
std::string compareWithQt(const Bytes &file);
QImage toQImage(const qvimage::Image &image);

// A placeable metafile: box, units per inch, object count and records
// (each given as function and 16-bit parameters; the size is added).
struct WmfRecord {
    uint16_t function;
    std::vector<int16_t> params;
};
Bytes placeableWmf(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t unitsPerInch,
                   uint16_t objectCount, const std::vector<WmfRecord> &records, bool endRecord = true);
// The parameters of a COLORREF, low word first.
inline std::vector<int16_t> colorParams(uint8_t r, uint8_t g, uint8_t b) {
    return {int16_t(r | (g << 8)), int16_t(b)};
}

Bytes readFile(const std::string &path);

}  // namespace imagetest
