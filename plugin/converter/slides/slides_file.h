// The Tarvoc Slides file (".QVS"): the handheld's presentation. A record is
// a big-endian 16-bit tag, a 32-bit length and its data; a record list is a
// 16-bit count and that many records. The file is a list of the template
// name (49), the blank and title layout pictures (43, 45), one record per
// slide (15) and, once the handheld has written it, the slide order (42).
// A slide holds its number (8, little-endian), layout (44), text shapes
// (3), notes (41) and its picture (2): everything but the text as pixels,
// and the text as editable records with their geometry and formatting.
//
// The model keeps text as UTF-8; the file holds Windows-1252, and
// characters outside that set are written as "?". Values the presentation
// program reports (visibility, fill type, bold...) are kept as they come.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvimage {

// Record tags.
namespace slides_tag {
enum : uint16_t {
    kShapeNumber = 8, kSlideNumber = 8, kSlidePicture = 2, kTextShape = 3, kPictureHeight = 4, kPictureWidth = 5,
    kPictureBits = 6, kPictureData = 7, kTextPiece = 9, kBullet = 10, kIndent = 11, kBounds = 12, kFont = 13,
    kStretchText = 14, kSlide = 15, kFontSize = 17, kFontColor = 18, kAnimation = 19, kBulletFontName = 20,
    kBulletColor = 21, kBulletCharacter = 22, kBulletSize = 25, kBold = 26, kItalic = 27, kUnderline = 28,
    kFontName = 29, kSpacing = 37, kAlignment = 39, kFill = 40, kNotes = 41, kSlideOrder = 42,
    kBlankPicture = 43, kLayout = 44, kTitlePicture = 45, kTextFrame = 46, kShapeType = 47, kLine = 48,
    kTemplateName = 49,
};
}

// A colour as stored: a leading flag byte (1 for a fill's colours, else 0),
// then red, green and blue.
struct SlidesColor {
    uint8_t flag = 0, red = 0, green = 0, blue = 0;
    bool operator==(const SlidesColor &) const = default;
};

struct SlidesBullet {
    uint32_t character = 0;
    int16_t ansiCharacter = 0;  // the same character in the ANSI code page, sign-extended
    SlidesColor color;
    std::string fontName;
    float relativeSize = 1.0f;
    bool operator==(const SlidesBullet &) const = default;
};

// A stretch of equally formatted characters and its font.
struct SlidesStretch {
    std::string text;
    uint16_t size = 0;  // points
    SlidesColor color;
    uint32_t bold = 0, italic = 0, underline = 0;
    std::string fontName;
    bool operator==(const SlidesStretch &) const = default;
};

// One laid-out line of one paragraph.
struct SlidesTextPiece {
    std::optional<SlidesBullet> bullet;  // only in a paragraph's first piece
    int32_t spaceBefore = 0, spaceWithin = 0, spaceAfter = 0;  // reported value × 10, truncated
    uint32_t alignment = 0;
    int32_t indentLevel = 0;  // negative in a paragraph's further pieces
    std::vector<SlidesStretch> stretches;
    bool operator==(const SlidesTextPiece &) const = default;
};

struct SlidesFill {
    int32_t visible = 0;
    SlidesColor foreground{1, 0, 0, 0}, background{1, 0, 0, 0};
    int32_t type = 0;
    bool operator==(const SlidesFill &) const = default;
};

struct SlidesLine {
    uint32_t visible = 0;
    SlidesColor foreground, background;
    bool operator==(const SlidesLine &) const = default;
};

struct SlidesTextShape {
    enum : uint32_t { kAutoShape = 1, kPlaceholder = 14, kTextBox = 17 };
    uint32_t shapeType = kTextBox;
    uint32_t autoShapeType = 0;  // written only for auto shapes
    SlidesFill fill;
    SlidesLine line;
    std::vector<SlidesTextPiece> pieces;
    uint16_t substitute = 0;  // 1 for the text box a slide without text gets
    uint16_t left = 0, top = 0, right = 0, bottom = 0;  // points
    uint32_t textFrameProperty = 0;
    // animate, text level effect, text unit effect, entry effect, after effect
    std::array<int32_t, 5> animation{};
    bool operator==(const SlidesTextShape &) const = default;
};

struct SlidesPicture {
    uint16_t height = 0, width = 0, bitsPerPixel = 16;
    std::vector<uint8_t> data;  // compressed or raw pixel data
    bool operator==(const SlidesPicture &) const = default;
};

// The largest pixel data a slide picture may unpack to.
inline constexpr size_t kMaxPictureData16 = 2000000;
inline constexpr size_t kMaxPictureData8 = 1000000;

struct SlidesSlide {
    uint16_t number = 1;
    uint32_t layout = 0;
    std::vector<SlidesTextShape> shapes;
    std::string notes;
    SlidesPicture picture;
    bool operator==(const SlidesSlide &) const = default;
};

struct SlidesFile {
    std::string templateName;
    std::vector<uint8_t> blankPicture, titlePicture;  // pixel data only
    std::vector<SlidesSlide> slides;
    std::optional<std::vector<uint16_t>> slideOrder;  // written by the handheld
    bool operator==(const SlidesFile &) const = default;
};

// For each slide record (from 0) the place it takes in the handheld's
// presentation (from 0): the slide order list when there is one, else the
// record's own place. false with `why` when the list is not a permutation
// of 1 to the number of slides.
bool slidePlaces(const SlidesFile &file, std::vector<size_t> &places, std::string &why);

// The file's bytes, in the order the desktop writes them (the slide order
// list last, when there is one).
std::vector<uint8_t> encodeSlidesFile(const SlidesFile &file);
// Reads the bytes; false with `error` naming the damage (offset and record).
bool decodeSlidesFile(std::span<const uint8_t> bytes, SlidesFile &file, std::string &error);

// The same through a file; the write goes through a temporary file and a
// rename.
bool writeSlidesFile(const std::string &path, const SlidesFile &file, std::string &error);
bool readSlidesFile(const std::string &path, SlidesFile &file, std::string &error);

// One record of a walk over the file, for dumps.
struct SlidesRecordInfo {
    int depth = 0;
    size_t offset = 0;  // of the tag
    uint16_t tag = 0;
    uint32_t length = 0;
    std::span<const uint8_t> data;
    bool isList = false;  // the data is a record list
};
// Walks every record in file order; false with `error` on damage.
bool walkSlidesRecords(std::span<const uint8_t> bytes, std::vector<SlidesRecordInfo> &records, std::string &error);

}  // namespace qvimage
