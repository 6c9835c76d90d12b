/*
 * Tests the metafile path of qvimage: the picture size taken from a placeable header or an
 * enhanced header's frame, and the player that draws records into a 24-bit image that starts
 * white. The test assembles its files with placeableWmf and emfFile from records given as function
 * numbers and fields. Each case then checks colours at chosen pixels after the mapping from
 * logical units to pixels. Damaged or out-of-range records must fail with kCorruptedWmf, while
 * objects never made or a short object table let drawing go on. Real corpus files are checked for
 * size and error text, and symbolToUnicode for chosen codes.
 */
#include "corpus_dir.h"
#include "image_test_support.h"
#include "metafile_player.h"
#include "symbol_encoding.h"

#include <QRect>

#include <map>

using namespace qvimage;
using namespace imagetest;

namespace {

constexpr uint16_t kCreateBrush = 0x02FC, kSelectObject = 0x012D, kRectangle = 0x041B, kPolygon = 0x0324;
constexpr uint16_t kSetWindowExt = 0x020C, kCreateFont = 0x02FB, kTextOut = 0x0521, kStretchDib = 0x0F43;
constexpr uint16_t kCreatePen = 0x02FA;

// The brush parameters are a leading 0, the two colour words from colorParams and a trailing 0.
WmfRecord solidBrush(uint8_t r, uint8_t g, uint8_t b) {
    auto c = colorParams(r, g, b);
    return {kCreateBrush, {0, c[0], c[1], 0}};
}
// Rectangle parameters are stored bottom first, so the arguments are turned around here.
WmfRecord rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    return {kRectangle, {bottom, right, top, left}};
}

bool isColor(const Image &image, int x, int y, PaletteEntry expected) { return image.color(x, y) == expected; }

// An enhanced metafile on a reference device of 10 pixels per millimetre:
// the header with its bounds (device pixels) and frame (hundredths of a
// millimetre), the records (type and 32-bit fields; the size is added) and
// the end record.
struct EmfRecord {
    uint32_t type;
    std::vector<int32_t> fields;
};
// Each record is its type, its size in bytes (8 plus four per field) and its fields; the end
// record of 20 bytes follows. The header is 88 bytes, and its record count adds 2 for the header
// and the end record. The header counts 4 objects. A device of 1000 x 1000 pixels over 100 x 100
// millimetres gives 10 pixels per millimetre.
Bytes emfFile(QRect bounds, QRect frame, const std::vector<EmfRecord> &records) {
    LeWriter body;
    for (const EmfRecord &r : records) {
        body.u32(r.type).u32(uint32_t(8 + 4 * r.fields.size()));
        for (int32_t f : r.fields) body.i32(f);
    }
    body.u32(14).u32(20).u32(0).u32(16).u32(20);
    LeWriter emf;
    emf.u32(1).u32(88).i32(bounds.left()).i32(bounds.top()).i32(bounds.right()).i32(bounds.bottom());
    emf.i32(frame.left()).i32(frame.top()).i32(frame.right()).i32(frame.bottom());
    emf.u32(0x464D4520).u32(0x10000).u32(uint32_t(88 + body.size())).u32(uint32_t(records.size() + 2));
    emf.u16(4).u16(0).u32(0).u32(0).u32(0);
    emf.i32(1000).i32(1000).i32(100).i32(100);
    emf.raw(body.bytes);
    return emf.bytes;
}
// Stock objects are named by indexes with the high bit set; the other constants are record types.
constexpr uint32_t kEmfBrush = 39, kEmfSelect = 37, kEmfRectangle = 43, kEmfStockNullPen = 0x80000008;
constexpr uint32_t kEmfPen = 38, kEmfStockBlackBrush = 0x80000004, kEmfMoveTo = 27, kEmfLineTo = 54;
constexpr uint32_t kEmfFillMode = 19, kEmfBeginPath = 59, kEmfEndPath = 60, kEmfCloseFigure = 61, kEmfFillPath = 62;
constexpr uint32_t kEmfStrokeAndFillPath = 63, kEmfWidenPath = 66;
// The colour is a COLORREF of the form 0x00BBGGRR, so 0xFF0000 draws blue and 0x0000FF red, as the
// tests below expect.
EmfRecord emfBrush(uint32_t index, uint32_t colorRef) { return {kEmfBrush, {int32_t(index), 0, int32_t(colorRef), 0}}; }

}  // namespace

TEST(MetafileCorpus, EveryFileLoadsAtItsSizeOrFailsAsStated) {
    QV_CORPUS_OR_SKIP(dir, "metafile");
    struct Expected {
        int32_t width, height;
        const char *error;
    };
    const std::map<std::string, Expected> expected = {
        {"60677.wmf", {1693, 1142, ""}},
        {"santa.wmf", {180, 194, ""}},
        {"vector_image.emf", {707, 580, ""}},  // the frame, a little larger than the bounds
        {"64716_image1.wmf", {61, 41, ""}},
        {"64716_image2.wmf", {194, 49, ""}},
        {"64716_image3.wmf", {445, 520, ""}},
        {"SimpleEMF_mac.emf", {825, 1168, ""}},
        {"SimpleEMF_windows.emf", {240, 180, ""}},  // the frame is landscape, the bounds portrait
        {"61338.wmf", {0, 0, text::kCorruptedWmf}},  // no placeable header
        {"testException2.doc-2.wmf", {0, 0, text::kCorruptedWmf}},
    };
    // The error text is compared before the success check, so a failed load shows its text, and
    // the size checks run only after a success.
    for (const auto &[name, e] : expected) {
        Image image;
        bool ok = image.load((dir / name).string(), kTypeMetafile);
        EXPECT_EQ(image.error(), e.error) << name;
        if (!ok) continue;
        EXPECT_EQ(image.width(), e.width) << name;
        EXPECT_EQ(image.height(), e.height) << name;
        EXPECT_EQ(image.bitsPerPixel(), 24) << name;
        EXPECT_EQ(image.fileType(), kTypeMetafile) << name;
    }
}

TEST(MetafileSize, BoxUnitsAndTheFourThousandPixelCap) {
    struct Case {
        const char *what;
        Bytes file;
        int32_t width, height;
        const char *error;
    };
    // Units become pixels at 96 per inch. 100 units at 72 per inch is 133.3, cut to 133, and 50
    // units give 66.7, cut to 66. The 4000 cap keeps the proportion, so 6000 x 3000 becomes 4000 x
    // 2000.
    const Case cases[] = {
        {"6000 x 3000 at 96 units per inch is cut to 4000 x 2000", placeableWmf(0, 0, 6000, 3000, 96, 0, {}), 4000, 2000, ""},
        {"one inch at 1440 units per inch", placeableWmf(-720, -720, 720, 720, 1440, 0, {}), 96, 96, ""},
        {"sizes truncate", placeableWmf(0, 0, 100, 50, 72, 0, {}), 133, 66, ""},
        {"empty box", placeableWmf(10, 10, 10, 50, 96, 0, {}), 0, 0, text::kEmptyWmf},
        {"negative extent", placeableWmf(50, 0, 10, 50, 96, 0, {}), 0, 0, text::kEmptyWmf},
        {"less than a pixel", placeableWmf(0, 0, 1, 1, 1440, 0, {}), 0, 0, text::kEmptyWmf},
        {"no units per inch", placeableWmf(0, 0, 100, 100, 0, 0, {}), 0, 0, text::kCorruptedWmf},
    };
    for (const Case &c : cases) {
        std::string error;
        auto size = metafileSize(c.file, error);
        EXPECT_EQ(error, c.error) << c.what;
        // metafileSize answers no size when it sets an error, so width and height are checked only
        // when one came back.
        if (!size) continue;
        EXPECT_EQ(size->width, c.width) << c.what;
        EXPECT_EQ(size->height, c.height) << c.what;
    }
    Image big;
    // The drawing scales with the cap. A rectangle over the whole 6000 x 3000 box still covers
    // 2000, 1000, the middle of the reduced picture.
    ASSERT_TRUE(big.loadFromMemory(placeableWmf(0, 0, 6000, 3000, 96, 1, {solidBrush(0, 0, 255), {kSelectObject, {0}}, rectangle(0, 0, 6000, 3000)}), kTypeMetafile));
    EXPECT_EQ(big.width(), 4000);
    EXPECT_EQ(big.height(), 2000);
    EXPECT_TRUE(isColor(big, 2000, 1000, {0, 0, 255}));
}

TEST(MetafilePlayer, DrawsShapesThroughTheMapping) {
    // The box is 100 x 100 pixels; the window makes logical units half pixels.
    Bytes wmf = placeableWmf(0, 0, 100, 100, 96, 2,
                             {{kSetWindowExt, {200, 200}},
                              solidBrush(255, 0, 0),
                              {kSelectObject, {0}},
                              rectangle(40, 40, 160, 160)});
    Image image;
    ASSERT_TRUE(image.loadFromMemory(wmf, kTypeMetafile)) << image.error();
    // Logical 40 to 160 maps to pixels 20 to 80, so pixel 50 is inside and 85 and 10 are outside.
    EXPECT_TRUE(isColor(image, 50, 50, {255, 0, 0}));
    EXPECT_TRUE(isColor(image, 10, 10, {255, 255, 255})) << "the picture starts white";
    EXPECT_TRUE(isColor(image, 85, 50, {255, 255, 255}));
}

TEST(MetafilePlayer, DrawsTextAndBitmaps) {
    // A 16-pixel "Arial" font, then text; a 2 x 1 DIB stretched over the right half.
    std::vector<int16_t> font = {-16, 0, 0, 0, 700, 0, 0, 0, 0};
    const char face[6] = {'A', 'r', 'i', 'a', 'l', 0};
    // The face name goes two characters to each 16-bit parameter, the first in the low byte; the
    // terminating 0 ends the last word.
    for (int i = 0; i < 6; i += 2) font.push_back(int16_t(uint8_t(face[i]) | (uint8_t(face[i + 1]) << 8)));
    LeWriter dib;
    dib.u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(8).i32(0).i32(0).u32(0).u32(0);
    // Pixels are stored blue, green, red: green first, then blue. Two zero bytes pad the 6-byte
    // row to 8, the image size given in the header.
    dib.u8(0).u8(255).u8(0).u8(255).u8(0).u8(0).u16(0);  // green, blue
    // After the two words of the raster operation come a 0, then source height 1, width 2, y 0 and
    // x 0. Then come destination height 100, width 50, y 0 and x 50. The two pixels therefore
    // cover the right half: green up to x 74, blue from 75.
    std::vector<int16_t> blit = {int16_t(0x0020), int16_t(0x00CC), 0, 1, 2, 0, 0, 100, 50, 0, 50};
    for (size_t i = 0; i < dib.size(); i += 2) blit.push_back(int16_t(dib.bytes[i] | (dib.bytes[i + 1] << 8)));
    Bytes wmf = placeableWmf(0, 0, 100, 100, 96, 1,
                             {{kCreateFont, font}, {kSelectObject, {0}},
                              {kTextOut, {4, int16_t('W' | ('W' << 8)), int16_t('W' | ('W' << 8)), 10, 2}},
                              {kStretchDib, blit}});
    Image image;
    ASSERT_TRUE(image.loadFromMemory(wmf, kTypeMetafile)) << image.error();
    // The text record gives four W's at y 10, x 2. Counting dark pixels in x 2 to 47 and y 10 to
    // 29 shows the glyphs were drawn without depending on their exact shapes.
    int dark = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 2; x < 48; ++x) dark += image.color(x, y).red < 128;
    EXPECT_GT(dark, 40) << "the text is drawn";
    EXPECT_TRUE(isColor(image, 60, 50, {0, 255, 0}));
    EXPECT_TRUE(isColor(image, 90, 50, {0, 0, 255}));
}

TEST(MetafilePlayer, DrawsEnhancedMetafiles) {
    LeWriter emf;
    // The frame is 2645 x 1322 hundredths of a millimetre on a device of 1024 x 768 pixels over
    // 270 x 203 mm. That is about 100.3 x 50.0 pixels, matching the expected 100 x 50.
    emf.u32(1).u32(88).i32(0).i32(0).i32(100).i32(50).i32(0).i32(0).i32(2645).i32(1322);
    emf.u32(0x464D4520).u32(0x10000).u32(0).u32(5).u16(2).u16(0).u32(0).u32(0).u32(0);
    emf.i32(1024).i32(768).i32(270).i32(203);
    emf.u32(39).u32(24).u32(1).u32(0).u32(0x00FF00).u32(0);  // green solid brush at index 1
    emf.u32(37).u32(12).u32(1);                              // select it
    emf.u32(43).u32(24).i32(10).i32(10).i32(90).i32(40);     // rectangle
    emf.u32(14).u32(20).u32(0).u32(16).u32(20);              // end
    Bytes bytes = emf.bytes;
    qvimage::Image image;
    ASSERT_TRUE(image.loadFromMemory(bytes, kTypeMetafile)) << image.error();
    EXPECT_EQ(image.width(), 100);
    EXPECT_EQ(image.height(), 50);
    EXPECT_TRUE(isColor(image, 50, 25, {0, 255, 0}));
    EXPECT_TRUE(isColor(image, 5, 5, {255, 255, 255}));
    // A record that claims more than the file holds.
    Bytes damaged = bytes;
    // Byte 92 is the low byte of the first record's size, after the 88-byte header and the 4-byte
    // type. Its 24 becomes 240, which runs past the file's 168 bytes.
    damaged[88 + 4] = 0xF0;
    EXPECT_FALSE(image.loadFromMemory(damaged, kTypeMetafile));
    EXPECT_EQ(image.error(), text::kCorruptedWmf);
}

TEST(MetafilePlayer, EnhancedMetafilesAreSizedAndPlacedByTheirFrame) {
    // The frame is 200 x 100 device pixels; the bounds hold only what was
    // drawn, a square in the right half, and say nothing of the picture's
    // proportions.
    const std::vector<EmfRecord> square = {emfBrush(1, 0xFF0000), {kEmfSelect, {1}},
                                           {kEmfRectangle, {150, 20, 190, 60}}};
    struct Case {
        const char *what;
        QRect bounds;
    };
    for (const Case &c : {Case{"bounds of the ink", QRect(QPoint(150, 20), QPoint(189, 59))},
                          Case{"empty bounds", QRect(QPoint(0, 0), QPoint(-1, -1))}}) {
        Image image;
        ASSERT_TRUE(image.loadFromMemory(emfFile(c.bounds, QRect(QPoint(0, 0), QPoint(2000, 1000)), square),
                                         kTypeMetafile))
            << c.what << ": " << image.error();
        // The frame of 2000 x 1000 hundredths of a millimetre is 20 x 10 mm, 200 x 100 pixels at
        // 10 per millimetre, whatever the bounds hold.
        EXPECT_EQ(image.width(), 200) << c.what;
        EXPECT_EQ(image.height(), 100) << c.what;
        EXPECT_TRUE(isColor(image, 170, 40, {0, 0, 255})) << c.what;
        EXPECT_TRUE(isColor(image, 140, 40, {255, 255, 255})) << c.what;
        EXPECT_TRUE(isColor(image, 170, 70, {255, 255, 255})) << c.what;
    }
    // Without a frame the bounds give the picture.
    Image image;
    // emfFile writes the corners, so right minus left gives 80 here, although QRect itself counts
    // 81 pixels across.
    ASSERT_TRUE(image.loadFromMemory(emfFile(QRect(QPoint(0, 0), QPoint(80, 40)), QRect(), square), kTypeMetafile));
    EXPECT_EQ(image.width(), 80);
    EXPECT_EQ(image.height(), 40);
}

TEST(MetafilePlayer, RectangleWithoutPenLeavesOutItsRightAndBottomEdge) {
    // A background rectangle over the whole picture, without a pen, then a
    // red one from 10 to 20: the device fills pixels 10 to 18 of the second
    // and shows the white background at 19.
    Bytes emf = emfFile(QRect(QPoint(0, 0), QPoint(49, 49)), QRect(QPoint(0, 0), QPoint(500, 500)),
                        {emfBrush(1, 0xFFFFFF), emfBrush(2, 0x0000FF), {kEmfSelect, {int32_t(kEmfStockNullPen)}},
                         {kEmfSelect, {1}}, {kEmfRectangle, {0, 0, 50, 50}}, {kEmfSelect, {2}},
                         {kEmfRectangle, {10, 10, 20, 20}}});
    Image image;
    ASSERT_TRUE(image.loadFromMemory(emf, kTypeMetafile)) << image.error();
    EXPECT_TRUE(isColor(image, 10, 10, {255, 0, 0}));
    EXPECT_TRUE(isColor(image, 18, 18, {255, 0, 0}));
    EXPECT_TRUE(isColor(image, 19, 15, {255, 255, 255}));
    EXPECT_TRUE(isColor(image, 15, 19, {255, 255, 255}));
}

TEST(MetafilePlayer, PathsAreFilledAndStrokedAsTheirBracketSays) {
    const QRect bounds(QPoint(0, 0), QPoint(99, 99)), frame(QPoint(0, 0), QPoint(1000, 1000));
    const std::vector<EmfRecord> blackPen = {{kEmfPen, {1, 0, 3, 0, 0}}, {kEmfSelect, {1}},
                                             {kEmfSelect, {int32_t(kEmfStockBlackBrush)}}};
    // The pen and stock black brush go ahead of each case's records, so every path is stroked and
    // filled with them.
    auto with = [&](std::vector<EmfRecord> records) {
        records.insert(records.begin(), blackPen.begin(), blackPen.end());
        Image image;
        EXPECT_TRUE(image.loadFromMemory(emfFile(bounds, frame, records), kTypeMetafile)) << image.error();
        return image;
    };
    // An open stroke widened by the pen, then filled: a thin V, not the
    // triangle it spans.
    Image v = with({{kEmfBeginPath, {}}, {kEmfMoveTo, {10, 10}}, {kEmfLineTo, {50, 90}}, {kEmfLineTo, {90, 10}},
                    {kEmfEndPath, {}}, {kEmfWidenPath, {}}, {kEmfFillPath, {0, 0, 99, 99}}});
    // Point 30, 50 lies on the segment from 10, 10 to 50, 90, where x = 10 + (y - 10) / 2. Point
    // 50, 40 lies between the arms, which a filled triangle would cover.
    EXPECT_TRUE(isColor(v, 30, 50, {0, 0, 0})) << "on the stroke";
    EXPECT_TRUE(isColor(v, 50, 40, {255, 255, 255})) << "inside the V";

    // A five-pointed star, stroked and filled: its middle is left out in
    // the alternate fill mode and filled in the winding one.
    const std::vector<EmfRecord> star = {{kEmfBeginPath, {}}, {kEmfMoveTo, {50, 10}}, {kEmfLineTo, {74, 82}},
                                         {kEmfLineTo, {12, 38}}, {kEmfLineTo, {88, 38}}, {kEmfLineTo, {26, 82}},
                                         {kEmfCloseFigure, {}}, {kEmfEndPath, {}},
                                         {kEmfStrokeAndFillPath, {0, 0, 99, 99}}};
    for (int32_t mode : {1, 2}) {
        std::vector<EmfRecord> records = {{kEmfFillMode, {mode}}};
        records.insert(records.end(), star.begin(), star.end());
        Image image = with(records);
        EXPECT_TRUE(isColor(image, 50, 20, {0, 0, 0})) << "a point of the star, mode " << mode;
        // Point 50, 52 lies in the inner pentagon, which the crossing edges wind twice: the
        // alternate mode leaves it white and the winding mode fills it black.
        EXPECT_TRUE(isColor(image, 50, 52, mode == 1 ? PaletteEntry{255, 255, 255} : PaletteEntry{0, 0, 0}))
            << "the middle, mode " << mode;
        EXPECT_TRUE(isColor(image, 5, 90, {255, 255, 255})) << "outside, mode " << mode;
    }
}

// Public comment records carrying a Windows metafile, split in `pieces`.
std::vector<EmfRecord> windowsMetafileComments(const Bytes &wmf, size_t pieces) {
    std::vector<EmfRecord> records;
    // Each piece is the size divided by pieces, rounded up to a multiple of 4. For example, 100
    // bytes in 3 gives 36, so the pieces are 36, 36 and 28.
    const size_t step = (wmf.size() / pieces + 3) / 4 * 4;
    for (size_t at = 0; at < wmf.size(); at += step) {
        Bytes piece(wmf.begin() + at, wmf.begin() + std::min(wmf.size(), at + step));
        const size_t length = piece.size();
        // The last piece is padded with zeros to a whole field, while its length field keeps the
        // real byte count.
        piece.resize((length + 3) / 4 * 4, 0);
        // The first field counts the data that follows it: the six fields after it, 24 bytes, plus
        // the unpadded piece.
        EmfRecord r{70, {int32_t(24 + length), 0x43494447, int32_t(0x80000001), 0x300, 0, 0, int32_t(length)}};
        // Bytes go into the fields four at a time, low byte first, so writing them with i32
        // restores the original order.
        for (size_t i = 0; i < piece.size(); i += 4)
            r.fields.push_back(int32_t(piece[i] | (piece[i + 1] << 8) | (piece[i + 2] << 16) | (uint32_t(piece[i + 3]) << 24)));
        records.push_back(r);
    }
    return records;
}

TEST(MetafilePlayer, EnhancedMetafileCarryingAWindowsMetafileDrawsThatOne) {
    // The enhanced records paint everything black; the Windows metafile
    // they carry draws a red square on white.
    const Bytes wmf = placeableWmf(0, 0, 100, 100, 96, 1, {solidBrush(255, 0, 0), {kSelectObject, {0}},
                                                          rectangle(10, 10, 50, 50)});
    const std::vector<EmfRecord> black = {{kEmfSelect, {int32_t(kEmfStockBlackBrush)}},
                                          {kEmfRectangle, {0, 0, 100, 100}}};
    auto draw = [&](const Bytes &carried, size_t pieces) {
        std::vector<EmfRecord> records = windowsMetafileComments(carried, pieces);
        records.insert(records.end(), black.begin(), black.end());
        Image image;
        EXPECT_TRUE(image.loadFromMemory(emfFile(QRect(QPoint(0, 0), QPoint(99, 99)),
                                                 QRect(QPoint(0, 0), QPoint(1000, 1000)), records),
                                         kTypeMetafile))
            << image.error();
        return image;
    };
    for (size_t pieces : {1, 3}) {
        Image image = draw(wmf, pieces);
        EXPECT_TRUE(isColor(image, 30, 30, {255, 0, 0})) << pieces << " pieces";
        EXPECT_TRUE(isColor(image, 80, 80, {255, 255, 255})) << pieces << " pieces";
    }
    // A carried metafile that cannot be read, or that is damaged, leaves
    // the enhanced records to draw.
    Bytes damaged = wmf;
    // The placeable header is 22 bytes, and offset 6 of the standard header holds the low byte of
    // its size.
    damaged[22 + 6] = 0xFF;  // its size in words, past its end
    // Selecting object 5 from a table of 0 objects is a bad record, like the cases in
    // DamagedRecordsAreCorruptedWmf.
    Bytes badRecord = placeableWmf(0, 0, 100, 100, 96, 0, {{kSelectObject, {5}}});
    for (const Bytes &carried : {damaged, badRecord}) {
        Image image = draw(carried, 1);
        // Either way, the carried metafile is dropped and the black rectangle covers both points.
        EXPECT_TRUE(isColor(image, 30, 30, {0, 0, 0}));
        EXPECT_TRUE(isColor(image, 80, 80, {0, 0, 0}));
    }
}

TEST(SymbolEncoding, CodesOfTheSymbolFontAsUnicode) {
    struct Case {
        char16_t code, expected;
    };
    // Codes map both as single bytes and in the 0xF000 range, so 0xB4 and 0xF0B4 give the same
    // sign. Codes outside the font, such as 0x4E00 and 0x0B, come back unchanged.
    for (const Case &c : {Case{0xB4, u'\u00D7'}, Case{0xF0B4, u'\u00D7'}, Case{'a', u'\u03B1'}, Case{'W', u'\u03A9'},
                          Case{0xD6, u'\u221A'}, Case{0xA5, u'\u221E'}, Case{'2', '2'}, Case{'(', '('},
                          Case{0x4E00, 0x4E00}, Case{0x0B, 0x0B}, Case{0xF041, u'\u0391'}})
        EXPECT_EQ(int(symbolToUnicode(c.code)), int(c.expected)) << std::hex << int(c.code);
    // The string form maps each character, so only the 0xB4 in the middle changes.
    EXPECT_EQ(symbolToUnicode(QString::fromUtf16(u"2\u00B480")), QString::fromUtf16(u"2\u00D780"));
}

TEST(MetafilePlayer, EnhancedObjectTableCountedShortIsGrown) {
    // The header counts 4 objects; the brush goes to index 7, an object
    // never made is selected and deleted, and the drawing goes on.
    Bytes emf = emfFile(QRect(QPoint(0, 0), QPoint(49, 49)), QRect(QPoint(0, 0), QPoint(500, 500)),
                        {emfBrush(7, 0xFF0000), {kEmfSelect, {7}}, {kEmfSelect, {9}}, {40, {9}},
                         {kEmfRectangle, {10, 10, 40, 40}}});
    Image image;
    ASSERT_TRUE(image.loadFromMemory(emf, kTypeMetafile)) << image.error();
    EXPECT_TRUE(isColor(image, 25, 25, {0, 0, 255}));
    // Index 0 and indexes past the limit stay refused.
    for (int32_t index : {0, 70000}) {
        Bytes bad = emfFile(QRect(QPoint(0, 0), QPoint(49, 49)), QRect(QPoint(0, 0), QPoint(500, 500)),
                            {emfBrush(uint32_t(index), 0xFF0000)});
        EXPECT_FALSE(image.loadFromMemory(bad, kTypeMetafile)) << index;
        EXPECT_EQ(image.error(), text::kCorruptedWmf) << index;
    }
}

TEST(MetafilePlayer, DamagedRecordsAreCorruptedWmf) {
    Bytes pastEnd = placeableWmf(0, 0, 100, 100, 96, 1, {rectangle(1, 1, 5, 5)});
    // The placeable header is 22 bytes and the standard header 18, so byte 40 is the low byte of
    // the first record's size in words.
    pastEnd[40] = 0xFF;  // the rectangle's size in words
    struct Case {
        const char *what;
        Bytes file;
    };
    // Each file is well formed except for one field: 50 points with only two given, a rectangle
    // with one of its four parameters, or a brush created into a table of 0 objects.
    const Case cases[] = {
        {"object index outside the table", placeableWmf(0, 0, 100, 100, 96, 1, {{kSelectObject, {3}}})},
        {"object created into a full table", placeableWmf(0, 0, 100, 100, 96, 0, {solidBrush(1, 2, 3)})},
        {"record size past the end", pastEnd},
        {"point count past the record", placeableWmf(0, 0, 100, 100, 96, 0, {{kPolygon, {50, 1, 1, 2, 2}}})},
        {"record shorter than its fields", placeableWmf(0, 0, 100, 100, 96, 0, {{kRectangle, {1}}})},
    };
    for (const Case &c : cases) {
        Image image;
        EXPECT_FALSE(image.loadFromMemory(c.file, kTypeMetafile)) << c.what;
        EXPECT_EQ(image.error(), text::kCorruptedWmf) << c.what;
    }
}

TEST(MetafilePlayer, ExtremeCoordinatesAndPensAreHandled) {
    auto pen = colorParams(0, 0, 0);
    // The pen's second parameter of 32767 and coordinates at both ends of the 16-bit range take
    // the mapping and stroking to their limits; the test asks only that the load succeeds.
    Bytes wmf = placeableWmf(0, 0, 10, 10, 96, 1,
                             {{kCreatePen, {0, 32767, 0, pen[0], pen[1]}}, {kSelectObject, {0}},
                              {kPolygon, {3, -32768, -32768, 32767, -32768, 0, 32767}},
                              rectangle(-32768, -32768, 32767, 32767)});
    Image image;
    EXPECT_TRUE(image.loadFromMemory(wmf, kTypeMetafile)) << image.error();
}
