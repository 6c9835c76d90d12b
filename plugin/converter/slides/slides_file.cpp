/*
 * Writes and reads the Slides file's nested records. Each record is a big-endian 16-bit tag, a
 * 32-bit length and its data; a record that holds others starts its data with a 16-bit count.
 * RecordWriter builds records and patches each length when the record closes, and the write
 * functions nest file, slide, shape, piece, bullet and font records. SlidesReader walks the same
 * nesting, checks each list and fixed-size record against the bytes and reports damage with its
 * file offset. walk() lists every record, and slidePlaces() turns the optional slide order into
 * positions.
 */
#include "slides_file.h"

#include "byte_order.h"
#include "temp_files.h"
#include "text_encoding.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace qvimage {

namespace {

namespace tag = slides_tag;

// Builds records: a tag, a length patched when the record ends, the data.
class RecordWriter {
public:
    // Values are big-endian unless named Host, which writes the low byte first.
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v) { u8(uint8_t(v >> 8)), u8(uint8_t(v)); }
    void u32(uint32_t v) { u16(uint16_t(v >> 16)), u16(uint16_t(v)); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void u16Host(uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); }
    void i32Host(int32_t v) {
        auto u = uint32_t(v);
        u16Host(uint16_t(u)), u16Host(uint16_t(u >> 16));
    }
    void floatHost(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        i32Host(int32_t(bits));
    }
    // Flag, then red, green and blue, one byte each.
    void color(const SlidesColor &c) { u8(c.flag), u8(c.red), u8(c.green), u8(c.blue); }
    void text(const std::string &utf8, bool terminator) {
        std::string b = qv::utf8ToWindows1252(utf8);
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        if (terminator) u8(0);
    }
    void append(const std::vector<uint8_t> &data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }

    // Writes the tag and a zero length whose position goes onto open_, so records can nest; each
    // begin must be matched by an end.
    void begin(uint16_t t) {
        u16(t);
        open_.push_back(bytes_.size());
        u32(0);
    }
    void end() {
        size_t at = open_.back();
        open_.pop_back();
        // The length leaves out the 6-byte header: a record with a 2-byte body gets length 2 and
        // takes 8 bytes.
        qv::storeBE32(bytes_.data() + at, uint32_t(bytes_.size() - at - 4));
    }
    // Runs body between begin and end, so nested records written by body count toward this
    // record's length.
    template <typename F> void record(uint16_t t, F &&body) {
        begin(t);
        body();
        end();
    }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> open_;
};

void writeFont(RecordWriter &w, const SlidesStretch &s) {
    // Each list starts with its record count, which must equal the records written below; the
    // reader reads exactly that many and rejects leftover bytes.
    w.u16(6);
    w.record(tag::kFontSize, [&] { w.u16(s.size); });
    w.record(tag::kFontColor, [&] { w.color(s.color); });
    w.record(tag::kBold, [&] { w.u32(s.bold); });
    w.record(tag::kItalic, [&] { w.u32(s.italic); });
    w.record(tag::kUnderline, [&] { w.u32(s.underline); });
    w.record(tag::kFontName, [&] { w.text(s.fontName, false); });
}

void writePiece(RecordWriter &w, const SlidesTextPiece &p) {
    // Spacing, alignment and indent, an optional bullet, and one text record and one font record
    // per stretch.
    w.u16(uint16_t((p.bullet ? 4 : 3) + 2 * p.stretches.size()));
    if (p.bullet) {
        const SlidesBullet &b = *p.bullet;
        w.record(tag::kBullet, [&] {
            w.u16(4);
            w.record(tag::kBulletCharacter, [&] { w.u32(b.character), w.u16(uint16_t(b.ansiCharacter)); });
            w.record(tag::kBulletColor, [&] { w.color(b.color); });
            w.record(tag::kBulletFontName, [&] { w.text(b.fontName, false); });
            w.record(tag::kBulletSize, [&] { w.floatHost(b.relativeSize); });
        });
    }
    w.record(tag::kSpacing, [&] { w.i32(p.spaceBefore), w.i32(p.spaceWithin), w.i32(p.spaceAfter); });
    w.record(tag::kAlignment, [&] { w.u32(p.alignment); });
    w.record(tag::kIndent, [&] { w.i32(p.indentLevel); });
    for (const SlidesStretch &s : p.stretches) {
        w.record(tag::kStretchText, [&] { w.text(s.text, false); });
        w.record(tag::kFont, [&] { writeFont(w, s); });
    }
}

void writeShape(RecordWriter &w, const SlidesTextShape &s) {
    // Type, fill, line, tag 8, bounds, text frame and animation, plus one per text piece.
    w.u16(uint16_t(7 + s.pieces.size()));
    w.record(tag::kShapeType, [&] {
        w.u32(s.shapeType);
        if (s.shapeType == SlidesTextShape::kAutoShape) w.u32(s.autoShapeType);
    });
    w.record(tag::kFill, [&] {
        // Fill visibility and type are written low byte first, as the reader's hostI32 expects;
        // the line's visibility is big-endian.
        w.i32Host(s.fill.visible);
        w.color(s.fill.foreground);
        w.color(s.fill.background);
        w.i32Host(s.fill.type);
    });
    w.record(tag::kLine, [&] { w.u32(s.line.visible), w.color(s.line.foreground), w.color(s.line.background); });
    for (const SlidesTextPiece &p : s.pieces) w.record(tag::kTextPiece, [&] { writePiece(w, p); });
    w.record(8, [&] { w.u16(s.substitute); });
    w.record(tag::kBounds, [&] { w.u16(s.left), w.u16(s.top), w.u16(s.right), w.u16(s.bottom); });
    w.record(tag::kTextFrame, [&] { w.u32(s.textFrameProperty); });
    w.record(tag::kAnimation, [&] {
        // The reader expects exactly 20 bytes here, read as five little-endian values.
        for (int32_t v : s.animation) w.i32Host(v);
    });
}

void writeSlide(RecordWriter &w, const SlidesSlide &slide) {
    // Number, layout, notes and picture, plus one per shape.
    w.u16(uint16_t(4 + slide.shapes.size()));
    w.record(tag::kSlideNumber, [&] { w.u16Host(slide.number); });
    w.record(tag::kLayout, [&] { w.u32(slide.layout); });
    for (const SlidesTextShape &s : slide.shapes) w.record(tag::kTextShape, [&] { writeShape(w, s); });
    // Notes end with a NUL byte, which the reader's terminatedText removes.
    w.record(tag::kNotes, [&] { w.text(slide.notes, true); });
    w.record(tag::kSlidePicture, [&] {
        const SlidesPicture &p = slide.picture;
        w.u16(4);
        w.record(tag::kPictureHeight, [&] { w.u16(p.height); });
        w.record(tag::kPictureWidth, [&] { w.u16(p.width); });
        w.record(tag::kPictureBits, [&] { w.u16(p.bitsPerPixel); });
        w.record(tag::kPictureData, [&] { w.append(p.data); });
    });
}

// --- reading --------------------------------------------------------------

struct Record {
    uint16_t tag;
    size_t offset;  // of the tag, in the file
    // The record's body without its 6-byte header; it points into the bytes being read and is
    // valid only while they are.
    std::span<const uint8_t> data;
};

class SlidesReader {
public:
    // Keeps a reference to the caller's error string, which each failure overwrites.
    SlidesReader(std::span<const uint8_t> file, std::string &error) : file_(file), error_(error) {}

    // The records of the list that fills `data` (which starts at file
    // offset `at`); the list must take all of it unless `trailing`.
    bool list(std::span<const uint8_t> data, size_t at, std::vector<Record> &out, bool trailing = false) {
        out.clear();
        // Offsets in messages are file offsets: at is where data starts, so at + pos is a record's
        // tag.
        if (data.size() < 2) return fail(at, "record list without its count");
        uint16_t count = qv::loadBE16(data.data());
        size_t pos = 2;
        for (uint16_t i = 0; i < count; ++i) {
            if (data.size() - pos < 6) return fail(at + pos, "record " + std::to_string(i + 1) + " of " + std::to_string(count) + " is missing");
            uint16_t t = qv::loadBE16(data.data() + pos);
            uint32_t length = qv::loadBE32(data.data() + pos + 2);
            // Compared only after the 6 header bytes are known to be present, so the subtraction
            // cannot wrap.
            if (length > data.size() - pos - 6)
                return fail(at + pos, "record " + std::to_string(t) + " of " + std::to_string(length) + " bytes runs past its list");
            out.push_back({t, at + pos, data.subspan(pos + 6, length)});
            pos += 6 + size_t(length);
        }
        // Only a list read with trailing set may have bytes after its last record.
        if (pos != data.size() && !trailing) return fail(at + pos, "bytes after the last record of the list");
        return true;
    }

    bool fixed(const Record &r, size_t length) {
        if (r.data.size() == length) return true;
        return fail(r.offset, "record " + std::to_string(r.tag) + " has " + std::to_string(r.data.size()) +
                                  " bytes, not " + std::to_string(length));
    }
    // Returns false, so callers can write return fail(...).
    bool fail(size_t offset, const std::string &what) {
        error_ = "Damaged Slides file at offset " + std::to_string(offset) + ": " + what;
        return false;
    }
    size_t dataOffset(const Record &r) const { return r.offset + 6; }

    bool readFile(SlidesFile &file);

private:
    bool readSlide(const Record &r, SlidesSlide &slide);
    bool readPicture(const Record &r, SlidesPicture &picture);
    bool readShape(const Record &r, SlidesTextShape &shape);
    bool readPiece(const Record &r, SlidesTextPiece &piece);
    bool readBullet(const Record &r, SlidesBullet &bullet);
    bool readFont(const Record &r, SlidesStretch &stretch);

    std::span<const uint8_t> file_;
    std::string &error_;
};

std::string text(std::span<const uint8_t> d) {
    return qv::windows1252ToUtf8(std::string_view(reinterpret_cast<const char *>(d.data()), d.size()));
}
std::string terminatedText(std::span<const uint8_t> d) {
    if (!d.empty() && d.back() == 0) d = d.first(d.size() - 1);
    return text(d);
}
SlidesColor color(const uint8_t *p) { return {p[0], p[1], p[2], p[3]}; }
int32_t hostI32(const uint8_t *p) { return int32_t(qv::loadLE32(p)); }

bool SlidesReader::readFile(SlidesFile &file) {
    file = SlidesFile();
    std::vector<Record> top;
    // Only the top-level list may have trailing bytes. Unknown top-level tags are skipped, and the
    // blank and title pictures are kept as raw bytes.
    if (!list(file_, 0, top, true)) return false;
    for (const Record &r : top) {
        switch (r.tag) {
        case tag::kTemplateName: file.templateName = terminatedText(r.data); break;
        case tag::kBlankPicture: file.blankPicture.assign(r.data.begin(), r.data.end()); break;
        case tag::kTitlePicture: file.titlePicture.assign(r.data.begin(), r.data.end()); break;
        case tag::kSlide:
            file.slides.emplace_back();
            if (!readSlide(r, file.slides.back())) return false;
            break;
        case tag::kSlideOrder: {
            // Each entry is a big-endian 16-bit place.
            if (r.data.size() % 2 != 0) return fail(r.offset, "slide order list of an odd length");
            std::vector<uint16_t> order;
            for (size_t i = 0; i < r.data.size(); i += 2) order.push_back(qv::loadBE16(r.data.data() + i));
            file.slideOrder = std::move(order);
            break;
        }
        default: break;
        }
    }
    return true;
}

bool SlidesReader::readSlide(const Record &slideRecord, SlidesSlide &slide) {
    std::vector<Record> records;
    if (!list(slideRecord.data, dataOffset(slideRecord), records)) return false;
    for (const Record &r : records) {
        switch (r.tag) {
        case tag::kSlideNumber:
            if (!fixed(r, 2)) return false;
            // The slide number is little-endian, matching u16Host in writeSlide.
            slide.number = qv::loadLE16(r.data.data());
            break;
        case tag::kLayout:
            if (!fixed(r, 4)) return false;
            slide.layout = qv::loadBE32(r.data.data());
            break;
        case tag::kTextShape:
            slide.shapes.emplace_back();
            if (!readShape(r, slide.shapes.back())) return false;
            break;
        case tag::kNotes: slide.notes = terminatedText(r.data); break;
        case tag::kSlidePicture:
            if (!readPicture(r, slide.picture)) return false;
            break;
        default: break;
        }
    }
    return true;
}

bool SlidesReader::readPicture(const Record &pictureRecord, SlidesPicture &picture) {
    std::vector<Record> records;
    if (!list(pictureRecord.data, dataOffset(pictureRecord), records)) return false;
    for (const Record &r : records) {
        switch (r.tag) {
        case tag::kPictureHeight: case tag::kPictureWidth: case tag::kPictureBits: {
            if (!fixed(r, 2)) return false;
            uint16_t v = qv::loadBE16(r.data.data());
            (r.tag == tag::kPictureHeight ? picture.height : r.tag == tag::kPictureWidth ? picture.width : picture.bitsPerPixel) = v;
            break;
        }
        case tag::kPictureData: picture.data.assign(r.data.begin(), r.data.end()); break;
        default: break;
        }
    }
    // Checked after all records, so the depth must end up 8 or 16 whatever order the records came
    // in.
    if (picture.bitsPerPixel != 8 && picture.bitsPerPixel != 16)
        return fail(pictureRecord.offset, "picture of " + std::to_string(picture.bitsPerPixel) + " bits per pixel");
    return true;
}

bool SlidesReader::readShape(const Record &shapeRecord, SlidesTextShape &shape) {
    std::vector<Record> records;
    if (!list(shapeRecord.data, dataOffset(shapeRecord), records)) return false;
    for (const Record &r : records) {
        const uint8_t *d = r.data.data();
        switch (r.tag) {
        case tag::kShapeType:
            // Four or eight bytes. For any other size fixed(r, 4) cannot succeed, and it reports
            // the error.
            if (r.data.size() != 4 && r.data.size() != 8) return fixed(r, 4);
            shape.shapeType = qv::loadBE32(d);
            if (r.data.size() == 8) shape.autoShapeType = qv::loadBE32(d + 4);
            break;
        case tag::kFill:
            if (!fixed(r, 16)) return false;
            // Visibility and type are little-endian; the colours take four bytes each.
            shape.fill = {hostI32(d), color(d + 4), color(d + 8), hostI32(d + 12)};
            break;
        case tag::kLine:
            if (!fixed(r, 12)) return false;
            shape.line = {qv::loadBE32(d), color(d + 4), color(d + 8)};
            break;
        case tag::kTextPiece:
            shape.pieces.emplace_back();
            if (!readPiece(r, shape.pieces.back())) return false;
            break;
        case 8:
            if (!fixed(r, 2)) return false;
            shape.substitute = qv::loadBE16(d);
            break;
        case tag::kBounds:
            if (!fixed(r, 8)) return false;
            shape.left = qv::loadBE16(d), shape.top = qv::loadBE16(d + 2);
            shape.right = qv::loadBE16(d + 4), shape.bottom = qv::loadBE16(d + 6);
            break;
        case tag::kTextFrame:
            if (!fixed(r, 4)) return false;
            shape.textFrameProperty = qv::loadBE32(d);
            break;
        case tag::kAnimation:
            if (!fixed(r, 20)) return false;
            // Five little-endian values.
            for (size_t i = 0; i < 5; ++i) shape.animation[i] = hostI32(d + 4 * i);
            break;
        default: break;
        }
    }
    return true;
}

bool SlidesReader::readPiece(const Record &pieceRecord, SlidesTextPiece &piece) {
    std::vector<Record> records;
    if (!list(pieceRecord.data, dataOffset(pieceRecord), records)) return false;
    // Points into records, which the loop does not change. A text stretch sets it and the font
    // that must follow it directly clears it.
    const Record *pendingText = nullptr;
    for (const Record &r : records) {
        const uint8_t *d = r.data.data();
        // Any record other than a font after a text stretch fails, so text and font always come in
        // pairs.
        if (pendingText && r.tag != tag::kFont) return fail(pendingText->offset, "text stretch without its font");
        switch (r.tag) {
        case tag::kBullet:
            piece.bullet.emplace();
            if (!readBullet(r, *piece.bullet)) return false;
            break;
        case tag::kSpacing:
            if (!fixed(r, 12)) return false;
            piece.spaceBefore = int32_t(qv::loadBE32(d));
            piece.spaceWithin = int32_t(qv::loadBE32(d + 4));
            piece.spaceAfter = int32_t(qv::loadBE32(d + 8));
            break;
        case tag::kAlignment:
            if (!fixed(r, 4)) return false;
            piece.alignment = qv::loadBE32(d);
            break;
        case tag::kIndent:
            if (!fixed(r, 4)) return false;
            piece.indentLevel = int32_t(qv::loadBE32(d));
            break;
        case tag::kStretchText: pendingText = &r; break;
        case tag::kFont: {
            if (!pendingText) return fail(r.offset, "font without its text stretch");
            SlidesStretch s;
            s.text = text(pendingText->data);
            if (!readFont(r, s)) return false;
            piece.stretches.push_back(std::move(s));
            pendingText = nullptr;
            break;
        }
        default: break;
        }
    }
    // A stretch left unpaired at the end fails too.
    if (pendingText) return fail(pendingText->offset, "text stretch without its font");
    return true;
}

bool SlidesReader::readBullet(const Record &bulletRecord, SlidesBullet &bullet) {
    std::vector<Record> records;
    if (!list(bulletRecord.data, dataOffset(bulletRecord), records)) return false;
    for (const Record &r : records) {
        const uint8_t *d = r.data.data();
        switch (r.tag) {
        case tag::kBulletCharacter:
            if (!fixed(r, 6)) return false;
            bullet.character = qv::loadBE32(d);
            // The second value is a signed 16-bit character.
            bullet.ansiCharacter = int16_t(qv::loadBE16(d + 4));
            break;
        case tag::kBulletColor:
            if (!fixed(r, 4)) return false;
            bullet.color = color(d);
            break;
        case tag::kBulletFontName: bullet.fontName = text(r.data); break;
        case tag::kBulletSize: {
            if (!fixed(r, 4)) return false;
            // The relative size is a little-endian float whose bits are copied unchanged.
            uint32_t bits = qv::loadLE32(d);
            std::memcpy(&bullet.relativeSize, &bits, sizeof bits);
            break;
        }
        default: break;
        }
    }
    return true;
}

bool SlidesReader::readFont(const Record &fontRecord, SlidesStretch &s) {
    std::vector<Record> records;
    if (!list(fontRecord.data, dataOffset(fontRecord), records)) return false;
    for (const Record &r : records) {
        const uint8_t *d = r.data.data();
        switch (r.tag) {
        case tag::kFontSize:
            if (!fixed(r, 2)) return false;
            s.size = qv::loadBE16(d);
            break;
        case tag::kFontColor:
            if (!fixed(r, 4)) return false;
            s.color = color(d);
            break;
        case tag::kBold: case tag::kItalic: case tag::kUnderline:
            if (!fixed(r, 4)) return false;
            (r.tag == tag::kBold ? s.bold : r.tag == tag::kItalic ? s.italic : s.underline) = qv::loadBE32(d);
            break;
        case tag::kFontName: s.fontName = text(r.data); break;
        default: break;
        }
    }
    return true;
}

// Which records hold a record list, by their parent's tag (0 = the file).
bool holdsList(uint16_t parent, uint16_t t) {
    // The file holds slides, a slide holds shapes and a picture, a shape holds text pieces, and a
    // piece holds a bullet and fonts; any other record is a leaf.
    switch (parent) {
    case 0: return t == tag::kSlide;
    case tag::kSlide: return t == tag::kTextShape || t == tag::kSlidePicture;
    case tag::kTextShape: return t == tag::kTextPiece;
    case tag::kTextPiece: return t == tag::kBullet || t == tag::kFont;
    default: return false;
    }
}

bool walk(SlidesReader &reader, std::span<const uint8_t> data, size_t at, uint16_t parent, int depth,
          std::vector<SlidesRecordInfo> &out) {
    // Depth is capped at 8 before reading, so no file can drive the recursion deeper.
    if (depth > 8) return reader.fail(at, "records nested too deeply");
    std::vector<Record> records;
    // As in readFile, only the top level may have trailing bytes.
    if (!reader.list(data, at, records, depth == 0)) return false;
    for (const Record &r : records) {
        bool isList = holdsList(parent, r.tag);
        // Each record is listed before its children, so out follows file order, with depths.
        out.push_back({depth, r.offset, r.tag, uint32_t(r.data.size()), r.data, isList});
        // Children start 6 bytes after the parent's tag.
        if (isList && !walk(reader, r.data, r.offset + 6, r.tag, depth + 1, out)) return false;
    }
    return true;
}

}  // namespace

std::vector<uint8_t> encodeSlidesFile(const SlidesFile &file) {
    RecordWriter w;
    // Template name, blank and title pictures, one record per slide, and the slide order when
    // there is one.
    w.u16(uint16_t(3 + file.slides.size() + (file.slideOrder ? 1 : 0)));
    w.record(tag::kTemplateName, [&] { w.text(file.templateName, true); });
    w.record(tag::kBlankPicture, [&] { w.append(file.blankPicture); });
    w.record(tag::kTitlePicture, [&] { w.append(file.titlePicture); });
    for (const SlidesSlide &slide : file.slides) w.record(tag::kSlide, [&] { writeSlide(w, slide); });
    if (file.slideOrder)
        w.record(tag::kSlideOrder, [&] {
            for (uint16_t v : *file.slideOrder) w.u16(v);
        });
    return w.take();
}

bool decodeSlidesFile(std::span<const uint8_t> bytes, SlidesFile &file, std::string &error) {
    SlidesReader reader(bytes, error);
    // readFile resets file first; on failure file holds what was read so far and error names the
    // offset.
    return reader.readFile(file);
}

bool walkSlidesRecords(std::span<const uint8_t> bytes, std::vector<SlidesRecordInfo> &records, std::string &error) {
    SlidesReader reader(bytes, error);
    records.clear();
    return walk(reader, bytes, 0, 0, 0, records);
}

bool writeSlidesFile(const std::string &path, const SlidesFile &file, std::string &error) {
    std::vector<uint8_t> bytes = encodeSlidesFile(file);
    std::error_code ec;
    // Failures report the path and the system error message.
    if (!platform::writeFileAtomically(path, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), ec)) {
        error = "Can't write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

bool readSlidesFile(const std::string &path, SlidesFile &file, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Can't read " + path;
        return false;
    }
    // The whole file is read into memory before decoding.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "Can't read " + path;
        return false;
    }
    return decodeSlidesFile(bytes, file, error);
}

// Gives, for each slide p, the 0-based position it takes. Without an order each slide keeps its
// own index. With one, entry p is slide p's 1-based place, and the entries must be a permutation
// of 1 to the slide count. Example: order {2, 1} gives places {1, 0}; {1, 1} fails on the second
// entry as taken.
bool slidePlaces(const SlidesFile &file, std::vector<size_t> &places, std::string &why) {
    const size_t count = file.slides.size();
    places.assign(count, 0);
    if (!file.slideOrder) {
        for (size_t p = 0; p < count; ++p) places[p] = p;
        return true;
    }
    const std::vector<uint16_t> &order = *file.slideOrder;
    if (order.size() != count) {
        why = "the slide order names " + std::to_string(order.size()) + " places for " + std::to_string(count) +
              " slides";
        return false;
    }
    std::vector<bool> taken(count, false);
    for (size_t p = 0; p < count; ++p) {
        const size_t place = order[p];
        // Place 0, a place past the count, or a place already given fails, with the reason put in
        // why.
        if (place < 1 || place > count || taken[place - 1]) {
            why = "the slide order gives slide " + std::to_string(p + 1) + " the place " + std::to_string(place) +
                  ", which is " + (place < 1 || place > count ? "no place" : "taken");
            return false;
        }
        taken[place - 1] = true;
        places[p] = place - 1;
    }
    return true;
}

}  // namespace qvimage
