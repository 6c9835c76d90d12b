/*
 * Checks the BMP codec of qvimage. Every supported header, depth and compression is decoded and
 * compared pixel by pixel with Qt's BMP reader, and images written by encodeBitmapFile are
 * reloaded through Qt. Each malformed file must fail with its own error text and leave the image
 * invalid. Files are built field by field with bmpFile from a BmpSpec, so each case changes one
 * field of a known-good file. Further tests cover run-length deltas and clipping, the load texts
 * of typed and detected attempts, refused save types and the size checks of Image::create.
 */
#include "bitmap_codec.h"
#include "image_test_support.h"

#include <QImage>

#include <filesystem>
#include <random>

using namespace qvimage;
using namespace imagetest;

namespace {

// n distinct palette entries (blue, green, red, 0).
Bytes palette(size_t n, size_t entrySize = 4) {
    // Each component is a different function of the index, cut to eight bits: index 2 gives blue
    // 74, green 233, red 202. Since 37 is odd, blue alone differs across all 256 indexes.
    Bytes p;
    for (size_t i = 0; i < n; ++i) {
        p.push_back(uint8_t(i * 37));
        p.push_back(uint8_t(255 - i * 11));
        p.push_back(uint8_t(i * 101));
        // Core-header palettes use three-byte entries, so the reserved fourth byte is left out for
        // them.
        if (entrySize == 4) p.push_back(0);
    }
    return p;
}

// A fixed seed gives the same bytes on every run, so a failing case repeats; only the low byte of
// each draw is kept.
Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t &v : b) v = uint8_t(rng());
    return b;
}

// The masks are written as consecutive 32-bit little-endian words, red first in the calls below.
// They go into BmpSpec.extra, right after the 40-byte header.
Bytes masks(std::initializer_list<uint32_t> values) {
    LeWriter w;
    for (uint32_t v : values) w.u32(v);
    return w.bytes;
}

}  // namespace

// Each case lists its BmpSpec fields in order: width, height, bits, compression, colours used,
// core, extra and pixels. A negative height makes the rows top-down. Pixel data is whole padded
// rows: 3 pixels at 24 bits take 9 bytes, padded to 12, so two rows take 24.
TEST(BitmapCodec, DecodesEveryFormLikeQtsReader) {
    struct Case {
        const char *what;
        BmpSpec spec;
    };
    // Rows are padded to four bytes; random pixels fill them.
    const Case cases[] = {
        {"24 bits, bottom-up", {3, 2, 24, 0, 0, false, {}, randomBytes(24, 1)}},
        {"24 bits, top-down", {3, -2, 24, 0, 0, false, {}, randomBytes(24, 2)}},
        {"core header, 24 bits", {3, 2, 24, 0, 0, true, {}, randomBytes(24, 3)}},
        {"core header, 8 bits with three-byte palette entries", {5, 3, 8, 0, 0, true, palette(256, 3), randomBytes(24, 4)}},
        {"1 bit", {10, 3, 1, 0, 0, false, palette(2), randomBytes(12, 5)}},
        {"4 bits", {5, 3, 4, 0, 0, false, palette(16), randomBytes(12, 6)}},
        {"8 bits with three colours used", {5, 2, 8, 0, 3, false, palette(3), {0, 1, 2, 1, 0, 0, 0, 0, 2, 2, 1, 0, 1, 0, 0, 0}}},
        {"8 bits, top-down", {5, -3, 8, 0, 0, false, palette(256), randomBytes(24, 7)}},
        {"RLE8 with runs, literals, end of line and end of bitmap", {6, 3, 8, 1, 4, false, palette(4),
          {3, 1, 0, 3, 2, 3, 0, 0, 0, 0,  // a run of three, three literal pixels (padded), end of line
           6, 2, 0, 0,                    // a full row
           0, 4, 1, 2, 3, 1, 2, 0, 0, 1}}},  // four literal pixels, a run, end of bitmap
        {"RLE4 with runs, literals, end of line and end of bitmap", {6, 3, 4, 2, 4, false, palette(4),
          {4, 0x12, 2, 0x33, 0, 0,       // four pixels alternating 1 and 2, a run of two
           0, 3, 0x31, 0x20, 3, 0x11, 0, 0,
           6, 0x23, 0, 1}}},
        {"16 bits 5-5-5", {3, 2, 16, 0, 0, false, {}, randomBytes(16, 8)}},
        {"16 bits 5-6-5 bit fields", {3, 2, 16, 3, 0, false, masks({0xF800, 0x07E0, 0x001F}), randomBytes(16, 9)}},
        {"32 bits", {3, 2, 32, 0, 0, false, {}, randomBytes(24, 10)}},
        {"32 bits with bit fields", {3, 2, 32, 3, 0, false, masks({0xFF0000, 0xFF00, 0xFF}), randomBytes(24, 11)}},
    };
    // compareWithQt answers "" on a match and describes the first mismatch otherwise; EXPECT_EQ
    // prints that text beside the case name.
    for (const Case &c : cases) EXPECT_EQ(compareWithQt(bmpFile(c.spec)), "") << c.what;
}

TEST(BitmapCodec, OurSavesReloadIdenticallyInQt) {
    for (int bits : {1, 4, 8, 24}) {
        Image image;
        ASSERT_TRUE(image.create(7, 5, bits));
        if (bits <= 8)
            for (size_t i = 0; i < image.palette().size(); ++i)
                image.palette()[i] = {uint8_t(i * 13), uint8_t(200 - i), uint8_t(i * 7)};
        std::mt19937 rng{uint32_t(bits)};
        for (int y = 0; y < 5; ++y)
            for (size_t b = 0; b < (size_t(7) * size_t(bits) + 7) / 8; ++b) image.row(y)[b] = uint8_t(rng());
        std::vector<uint8_t> file = encodeBitmapFile(image);
        QImage qt = QImage::fromData(file.data(), int(file.size()), "BMP");
        ASSERT_FALSE(qt.isNull()) << bits;
        // Both sides are compared in Format_RGB32, because Qt keeps its own format for each depth
        // and toQImage builds ours through Image::color.
        EXPECT_EQ(qt.convertToFormat(QImage::Format_RGB32), toQImage(image)) << bits << " bits";
    }
}

TEST(BitmapCodec, SaveGoesToTheFileAndLoadsBack) {
    auto path = std::filesystem::temp_directory_path() / "image_codec_save_test.bmp";
    Image image;
    ASSERT_TRUE(image.create(3, 2, 24));
    image.row(0)[0] = 200;
    ASSERT_TRUE(image.save(path.string(), kTypeBitmap));
    Image back;
    // kTypeDetect makes load find the type from the content, and fileType then reports which
    // decoder took it.
    ASSERT_TRUE(back.load(path.string(), kTypeDetect));
    EXPECT_EQ(back.fileType(), kTypeBitmap);
    EXPECT_EQ(back.pixels(), image.pixels());
    std::filesystem::remove(path);
}

TEST(BitmapCodec, EveryErrorText) {
    // Each case copies this spec through `with` and changes only the fields its description names.
    BmpSpec good{3, 2, 24, 0, 0, false, {}, Bytes(16, 0)};
    auto with = [&](auto change) {
        BmpSpec s = good;
        change(s);
        return bmpFile(s);
    };
    Bytes badHeaderSize = bmpFile(good);
    // Byte 14 is the first byte of the info header's size field, just after the 14-byte file
    // header. The header now claims 20 bytes, which is neither the core size nor the full size.
    badHeaderSize[14] = 20;
    // The single byte 200 is a run count whose pixel byte is missing; the load below is expected
    // to accept it.
    Bytes shortRle = with([](BmpSpec &s) { s.bits = 8, s.compression = 1, s.extra = palette(256), s.pixels = {200}; });
    struct Case {
        const char *what;
        Bytes file;
        const char *error;
    };
    // A file of 14 bytes holds the file header and nothing more. In the last-but-three case,
    // 100000 x 100000 pixels at 24 bits means rows of 300000 bytes, 30,000,000,000 bytes in all.
    const Case cases[] = {
        {"no BM", Bytes{'X', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, text::kNotBmp},
        {"file header only", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, text::kBmpInfo},
        {"header of 20 bytes", badHeaderSize, text::kBmpInfo},
        {"2 bits per pixel", with([](BmpSpec &s) { s.bits = 2; }), text::kBmpInfo},
        {"24 bits run-length", with([](BmpSpec &s) { s.compression = 1; }), text::kUnknownCompression},
        {"32 bits as JPEG", with([](BmpSpec &s) { s.bits = 32, s.compression = 4; }), text::kUnknownCompression},
        {"8 bits with RLE4", with([](BmpSpec &s) { s.bits = 8, s.compression = 2, s.extra = palette(256); }), text::kCompression},
        {"zero width", with([](BmpSpec &s) { s.width = 0; }), text::kBadSize},
        {"zero height", with([](BmpSpec &s) { s.height = 0; }), text::kBadSize},
        {"above the memory limit", with([](BmpSpec &s) { s.width = 100000, s.height = 100000; }), text::kTooLarge},
        {"rows missing", with([](BmpSpec &s) { s.pixels.resize(10); }), text::kBmpData},
        {"zero bit-field mask", with([](BmpSpec &s) { s.bits = 16, s.compression = 3, s.extra = masks({0xF800, 0, 0x1F}); }), text::kBmpInfo},
        {"palette cut short", with([](BmpSpec &s) { s.bits = 8, s.extra = palette(10), s.pixels.clear(); }), text::kBmpInfo},
    };
    for (const Case &c : cases) {
        Image image;
        // Each case starts from a fresh Image, so the isValid check shows what the failed load
        // itself leaves.
        EXPECT_FALSE(image.loadFromMemory(c.file, kTypeBitmap)) << c.what;
        EXPECT_EQ(image.error(), c.error) << c.what;
        EXPECT_FALSE(image.isValid()) << c.what;
    }
    // Run-length data that ends early leaves the rest of the picture at index 0.
    Image rle;
    EXPECT_TRUE(rle.loadFromMemory(shortRle, kTypeBitmap)) << rle.error();
}

TEST(BitmapCodec, RunLengthDeltasSkipPixelsThatStayAtIndexZero) {
    // Two pixels of 1, a delta one right and one up, one pixel of 2.
    BmpSpec s{4, 3, 8, 1, 4, false, palette(4), {2, 1, 0, 2, 1, 1, 1, 2, 0, 1}};
    Image image;
    ASSERT_TRUE(image.loadFromMemory(bmpFile(s), kTypeBitmap)) << image.error();
    // Image rows count from the top, so the file's first, bottom row is row 2. The run fills x 0
    // and 1 there. The delta then moves from x 2 to x 3 one row up, and the single pixel lands at
    // row 1, x 3.
    const uint8_t *bottom = image.row(2), *middle = image.row(1), *top = image.row(0);
    EXPECT_EQ(Bytes(bottom, bottom + 4), (Bytes{1, 1, 0, 0}));
    EXPECT_EQ(Bytes(middle, middle + 4), (Bytes{0, 0, 0, 2}));
    EXPECT_EQ(Bytes(top, top + 4), (Bytes{0, 0, 0, 0}));
}

TEST(BitmapCodec, RunLengthsNeverWriteOutsideThePicture) {
    // Runs and literals past the row end, deltas past the picture, a huge
    // palette count: all cut, nothing read or written outside.
    BmpSpec s{3, 2, 8, 1, 100000, false, palette(256),
              {255, 1, 0, 0, 0, 2, 255, 255, 5, 1, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 255, 7, 255, 7, 0, 1}};
    Image image;
    ASSERT_TRUE(image.loadFromMemory(bmpFile(s), kTypeBitmap)) << image.error();
    EXPECT_EQ(image.width(), 3);
    // colorsUsed claims 100000 entries but the file holds 256, and the palette comes out at 256.
    EXPECT_EQ(image.palette().size(), 256u);
    // In this two-row picture, row 1 is the bottom row. Its first pixel comes from the run of 255,
    // which was cut to the row's three pixels.
    EXPECT_EQ(image.row(1)[0], 1);  // the bottom row, first run
}

TEST(ImageLoad, TextsOfTheTypedAttemptAndOfDetection) {
    const Bytes bmp = bmpFile({2, 2, 24, 0, 0, false, {}, Bytes(16, 0x80)});
    Bytes damagedBmp = bmp;
    // 60 bytes keep both headers (14 + 40 = 54) and six of the sixteen pixel bytes.
    damagedBmp.resize(60);
    struct Case {
        const char *what;
        Bytes bytes;
        int32_t type;
        bool ok;
        const char *error;
    };
    // A typed attempt that fails reports its own decoder's text. Detection that finds no reader
    // reports kUnknownFormat. A file that detection recognises loads even under a wrong or unknown
    // type number.
    const Case cases[] = {
        {"empty file, detect", {}, kTypeDetect, false, text::kUnknownFormat},
        {"garbage as bitmap keeps the bitmap's text", Bytes(100, 7), kTypeBitmap, false, text::kNotBmp},
        {"garbage as metafile keeps the metafile's text", Bytes(100, 7), kTypeMetafile, false, text::kCorruptedWmf},
        {"damaged bitmap, typed", damagedBmp, kTypeBitmap, false, text::kBmpData},
        {"damaged bitmap, detect", damagedBmp, kTypeDetect, false, text::kUnknownFormat},
        {"a bitmap named as metafile is found by detection", bmp, kTypeMetafile, true, ""},
        {"unknown type number detects", bmp, 9, true, ""},
    };
    for (const Case &c : cases) {
        Image image;
        EXPECT_EQ(image.loadFromMemory(c.bytes, c.type), c.ok) << c.what;
        EXPECT_EQ(image.error(), c.error) << c.what;
    }
    Image missing;
    // A path that cannot be opened fails with kCannotRead, even when the type is given.
    EXPECT_FALSE(missing.load("/nonexistent/picture.bmp", kTypeBitmap));
    EXPECT_EQ(missing.error(), text::kCannotRead);
}

TEST(ImageSave, RefusesMetafilesAndUnknownTypes) {
    Image image;
    ASSERT_TRUE(image.create(1, 1, 24));
    EXPECT_FALSE(image.save("/tmp/never-written.wmf", kTypeMetafile));
    EXPECT_EQ(image.error(), text::kSaveMetafile);
    EXPECT_FALSE(image.save("/tmp/never-written.xyz", 5));
    EXPECT_EQ(image.error(), text::kEncodeUnknown);
    EXPECT_FALSE(std::filesystem::exists("/tmp/never-written.wmf"));
}

TEST(ImageCreate, SizesAreCheckedInSixtyFourBitsAgainstTheLimit) {
    Image image;
    EXPECT_FALSE(image.create(-1, 5, 24));
    EXPECT_EQ(image.error(), text::kBadSize);
    EXPECT_FALSE(image.create(65536, 65536, 24));  // 12 GB: no 32-bit wrap lets it through
    EXPECT_EQ(image.error(), text::kTooLarge);
    image.setMemoryLimit(1000);
    // At 1 bit, 100 x 100 pixels need 13-byte rows padded to 16, which is 1600 bytes, over the
    // limit of 1000.
    EXPECT_FALSE(image.create(100, 100, 1));
    EXPECT_EQ(image.error(), text::kTooLarge);
    // 3 bits is raised to 4. A row of 10 pixels is then 40 bits, 5 bytes, padded to the four-byte
    // multiple 8.
    ASSERT_TRUE(image.create(10, 10, 3));
    EXPECT_EQ(image.bitsPerPixel(), 4) << "bits go up to 1, 4, 8 or 24";
    EXPECT_EQ(image.stride(), 8u);
}
