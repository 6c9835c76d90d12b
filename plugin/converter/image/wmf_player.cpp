// The Windows metafile records: each a 32-bit size in 16-bit words, a
// function number and its parameters (most of them in reverse order).
#include "metafile_records.h"

#include "bitmap_codec.h"
#include "text_encoding.h"

namespace qvimage {

namespace {

// Metafile function numbers. blit() reads the high byte of each as its number of parameter words.
enum WmfFunction : uint16_t {
    kEof = 0x0000,
    kRealizePalette = 0x0035,
    kSetPalEntries = 0x0037,
    kSaveDc = 0x001E,
    kCreatePalette = 0x00F7,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetRop2 = 0x0104,
    kSetPolyFillMode = 0x0106,
    kRestoreDc = 0x0127,
    kSelectClipRegion = 0x012C,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDibCreatePatternBrush = 0x0142,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetWindowOrg = 0x020F,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kOffsetClipRgn = 0x0220,
    kFillRegion = 0x0228,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kScaleWindowExt = 0x0410,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kSetPixel = 0x041F,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kRoundRect = 0x061C,
    kPatBlt = 0x061D,
    kCreateRegion = 0x06FF,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kDibBitBlt = 0x0940,
    kExtTextOut = 0x0A32,
    kDibStretchBlt = 0x0B41,
    kSetDibToDev = 0x0D33,
    kStretchDib = 0x0F43,
    kPaintRegion = 0x012B,
    kInvertRegion = 0x012A,
};

// The raster operation that copies the source unchanged; SetDibToDev records are drawn with it.
constexpr uint32_t kSrcCopy = 0x00CC0020;

// Decodes one record at a time onto a GdiCanvas. Parameters come through the RecordReader,
// device-context state lives in canvas_.state(), objects live in the canvas's table, and
// memoryLimit_ goes to every bitmap decode.
class WmfPlayer {
public:
    WmfPlayer(GdiCanvas &canvas, uint64_t memoryLimit) : canvas_(canvas), memoryLimit_(memoryLimit) {}
    // False when the record is damaged.
    bool play(uint16_t function, RecordReader &r, size_t recordWords);

private:
    // Parameters are stored in reverse order, so y comes before x.
    QPointF point(RecordReader &r) {
        double y = r.i16();
        double x = r.i16();
        return {x, y};
    }
    // Built from two corners and not normalized, so a rectangle given upside down keeps a negative
    // height.
    QRectF rect(RecordReader &r) {  // bottom, right, top, left
        double bottom = r.i16(), right = r.i16(), top = r.i16(), left = r.i16();
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    std::vector<QPointF> points(RecordReader &r, size_t count) {
        std::vector<QPointF> out;
        // In point arrays x comes before y, unlike point(). Each point takes 4 bytes; when the
        // record holds fewer, nothing is reserved or read, r.skip is called instead, and callers
        // then check ok().
        if (!r.has(4 * count)) {
            r.skip(4 * count);
            return out;
        }
        out.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            double x = r.i16();
            double y = r.i16();
            out.emplace_back(x, y);
        }
        return out;
    }
    // One QChar per byte, each byte taken as Windows-1252.
    QString string(std::span<const uint8_t> bytes) {
        QString s;
        s.reserve(qsizetype(bytes.size()));
        for (uint8_t b : bytes) s.append(QChar(qv::windows1252ToUnicode(b)));
        return s;
    }
    bool blit(uint16_t function, RecordReader &r, size_t recordWords);
    bool createObject(GdiObject object) { return canvas_.insertObject(std::move(object)); }
    GdiFont font(RecordReader &r);

    GdiCanvas &canvas_;
    uint64_t memoryLimit_;
};

// Fields come in record order: height, width, escapement, orientation (read and dropped), weight,
// three flag bytes, charset, four skipped bytes, then a face name of at most 32 bytes that ends at
// a NUL or at the record's end.
GdiFont WmfPlayer::font(RecordReader &r) {
    GdiFont f;
    f.height = r.i16();
    f.width = r.i16();
    f.escapement = r.i16();
    r.i16();  // orientation
    f.weight = r.i16();
    f.italic = r.u8() != 0;
    f.underline = r.u8() != 0;
    f.strikeOut = r.u8() != 0;
    f.charset = r.u8();
    r.skip(4);  // precisions, quality, pitch and family
    std::string face;
    while (r.remaining() > 0 && face.size() < 32) {
        uint8_t c = r.u8();
        if (c == 0) break;
        face.push_back(char(c));
    }
    f.face = string(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(face.data()), face.size()));
    return f;
}

bool WmfPlayer::blit(uint16_t function, RecordReader &r, size_t recordWords) {
    // A blit record without a bitmap is as long as its function's parameter
    // count says, plus the header; it then paints with the brush.
    const bool withoutBitmap = recordWords == size_t(function >> 8) + 3;
    uint32_t rop = r.u32();
    QRectF source, dest;
    // StretchDib has a colour-usage word and its own source size. DibStretchBlt gives source size
    // and position, and DibBitBlt only a source position, sharing one size with the destination.
    if (function == kStretchDib) {
        r.u16();  // colour usage
        double sh = r.i16(), sw = r.i16(), sy = r.i16(), sx = r.i16();
        double dh = r.i16(), dw = r.i16(), dy = r.i16(), dx = r.i16();
        source = QRectF(sx, sy, sw, sh);
        dest = QRectF(dx, dy, dw, dh);
    } else if (function == kDibStretchBlt) {
        double sh = r.i16(), sw = r.i16(), sy = r.i16(), sx = r.i16();
        // Example: a DibStretchBlt record (0x0B41) of 11 + 3 = 14 words has no bitmap, and it has
        // this one extra word, which is read and dropped.
        if (withoutBitmap) r.u16();
        double dh = r.i16(), dw = r.i16(), dy = r.i16(), dx = r.i16();
        source = QRectF(sx, sy, sw, sh);
        dest = QRectF(dx, dy, dw, dh);
    } else {  // kDibBitBlt
        double sy = r.i16(), sx = r.i16();
        if (withoutBitmap) r.u16();
        double h = r.i16(), w = r.i16(), dy = r.i16(), dx = r.i16();
        source = QRectF(sx, sy, w, h);
        dest = QRectF(dx, dy, w, h);
    }
    if (!r.ok()) return false;
    if (withoutBitmap) {
        canvas_.patternBlit(dest, rop);
        return true;
    }
    // Everything left in the record is the device-independent bitmap.
    std::span<const uint8_t> dib = r.bytes(r.remaining());
    QImage image = dibImage(dib, dibBitsOffset(dib), memoryLimit_);
    if (image.isNull()) return true;  // a picture we cannot decode is left out
    // A StretchDib source y counts from the bottom of the bitmap. With height 100, sy 10 and sh
    // 20, the source top becomes 70.
    if (function == kStretchDib) source.moveTop(image.height() - source.top() - source.height());
    canvas_.imageBlit(dest, image, source, rop);
    return true;
}

// Reads one record's parameters, then draws or updates state; false stops playback. Drawing cases
// check ok() before using what they read, and the final return fails any record whose reads ran
// past its end.
bool WmfPlayer::play(uint16_t function, RecordReader &r, size_t recordWords) {
    DcState &s = canvas_.state();
    switch (function) {
    case kSaveDc: canvas_.saveState(); break;
    // The argument is signed and goes to restoreState as read.
    case kRestoreDc: canvas_.restoreState(r.i16()); break;
    case kSetBkMode: s.backgroundMode = r.u16(); break;
    case kSetMapMode: {
        // Only the scaling modes mean anything when the picture is fitted
        // into its box; the others keep the box's mapping.
        uint16_t mode = r.u16();
        if (mode == kMapIsotropic || mode == kMapAnisotropic) s.mapMode = mode;
        break;
    }
    case kSetRop2: s.rop2 = r.u16(); break;
    case kSetPolyFillMode: s.polyFillMode = r.u16(); break;
    case kSetTextAlign: s.textAlign = r.u16(); break;
    case kSetBkColor: s.backgroundColor = colorRef(r.u32()); break;
    case kSetTextColor: s.textColor = colorRef(r.u32()); break;
    case kSetWindowOrg: s.windowOrg = point(r); break;
    case kSetWindowExt: s.windowExt = point(r); break;
    case kOffsetWindowOrg: s.windowOrg += point(r); break;
    case kScaleWindowExt: {
        // Parameters in reverse: y denominator, y numerator, x denominator, x numerator. A zero
        // denominator leaves the extent unchanged. Otherwise an extent of (1000, 500) with x
        // scaled 1/2 and y scaled 3/1 becomes (500, 1500).
        double yDenom = r.i16(), yNum = r.i16(), xDenom = r.i16(), xNum = r.i16();
        if (xDenom != 0 && yDenom != 0) s.windowExt = QPointF(s.windowExt.x() * xNum / xDenom, s.windowExt.y() * yNum / yDenom);
        break;
    }
    case kSetViewportOrg:
    case kSetViewportExt:
        break;  // the viewport is the picture
    case kMoveTo: canvas_.moveTo(point(r)); break;
    case kLineTo: {
        QPointF p = point(r);
        // Drawn only when both coordinates were read.
        if (r.ok()) canvas_.lineTo(p);
        break;
    }
    case kExcludeClipRect:
    case kIntersectClipRect: {
        QRectF rc = rect(r);
        // One canvas call serves both records; the flag tells exclude from intersect.
        if (r.ok()) canvas_.clipRect(rc, function == kExcludeClipRect);
        break;
    }
    case kOffsetClipRgn: canvas_.offsetClip(point(r)); break;
    case kEllipse: case kRectangle: {
        QRectF rc = rect(r);
        // A damaged shape record stops playback instead of drawing from partial values.
        if (!r.ok()) return false;
        if (function == kEllipse) canvas_.ellipse(rc);
        else canvas_.rectangle(rc);
        break;
    }
    case kRoundRect: {
        // Corner height and width come before the rectangle.
        double h = r.i16(), w = r.i16();
        QRectF rc = rect(r);
        if (!r.ok()) return false;
        canvas_.roundRect(rc, QSizeF(w, h));
        break;
    }
    case kArc: case kPie: case kChord: {
        // End point first, then start, then the bounding rectangle.
        QPointF end = point(r), start = point(r);
        QRectF rc = rect(r);
        if (!r.ok()) return false;
        canvas_.arc(rc, start, end, function == kArc ? GdiCanvas::ArcKind::kArc
                                    : function == kPie ? GdiCanvas::ArcKind::kPie : GdiCanvas::ArcKind::kChord);
        break;
    }
    case kSetPixel: {
        // In this record the colour comes before the point.
        QColor c = colorRef(r.u32());
        QPointF p = point(r);
        if (r.ok()) canvas_.setPixel(p, c);
        break;
    }
    case kPolygon: case kPolyline: {
        uint16_t count = r.u16();
        auto pts = points(r, count);
        if (!r.ok()) return false;
        if (function == kPolyline) canvas_.polyline(pts);
        else canvas_.polygons({pts});
        break;
    }
    case kPolyPolygon: {
        uint16_t polygonCount = r.u16();
        std::vector<uint16_t> counts;
        // All polygon counts come first, then each polygon's points in turn; reading counts stops
        // once a read fails.
        for (uint16_t i = 0; i < polygonCount && r.ok(); ++i) counts.push_back(r.u16());
        std::vector<std::vector<QPointF>> polys;
        for (uint16_t c : counts) polys.push_back(points(r, c));
        if (!r.ok()) return false;
        canvas_.polygons(polys);
        break;
    }
    case kTextOut: {
        uint16_t count = r.u16();
        auto bytes = r.bytes(count);
        // The string is padded to an even length, so 5 characters take 6 bytes before the y and x
        // that follow.
        r.skip(count & 1);
        QPointF at = point(r);
        if (!r.ok()) return false;
        canvas_.text(at, string(bytes), {}, 0, std::nullopt);
        break;
    }
    case kExtTextOut: {
        QPointF at = point(r);
        uint16_t count = r.u16(), options = r.u16();
        std::optional<QRectF> box;
        // Option bit values 2 or 4 mean a rectangle follows, as left, top, right, bottom.
        if (options & 6) {
            double left = r.i16(), top = r.i16(), right = r.i16(), bottom = r.i16();
            box = QRectF(QPointF(left, top), QPointF(right, bottom));
        }
        auto bytes = r.bytes(count);
        r.skip(count & 1);
        if (!r.ok()) return false;
        std::vector<double> advances;
        // Advances are used only when the record still holds one 16-bit value per character;
        // otherwise the canvas gets none.
        if (r.remaining() >= 2 * size_t(count))
            for (uint16_t i = 0; i < count; ++i) advances.push_back(r.i16());
        canvas_.text(at, string(bytes), advances, options, box);
        break;
    }
    case kCreatePenIndirect: {
        GdiPen pen;
        pen.style = r.u16();
        pen.width = r.i16();
        // The second word of the pen width is read and dropped.
        r.i16();
        pen.color = colorRef(r.u32());
        if (!r.ok()) return false;
        // The record succeeds only if the canvas accepts the object into its table.
        return createObject(pen);
    }
    case kCreateBrushIndirect: {
        GdiBrush brush;
        brush.style = r.u16();
        brush.color = colorRef(r.u32());
        brush.hatch = r.u16();
        if (!r.ok()) return false;
        if (brush.style == 3 || brush.style == 5 || brush.style == 6) brush.style = 0;  // no pattern here
        return createObject(brush);
    }
    case kCreateFontIndirect: {
        GdiFont f = font(r);
        if (!r.ok()) return false;
        return createObject(f);
    }
    case kDibCreatePatternBrush: {
        GdiBrush brush;
        // The pattern comes from the bitmap after the two words; grey is kept as its colour.
        brush.style = 5;
        r.u16();  // style
        r.u16();  // colour usage
        if (!r.ok()) return false;
        std::span<const uint8_t> dib = r.bytes(r.remaining());
        brush.pattern = dibImage(dib, dibBitsOffset(dib), memoryLimit_);
        brush.color = Qt::gray;
        return createObject(brush);
    }
    case kCreatePatternBrush: {
        GdiBrush brush;  // an old device-dependent bitmap: drawn as grey
        brush.color = Qt::gray;
        return createObject(brush);
    }
    // Palettes carry nothing used here, but an empty one is still inserted like any other created
    // object.
    case kCreatePalette: return createObject(GdiPalette{});
    case kCreateRegion: {
        r.skip(14);  // next in chain, type, object count, size, scan count, largest scan
        double left = r.i16(), top = r.i16(), right = r.i16(), bottom = r.i16();
        if (!r.ok()) return false;
        QRectF bounds(QPointF(left, top), QPointF(right, bottom));
        GdiRegion region;
        // Only the bounding rectangle is read, so the region is drawn as its bounds.
        region.area = canvas_.rectArea(bounds.normalized());
        return createObject(region);
    }
    case kSelectObject: {
        uint16_t index = r.u16();
        return r.ok() && canvas_.selectObject(index);
    }
    case kSelectClipRegion: {
        uint16_t index = r.u16();
        if (!r.ok()) return false;
        const GdiObject *o = canvas_.object(index);
        if (o == nullptr) return false;
        // An index that names no object fails the record; an object that is not a region is
        // ignored.
        if (auto region = std::get_if<GdiRegion>(o)) canvas_.combineClip(region->area, kClipCopy);
        break;
    }
    case kDeleteObject: {
        uint16_t index = r.u16();
        return r.ok() && canvas_.deleteObject(index);
    }
    case kFillRegion: {
        uint16_t brushIndex = r.u16(), regionIndex = r.u16();
        const GdiObject *b = canvas_.object(brushIndex), *g = canvas_.object(regionIndex);
        // Both indexes must name objects; when they are of the wrong kinds, nothing is drawn.
        if (!r.ok() || b == nullptr || g == nullptr) return false;
        auto brush = std::get_if<GdiBrush>(b);
        auto region = std::get_if<GdiRegion>(g);
        if (brush && region) canvas_.fillRegion(region->area, *brush);
        break;
    }
    case kPaintRegion:
    case kInvertRegion: {
        uint16_t regionIndex = r.u16();
        const GdiObject *g = canvas_.object(regionIndex);
        if (!r.ok() || g == nullptr) return false;
        if (auto region = std::get_if<GdiRegion>(g)) {
            if (function == kInvertRegion) canvas_.invertRegion(region->area);
            else canvas_.fillRegion(region->area, s.brush);
        }
        break;
    }
    case kPatBlt: {
        uint32_t rop = r.u32();
        // Raster operation first, then height, width, y and x.
        double h = r.i16(), w = r.i16(), y = r.i16(), x = r.i16();
        if (!r.ok()) return false;
        canvas_.patternBlit(QRectF(x, y, w, h), rop);
        break;
    }
    case kDibBitBlt: case kDibStretchBlt: case kStretchDib:
        return blit(function, r, recordWords);
    case kSetDibToDev: {
        r.u16();  // colour usage
        r.u16();  // scan count
        r.u16();  // start scan
        // The source y counts from the bottom of the bitmap, hence image.height() - sy - h. Height
        // 100, sy 0 and h 30 give a source top of 70.
        double sy = r.i16(), sx = r.i16(), h = r.i16(), w = r.i16(), dy = r.i16(), dx = r.i16();
        if (!r.ok()) return false;
        std::span<const uint8_t> dib = r.bytes(r.remaining());
        QImage image = dibImage(dib, dibBitsOffset(dib), memoryLimit_);
        if (!image.isNull())
            canvas_.imageBlit(QRectF(dx, dy, w, h), image, QRectF(sx, image.height() - sy - h, w, h), kSrcCopy);
        break;
    }
    default:
        break;  // escapes, palettes and the rest: skipped by their size
    }
    // Cases that read without checking, and skipped functions, succeed only when every read stayed
    // inside the record.
    return r.ok();
}

}  // namespace

// Plays the records in turn. Each has 6 header bytes (a 32-bit size in words and the function
// number), and its parameters are read from offset 6 of a reader limited to that record. An end
// record, or fewer than 6 bytes left, ends with success.
bool playWmf(std::span<const uint8_t> records, uint16_t objectCount, GdiCanvas &canvas, uint64_t memoryLimit) {
    // The object table takes the size the metafile header declares, before any record creates an
    // object.
    canvas.resizeTable(objectCount);
    WmfPlayer player(canvas, memoryLimit);
    size_t pos = 0;
    while (pos + 6 <= records.size()) {
        uint64_t words = qv::loadLE32(records.data() + pos);
        uint16_t function = qv::loadLE16(records.data() + pos + 4);
        if (function == kEof) return true;
        // Example: a size of 5 words covers 10 bytes, header included. Fewer than 3 words cannot
        // hold the header. The 64-bit count keeps 2 * words from overflowing.
        if (words < 3 || 2 * words > records.size() - pos) return false;
        RecordReader r(records.subspan(pos, size_t(2 * words)), 6);
        if (!player.play(function, r, size_t(words))) return false;
        pos += size_t(2 * words);
    }
    return true;  // records that end without an end record are taken as they are
}

}  // namespace qvimage
