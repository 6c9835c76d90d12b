/*
 * Checks the bytes that encodeSlidesFile writes and decodeSlidesFile reads back: records of a
 * big-endian tag, 32-bit length and data, nested in lists led by a 16-bit count. Expected bytes
 * are built with the local helpers, and single records are found with walkSlidesRecords. It also
 * tests slide pictures: row padding, run-length compression and the 80 % rule for using it, the 8-
 * and 16-bit colour maps, decoding through the Word writer's bitmap reader, and limits on damaged
 * sizes. Further cases cover a byte-identical round trip in memory and on disk, Windows-1252 text,
 * refusal of damaged files and rendering a metafile to a 320 x 240 picture.
 */
#include "image_test_support.h"
#include "slide_picture.h"
#include "slides_file.h"
#include "word_writer_pictures.h"

#include <filesystem>
#include <functional>

using namespace qvimage;
using Bytes = std::vector<uint8_t>;

namespace {

// Expected bytes, built the way the file spells them: a big-endian tag and
// length before each record's data, a count before each list.
Bytes be16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Each record has a six-byte header: two bytes of tag, then four of data length.
Bytes rec(uint16_t tag, const Bytes &data) { return cat({be16(tag), be32(uint32_t(data.size())), data}); }
Bytes list(uint16_t count, std::initializer_list<Bytes> records) { return cat({be16(count), cat(records)}); }

// A text box from 40, 40 to 240, 140 with substitute set; WrittenLayouts spells out the seven
// records it encodes to.
SlidesTextShape substituteBox() {
    SlidesTextShape s;
    s.shapeType = SlidesTextShape::kTextBox;
    s.fill = {-1, {1, 255, 255, 255}, {1, 0, 0, 0}, 1};
    s.line = {0, {0, 0, 0, 0}, {0, 255, 255, 255}};
    s.substitute = 1;
    s.left = 40, s.top = 40, s.right = 240, s.bottom = 140;
    return s;
}

SlidesStretch stretch(const std::string &text, uint16_t size, SlidesColor color, const std::string &font) {
    SlidesStretch s;
    s.text = text;
    s.size = size;
    s.color = color;
    s.fontName = font;
    return s;
}

// A record found by walking the file: the first with this tag at this depth.
SlidesRecordInfo findRecord(const Bytes &file, uint16_t tag, int depth) {
    std::vector<SlidesRecordInfo> records;
    std::string error;
    EXPECT_TRUE(walkSlidesRecords(file, records, error)) << error;
    for (const auto &r : records)
        if (r.tag == tag && r.depth == depth) return r;
    ADD_FAILURE() << "no record " << tag << " at depth " << depth;
    return {};
}

// Sets most fields away from their defaults: a non-ASCII template name, both layout pictures, an
// auto shape with animation, a bullet, negative spacing and indent, stretches with € and – in two
// fonts, an italic flag of all ones, two-line notes, a second slide with an empty picture, and an
// order list.
SlidesFile richFile() {
    SlidesFile f;
    f.templateName = "Océan.pot";
    f.blankPicture = {0x7F, 0, 0xAB, 0xCD};
    f.titlePicture = {1, 2, 3, 4, 5, 6};
    SlidesSlide one;
    one.number = 1;
    one.layout = 1;
    SlidesTextShape title = substituteBox();
    title.substitute = 0;
    title.shapeType = SlidesTextShape::kAutoShape;
    title.autoShapeType = 5;
    title.animation = {1, -2, 3, -4, 5};
    title.textFrameProperty = 7;
    SlidesTextPiece first;
    first.bullet = SlidesBullet{0x2022, int16_t(0x95), {0, 10, 20, 30}, "Symbol", 0.75f};
    first.spaceBefore = 5, first.spaceWithin = 10, first.spaceAfter = -3;
    first.alignment = 2;
    first.indentLevel = 1;
    first.stretches = {stretch("Prix: 5 €", 24, {0, 255, 0, 0}, "Arial"), stretch(" – fin", 18, {0, 0, 0, 255}, "Times New Roman")};
    first.stretches[1].bold = 1, first.stretches[1].italic = 0xFFFFFFFF, first.stretches[1].underline = 1;
    // The second piece copies the first but drops the bullet, so both bulleted and plain pieces
    // are written.
    SlidesTextPiece second = first;
    second.bullet.reset();
    second.indentLevel = -1;
    title.pieces = {first, second};
    one.shapes = {title, substituteBox()};
    one.notes = "Notes\nsecond line";
    one.picture = {240, 320, 16, {0x7F, 0, 0x12, 0x34}};
    SlidesSlide two;
    two.number = 2;
    two.layout = 12;
    two.shapes = {substituteBox()};
    two.picture = one.picture;
    two.picture.data.clear();
    f.slides = {one, two};
    f.slideOrder = std::vector<uint16_t>{2, 1};
    return f;
}

}  // namespace

TEST(SlidesFileLayout, WrittenLayouts) {
    SlidesFile empty;
    SlidesFile oneSlide;
    oneSlide.slides.emplace_back();
    oneSlide.slides[0].layout = 12;
    oneSlide.slides[0].shapes = {substituteBox()};
    oneSlide.slides[0].picture = {240, 320, 16, {0xAA, 0xBB}};
    // The substitute box as seven records. Tag 47 holds the shape type 17, and tag 40 the fill
    // with -1 as four 0xFF bytes. Tag 48 holds the line, tag 8 the substitute flag and tag 12 the
    // four sides as 16-bit values.
    const Bytes shape = list(7, {rec(47, be32(17)),
                                 rec(40, {0xFF, 0xFF, 0xFF, 0xFF, 1, 255, 255, 255, 1, 0, 0, 0, 1, 0, 0, 0}),
                                 rec(48, {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255}),
                                 rec(8, be16(1)),
                                 rec(12, cat({be16(40), be16(40), be16(240), be16(140)})),
                                 rec(46, be32(0)),
                                 rec(19, Bytes(20, 0))});
    struct Case {
        const char *what;
        SlidesFile file;
        Bytes expected;
    };
    // The top-level count is three fixed records plus one per slide; the empty template name is
    // written as a single zero byte.
    const Case cases[] = {
        {"no slides: template terminator and empty layout pictures", empty,
         list(3, {rec(49, {0}), rec(43, {}), rec(45, {})})},
        {"one slide with the substitute text box", oneSlide,
         list(4, {rec(49, {0}), rec(43, {}), rec(45, {}),
                  rec(15, list(5, {rec(8, {1, 0}),  // the slide number in host order
                                   rec(44, be32(12)),
                                   rec(3, shape),
                                   rec(41, {0}),
                                   rec(2, list(4, {rec(4, be16(240)), rec(5, be16(320)), rec(6, be16(16)),
                                                   rec(7, {0xAA, 0xBB})}))}))})},
    };
    for (const Case &c : cases) EXPECT_EQ(encodeSlidesFile(c.file), c.expected) << c.what;
}

TEST(SlidesFileLayout, TheExamplesOfTheFormat) {
    // Two slides: a top-level count of 5.
    SlidesFile two;
    two.slides.resize(2);
    Bytes bytes = encodeSlidesFile(two);
    // Two slides and no order list give 3 + 2 = 5 top-level records.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 2), be16(5));

    // A piece with a bullet and two stretches counts 4 + 4 = 8; the bullet
    // record is 40 bytes plus its font name.
    SlidesFile f;
    f.slides.resize(1);
    SlidesTextPiece piece;
    piece.bullet = SlidesBullet{0x2022, -107, {0, 1, 2, 3}, "Wingdings", 1.0f};
    piece.stretches = {stretch("Hi", 12, {0, 255, 0, 0}, "Arial"), stretch("!", 10, {}, "Arial")};
    SlidesTextShape shape = substituteBox();
    shape.pieces = {piece};
    f.slides[0].shapes = {shape};
    bytes = encodeSlidesFile(f);
    SlidesRecordInfo pieceRecord = findRecord(bytes, 9, 2);
    EXPECT_EQ(Bytes(pieceRecord.data.begin(), pieceRecord.data.begin() + 2), be16(8));
    // The bullet record is 40 bytes plus the 9 characters of Wingdings.
    EXPECT_EQ(findRecord(bytes, 10, 3).length, 40u + 9);
    SlidesRecordInfo bulletCharacter = findRecord(bytes, 22, 4);
    // 0x2022 is written as four big-endian bytes, and -107 as the 16-bit 0xFF95.
    EXPECT_EQ(Bytes(bulletCharacter.data.begin(), bulletCharacter.data.end()), (Bytes{0, 0, 0x20, 0x22, 0xFF, 0x95}));

    // 12-point red text in a font of five characters: record 13 of 61 bytes.
    SlidesRecordInfo font = findRecord(bytes, 13, 3);
    // 61 bytes are 2 for the count, six headers of 6 bytes, then 2 + 4 + 4 + 4 + 4 + 5 bytes of
    // data; the font name carries no terminator.
    EXPECT_EQ(font.length, 61u);
    EXPECT_EQ(Bytes(font.data.begin(), font.data.end()),
              list(6, {rec(17, be16(12)), rec(18, {0, 255, 0, 0}), rec(26, be32(0)), rec(27, be32(0)),
                       rec(28, be32(0)), rec(29, {'A', 'r', 'i', 'a', 'l'})}));

    // A 320 x 240 picture at 16 bits: rows of 640 bytes, 153,600 in all.
    EXPECT_EQ(pictureRowBytes(320, 16), 640u);
    EXPECT_EQ(pictureDataSize(320, 240, 16), 153600u);
    // Rows are width times bits over 8, rounded up to even: 3 x 8 bits gives 3, padded to 4, while
    // 5 x 16 gives 10, already even.
    EXPECT_EQ(pictureRowBytes(3, 8), 4u) << "rows are padded to an even length";
    EXPECT_EQ(pictureRowBytes(5, 16), 10u);

    // One colour compresses to runs of 127 units: 4 bytes each at 16 bits.
    Bytes flat(153600);
    // Fills every 16-bit unit with 0xF800, pure red in the handheld's 16-bit colour, high byte
    // first.
    for (size_t i = 0; i < flat.size(); i += 2) flat[i] = 0xF8, flat[i + 1] = 0x00;
    Bytes packed = compressPixels(flat, 16);
    // 76,800 units in runs of at most 127 need 605 runs of 4 bytes, 2,420 bytes in all, far below
    // raw, so choosePictureData keeps the packed form.
    ASSERT_EQ(packed.size(), 4u * ((76800 + 126) / 127));
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 4), (Bytes{127, 0, 0xF8, 0x00}));
    EXPECT_EQ(choosePictureData(flat, 16), packed);
}

TEST(SlidesColours, EightBitMapAgreesWithTheWordWritersPalette) {
    // Six levels per channel give the 216 colours of a 6 x 6 x 6 cube. Each must map to an index
    // whose Word-writer palette colour is the same; only black maps to 215.
    const uint8_t steps[] = {0, 51, 102, 153, 204, 255};
    for (uint8_t r : steps)
        for (uint8_t g : steps)
            for (uint8_t b : steps) {
                uint8_t index = handheldColor8(r, g, b);
                if (r == 0 && g == 0 && b == 0) {
                    EXPECT_EQ(index, 215) << "black maps to index 215, as the handheld expects";
                    continue;
                }
                EXPECT_EQ(conv::handheldPixelColor(8, index), (conv::Rgb{r, g, b})) << int(r) << "," << int(g) << "," << int(b);
            }
    EXPECT_EQ(handheldColor8(255, 255, 255), 0);
    EXPECT_EQ(handheldColor16(255, 0, 0), 0xF800);
    EXPECT_EQ(handheldColor16(0, 255, 0), 0x07E0);
    // The 16-bit form keeps the top 5, 6 and 5 bits of red, green and blue: 7 >> 3 and 3 >> 2 are
    // both 0, leaving only blue's 0x1F.
    EXPECT_EQ(handheldColor16(7, 3, 255), 0x001F);
}

TEST(SlidesPictures, DecodeBackThroughTheWordWritersBitmapReader) {
    // Random data stays raw, stripes and a flat picture compress; the Word
    // writer's decoder (given a packed version-2 bitmap) gives back the
    // pixels to 5-6-5 precision either way.
    struct Case {
        const char *what;
        std::function<PaletteEntry(int, int)> pixel;
        bool compressed;
    };
    // The random lambda captures seed by reference, so each call advances this linear congruential
    // generator and neighbouring pixels differ.
    uint32_t seed = 1;
    const Case cases[] = {
        {"random", [&](int, int) { seed = seed * 1103515245 + 12345; return PaletteEntry{uint8_t(seed >> 16), uint8_t(seed >> 8), uint8_t(seed >> 24)}; }, false},
        {"striped", [](int x, int) { return (x / 8) % 2 ? PaletteEntry{250, 10, 10} : PaletteEntry{10, 10, 250}; }, true},
        {"flat", [](int, int) { return PaletteEntry{90, 180, 30}; }, true},
    };
    for (const Case &c : cases) {
        Image image;
        ASSERT_TRUE(image.create(kSlidePictureWidth, kSlidePictureHeight, 24));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                PaletteEntry p = c.pixel(x, y);
                // A 24-bit Image row holds blue, green and red for each pixel.
                image.row(y)[3 * x] = p.blue, image.row(y)[3 * x + 1] = p.green, image.row(y)[3 * x + 2] = p.red;
            }
        auto picture = pictureFromImage(image);
        ASSERT_TRUE(picture) << c.what;
        ASSERT_EQ(picture->bitsPerPixel, 16);
        const size_t raw = pictureDataSize(320, 240, 16);
        // Data shorter than the 153,600 raw bytes means compression was chosen.
        EXPECT_EQ(picture->data.size() != raw, c.compressed) << c.what;

        // Wraps the picture data as a handheld bitmap, setting the compressed flag only for packed
        // data and giving the raw size of 153,600.
        Bytes handheld = cat({Bytes{0, 2}, be16(320), be16(240), Bytes{16, 0, 0, 0}, be16(c.compressed ? 1 : 0),
                              be32(uint32_t(raw)), Bytes(16, 0), picture->data});
        std::vector<uint8_t> bmp;
        ASSERT_TRUE(conv::decodeHandheldBitmap(handheld, bmp)) << c.what;
        Image back;
        ASSERT_TRUE(back.loadFromMemory(bmp, kTypeBitmap)) << back.error();
        int worst = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                PaletteEntry a = image.color(x, y), b = back.color(x, y);
                // Red and blue keep 5 bits and green 6, so red and blue differences are halved
                // before the bound of 4, allowing them up to 9 off.
                worst = std::max({worst, std::abs(a.red - b.red) / 2, std::abs(a.green - b.green), std::abs(a.blue - b.blue) / 2});
            }
        EXPECT_LE(worst, 4) << c.what;

        Image ours;
        std::string error;
        ASSERT_TRUE(pictureToImage(*picture, ours, error)) << error;
        // pictureToImage must give exactly the pixels that the Word writer's decoder gives.
        EXPECT_EQ(ours.pixels(), back.pixels()) << c.what << ": slidesconv shows what the handheld shows";
    }
}

TEST(SlidesPictures, CompressionIsUsedUpToEightyPercent) {
    // 125 literal bytes cost 126, a run costs 2: 128 compressed bytes.
    auto data = [](size_t runLength) {
        Bytes d;
        // Alternating values i and 200 - i never repeat, so the 125 bytes stay one literal.
        for (int i = 0; i < 125; ++i) d.push_back(uint8_t(i % 2 ? i : 200 - i));
        d.insert(d.end(), runLength, 0xEE);
        return d;
    };
    Bytes atBoundary = data(43);  // 168 raw: 128 + 32 is exactly 80 % of 168 + 32
    ASSERT_EQ(compressPixels(atBoundary, 8).size(), 128u);
    // At 43, the packed form is used: 128 + 32 = 160, which is exactly 0.8 × 200.
    EXPECT_EQ(choosePictureData(atBoundary, 8).size(), 128u);
    Bytes pastBoundary = data(42);  // 167 raw
    // At 42, the packed form is still 128 bytes, but 160 exceeds 0.8 × 199 = 159.2, so the raw
    // bytes are kept.
    EXPECT_EQ(choosePictureData(pastBoundary, 8), pastBoundary);

    // Literal stretches end before three equal units; pairs stay inside them.
    EXPECT_EQ(compressPixels(Bytes{1, 2, 2, 3, 4, 4, 4, 4}, 8), (Bytes{0xFC, 1, 2, 2, 3, 4, 4}));
    Bytes back;
    EXPECT_TRUE(decompressPixels(Bytes{0xFC, 1, 2, 2, 3, 4, 4}, 8, 8, back));
    EXPECT_EQ(back, (Bytes{1, 2, 2, 3, 4, 4, 4, 4}));
    // The third argument is the expected unpacked size; decoding returns false when a run or
    // literal goes past it, past the data, or has a count of zero.
    EXPECT_FALSE(decompressPixels(Bytes{0x7F, 1}, 8, 8, back)) << "a run past the size";
    EXPECT_FALSE(decompressPixels(Bytes{0xFC, 1, 2}, 8, 8, back)) << "a literal past the data";
    EXPECT_FALSE(decompressPixels(Bytes{0, 1}, 8, 8, back)) << "a zero count";
}

TEST(SlidesPictures, ADamagedSizeReservesNoMoreThanTheDataOrTheLimitAllow) {
    // 65276 x 65529 at 16 bits claims 8.5 GB: refused before anything is unpacked.
    SlidesPicture huge;
    huge.width = 65276;
    huge.height = 65529;
    huge.bitsPerPixel = 16;
    huge.data = {0x02, 0x00, 0x12, 0x34};
    Image image;
    std::string error;
    // The size check fails with "too large" even though the data holds only four bytes.
    EXPECT_FALSE(pictureToImage(huge, image, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;

    // Two bytes unpack to 127 at most, whatever size the caller expects.
    Bytes back;
    EXPECT_FALSE(decompressPixels(Bytes{0x7F, 1}, 8, SIZE_MAX / 2, back));
    // Capacity is bounded by what the two bytes can produce, not by the SIZE_MAX / 2 the caller
    // expects.
    EXPECT_LE(back.capacity(), 127u);
}

TEST(SlidesFileRoundTrip, WriteReadWriteIsByteIdentical) {
    const SlidesFile f = richFile();
    const Bytes first = encodeSlidesFile(f);
    SlidesFile back;
    std::string error;
    ASSERT_TRUE(decodeSlidesFile(first, back, error)) << error;
    // Equality covers every field, order list included, and the second encode must match the first
    // byte for byte.
    EXPECT_EQ(back, f);
    EXPECT_EQ(encodeSlidesFile(back), first);

    // The same file goes through the path-based writer and reader in the temporary directory.
    const std::string path = (std::filesystem::temp_directory_path() / "slides_round_trip.qvs").string();
    ASSERT_TRUE(writeSlidesFile(path, f, error)) << error;
    SlidesFile fromDisk;
    ASSERT_TRUE(readSlidesFile(path, fromDisk, error)) << error;
    EXPECT_EQ(fromDisk, f);
    std::filesystem::remove(path);
}

TEST(SlidesFileText, IsWindows1252WithQuestionMarksForTheRest) {
    SlidesFile f;
    f.templateName = "é€ 日本";
    Bytes bytes = encodeSlidesFile(f);
    // Offset 8 skips the 2-byte top-level count and the first record's 6-byte header. é is 0xE9
    // and € is 0x80, each of the two characters outside Windows-1252 becomes '?', and two zero
    // bytes follow.
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 8 + 7), (Bytes{0xE9, 0x80, ' ', '?', '?', 0, 0}));
    SlidesFile back;
    std::string error;
    ASSERT_TRUE(decodeSlidesFile(bytes, back, error));
    EXPECT_EQ(back.templateName, "é€ ??");
}

TEST(SlidesFileDamage, DamagedFilesAreRefused) {
    const Bytes good = encodeSlidesFile(richFile());
    // Copies the good file and overwrites bytes counted from the found record's start, where
    // offset 0 is the tag, 2 the length and 6 the data.
    auto patched = [&](uint16_t tag, int depth, size_t at, std::initializer_list<uint8_t> bytes) {
        SlidesRecordInfo r = findRecord(good, tag, depth);
        Bytes b = good;
        size_t pos = r.offset + at;
        for (uint8_t v : bytes) b[pos++] = v;
        return b;
    };
    struct Case {
        const char *what;
        Bytes file;
    };
    // Each case breaks one count, length, size or tag. Tag 99 replaces a stretch's font record or
    // a font's text record, so its partner is missing.
    const Case cases[] = {
        {"empty", {}},
        {"count without records", {0, 3}},
        {"top-level length past the file", Bytes(good.begin(), good.end() - 1)},
        {"slide count larger than its records", patched(15, 0, 6, {0, 9})},
        {"slide number of three bytes", patched(8, 1, 2, {0, 0, 0, 3})},
        {"shape length past its slide", patched(3, 1, 2, {0, 0, 0xFF, 0xFF})},
        {"picture bits of 12", patched(6, 2, 6, {0, 12})},
        {"fill of 15 bytes", patched(40, 2, 2, {0, 0, 0, 15})},
        {"slide order of odd length", cat({be16(1), rec(42, {0, 1, 2})})},
        {"text stretch without its font", patched(13, 3, 0, {0, 99})},
        {"font without its text", patched(14, 3, 0, {0, 99})},
    };
    for (const Case &c : cases) {
        SlidesFile f;
        std::string error;
        EXPECT_FALSE(decodeSlidesFile(c.file, f, error)) << c.what;
        // rfind from 0 checks that the message starts with this prefix.
        EXPECT_EQ(error.rfind("Damaged Slides file", 0), 0u) << c.what << ": " << error;
    }
}

TEST(SlidePicture, FromAMetafile) {
    using imagetest::placeableWmf;
    auto red = imagetest::colorParams(255, 0, 0);
    // A 10 x 7.5 inch slide, red all over.
    Bytes wmf = placeableWmf(0, 0, 14400, 10800, 1440, 1,
                             {{0x02FC, {0, red[0], red[1], 0}}, {0x012D, {0}}, {0x041B, {10800, 14400, 0, 0}}});
    std::string error;
    auto picture = makeSlidePicture(wmf, &error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(picture->height, 240);
    EXPECT_EQ(picture->bitsPerPixel, 16);
    Bytes raw;
    ASSERT_TRUE(decompressPixels(picture->data, 16, 153600, raw));
    // The middle pixel, row 120 and column 160, starts at 640 × 120 + 160 × 2. Red is 0xF800, high
    // byte first.
    EXPECT_EQ(raw[640 * 120 + 320], 0xF8) << "the middle pixel is red";
    EXPECT_EQ(raw[640 * 120 + 321], 0x00);

    // Three bytes are not a metafile, and a missing path also fails.
    EXPECT_FALSE(makeSlidePicture(Bytes{1, 2, 3}, &error));
    EXPECT_EQ(error, text::kCorruptedWmf);
    EXPECT_FALSE(makeSlidePicture(std::string("/nonexistent/Slide1.wmf"), &error));
}
