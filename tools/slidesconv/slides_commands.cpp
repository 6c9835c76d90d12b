/*
 * Provides three commands. dump walks the records of a Slides file and prints one line per record,
 * with fields decoded according to the list the record sits in. picture reads a Slides file and
 * turns a layout picture or the picture of one slide into an image. image loads a bitmap or
 * metafile and optionally resamples it. picture and image both write through saveImage, which
 * refuses an output that is also an input; the other helpers format record data for dump.
 */
#include "slides_commands.h"

#include "byte_order.h"
#include "image.h"
#include "output_file.h"
#include "slide_picture.h"
#include "slides_file.h"
#include "text_encoding.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

namespace slidesconv {

namespace {

using namespace qvimage;
namespace tag = slides_tag;

// An empty file succeeds with no bytes; after the open, only a bad stream fails.
bool readBytes(const std::string &path, std::vector<uint8_t> &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int failure(std::FILE *err, const std::string &text) {
    std::fprintf(err, "%s\n", text.c_str());
    return 1;
}

// One trailing NUL is dropped and the text is converted from Windows-1252 to UTF-8 and quoted, so
// bytes 'A','b',0 give "\"Ab\"".
std::string quoted(std::span<const uint8_t> d) {
    if (!d.empty() && d.back() == 0) d = d.first(d.size() - 1);
    return "\"" + qv::windows1252ToUtf8(std::string_view(reinterpret_cast<const char *>(d.data()), d.size())) + "\"";
}

// Prints four bytes as first:second,third,fourth, so 0,255,0,0 gives "0:255,0,0"; the caller must
// supply four bytes.
std::string color(const uint8_t *p) {
    char b[48];
    std::snprintf(b, sizeof b, "%u:%u,%u,%u", p[0], p[1], p[2], p[3]);
    return b;
}

// Reads whole 4-byte groups, big-endian or little-endian when host is set, and prints them as
// signed values. Bytes 00 00 00 05 FF FF FF FF give "5 -1"; a trailing 1 to 3 bytes are ignored.
std::string be32List(std::span<const uint8_t> d, bool host = false) {
    std::string s;
    for (size_t i = 0; i + 4 <= d.size(); i += 4)
        s += (i ? " " : "") + std::to_string(int32_t(host ? qv::loadLE32(&d[i]) : qv::loadBE32(&d[i])));
    return s;
}

// The size of an exported picture: what the layout pictures always are.
struct PictureShape {
    // Slide pictures start from these defaults; their height, width and bits records overwrite
    // them as dump reaches them.
    uint32_t width = kSlidePictureWidth, height = kSlidePictureHeight, bits = 16;
};

// Data counts as raw only when its size equals pictureDataSize for the shape; any other non-empty
// size counts as compressed. The shape must therefore already hold this picture's size.
std::string pictureData(std::span<const uint8_t> d, const PictureShape &shape) {
    if (d.empty()) return "no picture";
    bool raw = d.size() == pictureDataSize(shape.width, shape.height, shape.bits);
    return raw ? "raw" : "compressed";
}

// What one record holds, by its tag and the list it is in.
std::string fields(uint16_t parent, const SlidesRecordInfo &r, PictureShape &shape) {
    const auto d = r.data;
    // These print "?" unless the data is exactly 2 or 4 bytes.
    auto u16 = [&] { return d.size() == 2 ? std::to_string(qv::loadBE16(d.data())) : "?"; };
    auto u32 = [&] { return d.size() == 4 ? std::to_string(qv::loadBE32(d.data())) : "?"; };
    // A list record shows the big-endian 16-bit value at its start.
    if (r.isList) return "list of " + (d.size() >= 2 ? std::to_string(qv::loadBE16(d.data())) : std::string("?"));
    // Parent 0 is the top level, as the parents stack in dumpCommand starts with 0.
    switch (parent) {
    case 0:
        switch (r.tag) {
        case tag::kTemplateName: return "template " + quoted(d);
        case tag::kBlankPicture: return "blank layout picture, " + pictureData(d, PictureShape());
        case tag::kTitlePicture: return "title layout picture, " + pictureData(d, PictureShape());
        case tag::kSlideOrder: {
            std::string s = "slide order";
            for (size_t i = 0; i + 2 <= d.size(); i += 2) s += " " + std::to_string(qv::loadBE16(&d[i]));
            return s;
        }
        }
        break;
    case tag::kSlide:
        switch (r.tag) {
        // The slide number is read little-endian, unlike u16.
        case tag::kSlideNumber: return "slide number " + (d.size() == 2 ? std::to_string(qv::loadLE16(d.data())) : "?");
        case tag::kLayout: return "layout " + u32();
        case tag::kNotes: return "notes " + quoted(d);
        }
        break;
    case tag::kSlidePicture:
        switch (r.tag) {
        // These store the size for the later kPictureData record; data of the wrong length stores
        // 0 and prints "?".
        case tag::kPictureHeight: shape.height = d.size() == 2 ? qv::loadBE16(d.data()) : 0; return "height " + u16();
        case tag::kPictureWidth: shape.width = d.size() == 2 ? qv::loadBE16(d.data()) : 0; return "width " + u16();
        case tag::kPictureBits: shape.bits = d.size() == 2 ? qv::loadBE16(d.data()) : 0; return "bits per pixel " + u16();
        case tag::kPictureData: return "pixels, " + pictureData(d, shape);
        }
        break;
    case tag::kTextShape:
        switch (r.tag) {
        case tag::kShapeType: return "shape type " + be32List(d);
        case tag::kFill:
            // A record of the wrong size breaks out to "unknown record" instead of reading past
            // its data.
            if (d.size() != 16) break;
            return "fill visible " + std::to_string(int32_t(qv::loadLE32(&d[0]))) + " colours " + color(&d[4]) + " " +
                   color(&d[8]) + " type " + std::to_string(int32_t(qv::loadLE32(&d[12])));
        case tag::kLine:
            if (d.size() != 12) break;
            return "line visible " + std::to_string(qv::loadBE32(&d[0])) + " colours " + color(&d[4]) + " " + color(&d[8]);
        case 8: return "substitute " + u16();
        case tag::kBounds:
            if (d.size() != 8) break;
            return "bounds " + std::to_string(qv::loadBE16(&d[0])) + " " + std::to_string(qv::loadBE16(&d[2])) + " " +
                   std::to_string(qv::loadBE16(&d[4])) + " " + std::to_string(qv::loadBE16(&d[6]));
        case tag::kTextFrame: return "text frame " + u32();
        // Animation values are read little-endian.
        case tag::kAnimation: return "animation " + be32List(d, true);
        }
        break;
    case tag::kTextPiece:
        switch (r.tag) {
        case tag::kSpacing: return "spacing " + be32List(d);
        case tag::kAlignment: return "alignment " + u32();
        case tag::kIndent: return "indent " + be32List(d);
        case tag::kStretchText: return "text " + quoted(d);
        }
        break;
    case tag::kBullet:
        switch (r.tag) {
        case tag::kBulletCharacter:
            if (d.size() != 6) break;
            return "bullet character " + std::to_string(qv::loadBE32(&d[0])) + " ansi " +
                   std::to_string(int16_t(qv::loadBE16(&d[4])));
        case tag::kBulletColor: return d.size() == 4 ? "bullet colour " + color(&d[0]) : "?";
        case tag::kBulletFontName: return "bullet font " + quoted(d);
        case tag::kBulletSize: {
            if (d.size() != 4) break;
            // The four little-endian bytes are reinterpreted as a float and printed with %g, so 00
            // 00 80 3F prints 1.
            uint32_t bits = qv::loadLE32(&d[0]);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            char b[32];
            std::snprintf(b, sizeof b, "%g", double(f));
            return std::string("bullet size ") + b;
        }
        }
        break;
    case tag::kFont:
        switch (r.tag) {
        case tag::kFontSize: return "size " + u16();
        case tag::kFontColor: return d.size() == 4 ? "colour " + color(&d[0]) : "?";
        case tag::kBold: return "bold " + u32();
        case tag::kItalic: return "italic " + u32();
        case tag::kUnderline: return "underline " + u32();
        case tag::kFontName: return "font " + quoted(d);
        }
        break;
    }
    // Tags with no case under their parent, and sized records of the wrong length, end here.
    return "unknown record";
}

// Negative numbers pass; the whole string must parse, so "12px" fails.
bool parseNumber(const std::string &s, int32_t &value) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

// Refuses an output that is one of the inputs; writes the image through
// the output file.
int saveImage(Image &image, const std::string &output, const std::vector<std::string> &inputs, std::FILE *err) {
    if (auto conflict = tooloutput::outputConflict(output, inputs)) return failure(err, *conflict);
    if (!image.save(output, kTypeBitmap)) return failure(err, image.error());
    return 0;
}

}  // namespace

int dumpCommand(const std::vector<std::string> &args, std::FILE *out, std::FILE *err) {
    if (args.size() != 1) return failure(err, "usage: slidesconv dump FILE.qvs");
    std::vector<uint8_t> bytes;
    if (!readBytes(args[0], bytes)) return failure(err, "Can't read " + args[0]);
    std::vector<SlidesRecordInfo> records;
    std::string error;
    // A walk failure does not stop the listing: the records walked so far are printed, then the
    // error is reported with status 1.
    bool ok = walkSlidesRecords(bytes, records, error);
    // The header line shows offset 0, the file size, and the big-endian 16-bit value at the start,
    // or 0 when the file is shorter than 2 bytes.
    std::fprintf(out, "%8u file, %zu bytes: list of %u\n", 0u, bytes.size(), bytes.size() >= 2 ? qv::loadBE16(bytes.data()) : 0u);
    std::vector<uint16_t> parents{0};
    PictureShape shape;
    for (const SlidesRecordInfo &r : records) {
        // Resizing to depth+1 pops the lists the walk has left, so back() is the enclosing list. A
        // depth-1 record after a top-level kSlide list sees {0, kSlide}, and the next depth-0
        // record sees {0}.
        parents.resize(size_t(r.depth) + 1);
        // Each new slide-picture list starts from the defaults, so the size from an earlier
        // picture is not carried over.
        if (r.tag == tag::kSlidePicture && r.isList) shape = PictureShape();
        std::fprintf(out, "%8zu %*s%u, %u bytes: %s\n", r.offset, 2 * (r.depth + 1), "", r.tag, r.length,
                     fields(parents.back(), r, shape).c_str());
        if (r.isList) parents.push_back(r.tag);
    }
    if (!ok) return failure(err, error);
    return 0;
}

int pictureCommand(const std::vector<std::string> &args, std::FILE *, std::FILE *err) {
    if (args.size() != 3) return failure(err, "usage: slidesconv picture FILE.qvs blank|title|N OUT.bmp");
    SlidesFile file;
    std::string error;
    if (!readSlidesFile(args[0], file, error)) return failure(err, error);
    SlidesPicture picture;
    // Layout pictures have no size records, so the fixed layout size at 16 bits is used.
    if (args[1] == "blank" || args[1] == "title") {
        picture.width = kSlidePictureWidth;
        picture.height = kSlidePictureHeight;
        picture.bitsPerPixel = 16;
        picture.data = args[1] == "blank" ? file.blankPicture : file.titlePicture;
    } else {
        int32_t n = 0;
        // N counts from 1. Zero, a negative number, a number past the slide count, or text that is
        // not a number all fail with the slide count.
        if (!parseNumber(args[1], n) || n < 1 || size_t(n) > file.slides.size())
            return failure(err, "no slide " + args[1] + " (the file has " + std::to_string(file.slides.size()) + ")");
        picture = file.slides[size_t(n) - 1].picture;
    }
    // An empty picture is refused before any conversion is tried.
    if (picture.data.empty()) return failure(err, "the slide has no picture");
    Image image;
    if (!pictureToImage(picture, image, error)) return failure(err, error);
    return saveImage(image, args[2], {args[0]}, err);
}

int imageCommand(const std::vector<std::string> &args, std::FILE *, std::FILE *err) {
    // Three arguments are refused, since a width needs its height.
    if (args.size() != 2 && args.size() != 4 && args.size() != 5)
        return failure(err, "usage: slidesconv image IN OUT.bmp [W H [MODE]]");
    int32_t width = 0, height = 0, mode = 0;
    if (args.size() >= 4 && (!parseNumber(args[2], width) || !parseNumber(args[3], height)))
        return failure(err, "width and height must be numbers");
    if (args.size() == 5 && !parseNumber(args[4], mode)) return failure(err, "the mode must be 0, 1 or 2");
    Image image;
    if (!image.load(args[0], kTypeDetect)) return failure(err, image.error());
    // Without W and H, the image is saved at its loaded size.
    if (args.size() >= 4 && !image.resample(width, height, mode)) return failure(err, image.error());
    return saveImage(image, args[1], {args[0]}, err);
}

}  // namespace slidesconv
