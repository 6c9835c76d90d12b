// The enhanced metafile records: each a 32-bit type and a 32-bit size in
// bytes, then its fields in order.
#include "metafile_records.h"

#include "bitmap_codec.h"
#include "text_encoding.h"

#include <cmath>

namespace qvimage {

namespace {

// Record type numbers as play matches them; a type not listed here reaches play's default case and
// is passed over by its size.
enum EmfRecord : uint32_t {
    kHeader = 1, kPolyBezier = 2, kPolygon = 3, kPolyline = 4, kPolyBezierTo = 5, kPolylineTo = 6,
    kPolyPolyline = 7, kPolyPolygon = 8, kSetWindowExtEx = 9, kSetWindowOrgEx = 10, kSetViewportExtEx = 11,
    kSetViewportOrgEx = 12, kEof = 14, kSetPixelV = 15, kSetMapMode = 17, kSetBkMode = 18,
    kSetPolyFillMode = 19, kSetRop2 = 20, kSetTextAlign = 22, kSetTextColor = 24, kSetBkColor = 25,
    kOffsetClipRgn = 26, kMoveToEx = 27, kExcludeClipRect = 29, kIntersectClipRect = 30,
    kScaleViewportExtEx = 31, kScaleWindowExtEx = 32, kSaveDc = 33, kRestoreDc = 34, kSetWorldTransform = 35,
    kModifyWorldTransform = 36, kSelectObject = 37, kCreatePen = 38, kCreateBrushIndirect = 39,
    kDeleteObject = 40, kEllipse = 42, kRectangle = 43, kRoundRect = 44, kArc = 45, kChord = 46, kPie = 47,
    kCreatePalette = 49, kLineTo = 54, kArcTo = 55, kPolyDraw = 56, kSetArcDirection = 57, kBeginPath = 59,
    kEndPath = 60, kCloseFigure = 61, kFillPath = 62, kStrokeAndFillPath = 63, kStrokePath = 64,
    kFlattenPath = 65, kWidenPath = 66, kSelectClipPath = 67, kAbortPath = 68, kFillRgn = 71, kInvertRgn = 73, kPaintRgn = 74,
    kExtSelectClipRgn = 75, kBitBlt = 76, kStretchBlt = 77, kSetDiBitsToDevice = 80, kStretchDiBits = 81,
    kExtCreateFontIndirectW = 82, kExtTextOutA = 83, kExtTextOutW = 84, kPolyBezier16 = 85, kPolygon16 = 86,
    kPolyline16 = 87, kPolyBezierTo16 = 88, kPolylineTo16 = 89, kPolyPolyline16 = 90, kPolyPolygon16 = 91,
    kPolyDraw16 = 92, kCreateMonoBrush = 93, kCreateDibPatternBrushPt = 94, kExtCreatePen = 95,
    kAlphaBlend = 114,
};

// An object index with this bit set names a stock object, numbered by the remaining bits, not a
// slot of the table.
constexpr uint32_t kStockObject = 0x80000000;
// Object indices from the records must stay below this; objectIndex refuses larger ones, so a bad
// index cannot grow the table without bound.
constexpr uint32_t kMaxObjects = 65536;
// Every record starts with its type and its size, 4 bytes each; playEmf also requires each
// record's size to be at least this.
constexpr size_t kRecordHeader = 8;
// Many drawing records open with a bounds rectangle of four 32-bit values, skipped unread because
// the canvas works out what it draws itself.
constexpr size_t kBoundsSize = 16;
constexpr uint32_t kGlyphIndices = 0x10;  // ETO_GLYPH_INDEX

// Turns one record at a time into calls on the canvas. It keeps no drawing state of its own, so
// everything the records set lives in the canvas's device state and object table.
class EmfPlayer {
public:
    EmfPlayer(GdiCanvas &canvas, uint64_t memoryLimit) : canvas_(canvas), memoryLimit_(memoryLimit) {}
    bool play(uint32_t type, RecordReader &r);

private:
    // A point of two signed 32-bit values, x first.
    QPointF pointL(RecordReader &r) {
        double x = r.i32();
        double y = r.i32();
        return {x, y};
    }
    // Four signed 32-bit values: left, top, right, bottom. The rectangle is built from its
    // corners, so it may be reversed; the canvas normalises it where it draws.
    QRectF rectL(RecordReader &r) {
        double left = r.i32(), top = r.i32(), right = r.i32(), bottom = r.i32();
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    // Reads count points of 4 bytes each (two 16-bit values) or 8 bytes each (two 32-bit values).
    // Example: with 100 bytes left and 16-bit points, at most 25 fit, so a count of 26 is refused
    // before any memory is reserved.
    std::vector<QPointF> points(RecordReader &r, uint64_t count, bool sixteen) {
        std::vector<QPointF> out;
        const size_t each = sixteen ? 4 : 8;
        if (count > r.remaining() / each) {
            // An impossible count yields no points and moves the reader beyond its end instead of
            // reading a partial list; callers test r.ok() before drawing.
            r.skip(r.remaining() + 1);
            return out;
        }
        out.reserve(size_t(count));
        for (uint64_t i = 0; i < count; ++i) {
            double x = sixteen ? r.i16() : r.i32();
            double y = sixteen ? r.i16() : r.i32();
            out.emplace_back(x, y);
        }
        return out;
    }
    bool polyRecord(uint32_t type, RecordReader &r, bool sixteen);
    bool polyPolyRecord(uint32_t type, RecordReader &r, bool sixteen);
    bool polyDraw(RecordReader &r, bool sixteen);
    bool textRecord(RecordReader &r, bool wide);
    bool blitRecord(uint32_t type, RecordReader &r);
    bool dibPatternBrush(RecordReader &r);
    QPainterPath regionData(RecordReader &r, uint32_t size);
    bool transformRecord(uint32_t type, RecordReader &r);
    // Writers sometimes count the object table short in the header: an
    // index past it grows the table, up to a limit; index 0 is the
    // device's own.
    bool objectIndex(uint32_t index) {
        if (index == 0 || index >= kMaxObjects) return false;
        canvas_.growTable(size_t(index) + 1);
        return true;
    }

    // Not owned: playEmf builds the player on its stack around a canvas that outlives it.
    // memoryLimit_ is passed unchanged to dibImage for every bitmap the records carry.
    GdiCanvas &canvas_;
    uint64_t memoryLimit_;
};

// Layout: bounds, a 32-bit point count, then the points. The To forms start from the canvas's
// current position. The default case takes the two remaining types this is called for, PolylineTo
// and PolylineTo16.
bool EmfPlayer::polyRecord(uint32_t type, RecordReader &r, bool sixteen) {
    r.skip(kBoundsSize);
    uint32_t count = r.u32();
    auto pts = points(r, count, sixteen);
    // Checked only after all reading, so a record shorter than its count says draws nothing and
    // ends playback.
    if (!r.ok()) return false;
    switch (type) {
    case kPolyBezier: case kPolyBezier16: canvas_.polyBezier(pts, false); break;
    case kPolyBezierTo: case kPolyBezierTo16: canvas_.polyBezier(pts, true); break;
    case kPolygon: case kPolygon16: canvas_.polygons({pts}); break;
    case kPolyline: case kPolyline16: canvas_.polyline(pts); break;
    default: canvas_.polylineTo(pts); break;
    }
    return true;
}

// Layout: bounds, the number of polygons, the total number of points, one 32-bit count per
// polygon, then all points in order.
bool EmfPlayer::polyPolyRecord(uint32_t type, RecordReader &r, bool sixteen) {
    r.skip(kBoundsSize);
    uint32_t polyCount = r.u32(), pointCount = r.u32();
    // Each per-polygon count takes 4 bytes, so a polygon count larger than the remaining bytes
    // divided by 4 cannot fit. It is refused before the counts vector is sized from it.
    if (!r.ok() || polyCount > r.remaining() / 4) return false;
    std::vector<uint32_t> counts(polyCount);
    uint64_t total = 0;
    for (uint32_t &c : counts) total += (c = r.u32());
    // The counts may not add up to more than the stated total. Example: counts 3 and 4 make 7, so
    // a record stating 6 points is refused. The sum is kept in 64 bits so many large counts cannot
    // wrap.
    if (total > pointCount) return false;
    std::vector<std::vector<QPointF>> polys;
    for (uint32_t c : counts) polys.push_back(points(r, c, sixteen));
    if (!r.ok()) return false;
    // Polygons go to the canvas together so that one fill covers them all, with overlaps settled
    // by the fill mode. Polylines are drawn one by one.
    if (type == kPolyPolygon || type == kPolyPolygon16) {
        canvas_.polygons(polys);
    } else {
        for (const auto &p : polys) canvas_.polyline(p);
    }
    return true;
}

// Layout: bounds, count, count points, then count type bytes, one per point.
bool EmfPlayer::polyDraw(RecordReader &r, bool sixteen) {
    r.skip(kBoundsSize);
    uint32_t count = r.u32();
    auto pts = points(r, count, sixteen);
    auto types = r.bytes(count);
    if (!r.ok()) return false;
    for (size_t i = 0; i < pts.size(); ++i) {
        // Only the bits of value 2 and 4 choose the action. With both set the pen moves to the
        // point; with 4 alone a Bézier starts that takes this point and the next two; anything
        // else draws a line. The bit of value 1 then closes the figure.
        uint8_t t = types[i] & 6;
        if (t == 6) {
            canvas_.moveTo(pts[i]);
        } else if (t == 4 && i + 2 < pts.size()) {
            canvas_.polyBezier(std::span<const QPointF>(&pts[i], 3), true);
            i += 2;
        } else {
            canvas_.lineTo(pts[i]);
        }
        if (types[i] & 1) canvas_.closeFigure();
    }
    return true;
}

// Layout after bounds: graphics mode, two scale floats, reference point, character count, string
// offset, options, rectangle and advances offset. Both offsets count from the record's first byte,
// which is why record is taken before reading.
bool EmfPlayer::textRecord(RecordReader &r, bool wide) {
    const auto record = r.all();
    r.skip(kBoundsSize);
    r.u32();  // graphics mode
    r.f32(), r.f32();  // scales
    QPointF at = pointL(r);
    uint32_t count = r.u32(), offString = r.u32(), options = r.u32();
    QRectF box = rectL(r);
    uint32_t offDx = r.u32();
    if (!r.ok()) return false;
    const size_t unit = wide ? 2 : 1;
    // The string must lie inside the record, at 2 bytes per character when wide and 1 otherwise.
    // Example: a 40-byte record with offString 30 holds at most 5 wide characters, so a count of 6
    // refuses the record. The product is taken in 64 bits so it cannot wrap.
    if (offString > record.size() || uint64_t(count) * unit > record.size() - offString) return false;
    QString text;
    const uint8_t *s = record.data() + offString;
    // Glyph indices of the recording machine's font mean nothing here: the
    // text is left out rather than drawn as other characters.
    if (options & kGlyphIndices) count = 0;
    for (uint32_t i = 0; i < count; ++i)
        text.append(wide ? QChar(qv::loadLE16(s + 2 * i)) : QChar(qv::windows1252ToUnicode(s[i])));
    std::vector<double> advances;
    const size_t step = (options & 0x2000) ? 8 : 4;  // ETO_PDY: pairs of advances
    // Advances are optional: a zero offset, or a table running past the record, leaves them empty,
    // and the canvas then measures the text itself. With pairs, only the first value of each pair
    // is read.
    if (offDx != 0 && offDx <= record.size() && uint64_t(count) * step <= record.size() - offDx)
        for (uint32_t i = 0; i < count; ++i) advances.push_back(int32_t(qv::loadLE32(record.data() + offDx + step * i)));
    std::optional<QRectF> clipBox;
    // The rectangle is passed only when the options ask to fill it or clip to it (bits 2 and 4,
    // the canvas's opaque and clipped flags) and it isn't null.
    if ((options & 6) && !box.isNull()) clipBox = box;
    canvas_.text(at, text, advances, options, clipBox);
    return true;
}

// Reads two layouts. The DI-bits pair carries destination and source origins and a source size,
// and StretchDiBits adds a raster code and a destination size. The blit group carries the
// destination rectangle, then the raster code or AlphaBlend's four bytes, a source origin, a
// transform, a colour and the bitmap offsets; all but BitBlt then add a source size.
bool EmfPlayer::blitRecord(uint32_t type, RecordReader &r) {
    const auto record = r.all();
    r.skip(kBoundsSize);
    QRectF dest, source;
    // The default code's high part, 0xCC, matches no case of the canvas's rop3Mode, so a record
    // without its own code draws the image plainly over the picture.
    uint32_t rop = 0x00CC0020, offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
    uint8_t constantAlpha = 255;
    bool sourceAlpha = false, flipSource = false;
    if (type == kStretchDiBits || type == kSetDiBitsToDevice) {
        double dx = r.i32(), dy = r.i32(), sx = r.i32(), sy = r.i32(), sw = r.i32(), sh = r.i32();
        offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
        r.u32();  // colour usage
        if (type == kStretchDiBits) {
            rop = r.u32();
            double dw = r.i32(), dh = r.i32();
            dest = QRectF(dx, dy, dw, dh);
        } else {
            // SetDiBitsToDevice copies without scaling: the destination takes the source size.
            dest = QRectF(dx, dy, sw, sh);
        }
        source = QRectF(sx, sy, sw, sh);
        flipSource = true;
    } else {
        double dx = r.i32(), dy = r.i32(), dw = r.i32(), dh = r.i32();
        if (type == kAlphaBlend) {
            r.u8(), r.u8();  // operation, flags
            constantAlpha = r.u8();
            sourceAlpha = r.u8() != 0;
        } else {
            rop = r.u32();
        }
        double sx = r.i32(), sy = r.i32();
        r.skip(24);  // source transform
        r.u32();     // source background colour
        r.u32();     // colour usage
        offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
        double sw = dw, sh = dh;
        // BitBlt has no source size; it copies one to one, so the source takes the destination
        // size.
        if (type != kBitBlt) sw = r.i32(), sh = r.i32();
        dest = QRectF(dx, dy, dw, dh);
        source = QRectF(sx, sy, sw, sh);
    }
    if (!r.ok()) return false;
    if (cbBmi == 0) {  // no source bitmap: a pattern blit
        // Without a bitmap, AlphaBlend and the DI-bits records draw nothing, but they still count
        // as read.
        if (type == kBitBlt || type == kStretchBlt) canvas_.patternBlit(dest, rop);
        return true;
    }
    // Both blocks must fit inside the record, and the pixels must not start before the header. The
    // subtracting forms keep offset plus size from overflowing.
    if (offBmi > record.size() || cbBmi > record.size() - offBmi || offBits > record.size() ||
        cbBits > record.size() - offBits || offBits < offBmi)
        return false;
    // The header and palette, then the pixels where the record puts them.
    std::vector<uint8_t> dib(record.begin() + offBmi, record.begin() + offBmi + cbBmi);
    dib.insert(dib.end(), record.begin() + offBits, record.begin() + offBits + cbBits);
    // In the joined buffer the pixels start right after the cbBmi bytes of header and palette, so
    // cbBmi is their offset. Source alpha is asked for only when an AlphaBlend record sets its
    // alpha-format byte.
    QImage image = dibImage(dib, cbBmi, memoryLimit_, type == kAlphaBlend && sourceAlpha);
    // A bitmap that cannot be decoded is skipped, and playback goes on.
    if (image.isNull()) return true;
    // For the DI-bits records the source rectangle is mirrored within the image height. Example:
    // an image 100 rows high with source top 10 and height 20 gives top 70.
    if (flipSource) source.moveTop(image.height() - source.top() - source.height());
    if (type == kAlphaBlend) canvas_.alphaBlit(dest, image, source, constantAlpha);
    else canvas_.imageBlit(dest, image, source, rop);
    return true;
}

// Serves both CreateMonoBrush and CreateDibPatternBrushPt, which share this layout: object index,
// colour usage, then the two offset and size pairs. The header and the pixels are joined as in
// blitRecord.
bool EmfPlayer::dibPatternBrush(RecordReader &r) {
    const auto record = r.all();
    uint32_t index = r.u32();
    r.u32();  // colour usage
    uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
    if (!r.ok() || !objectIndex(index)) return false;
    if (offBmi > record.size() || cbBmi > record.size() - offBmi || offBits > record.size() ||
        cbBits > record.size() - offBits)
        return false;
    std::vector<uint8_t> dib(record.begin() + offBmi, record.begin() + offBmi + cbBmi);
    dib.insert(dib.end(), record.begin() + offBits, record.begin() + offBits + cbBits);
    GdiBrush brush;
    // Style 5 makes the canvas's makeBrush fill with pattern. If the bitmap fails to decode, the
    // pattern stays null and the brush falls back to its gray colour.
    brush.style = 5;
    brush.color = Qt::gray;
    brush.pattern = dibImage(dib, cbBmi, memoryLimit_);
    return canvas_.putObject(index, brush);
}

// Region data: a 32-byte header and rectangles, in reference device units.
QPainterPath EmfPlayer::regionData(RecordReader &r, uint32_t size) {
    QPainterPath area;
    // A region shorter than its own 32-byte header, or longer than what is left, is skipped whole
    // and gives an empty area.
    if (size < 32 || !r.has(size)) {
        r.skip(size);
        return area;
    }
    r.u32(), r.u32();  // header size, type
    uint32_t count = r.u32();
    r.u32();  // size of the rectangles
    r.skip(16);
    // The count is capped by what the size can hold. Example: a size of 64 leaves 32 bytes after
    // the header, room for 2 rectangles of 16 bytes, so a count of 5 becomes 2.
    if (count > (size - 32) / 16) count = (size - 32) / 16;
    QPainterPath rects;
    // Winding fill makes overlapping rectangles a union instead of cancelling each other.
    rects.setFillRule(Qt::WindingFill);
    for (uint32_t i = 0; i < count; ++i) rects.addRect(rectL(r));
    // Region rectangles are in device units, so they skip the world and page transforms and take
    // only the device-to-picture mapping.
    return canvas_.deviceArea(rects);
}

// Six floats form the 2×3 matrix; ModifyWorldTransform then adds a mode. SetWorldTransform is
// treated as mode 4, a plain replacement.
bool EmfPlayer::transformRecord(uint32_t type, RecordReader &r) {
    float m[6];
    for (float &v : m) v = r.f32();
    uint32_t mode = type == kModifyWorldTransform ? r.u32() : 4;
    if (!r.ok()) return false;
    for (float v : m)
        if (!std::isfinite(v)) return true;
    QTransform x(m[0], m[1], m[2], m[3], m[4], m[5]);
    QTransform &world = canvas_.state().world;
    // Qt maps row vectors, so x * world applies x before the current transform and world * x
    // applies it after. Mode 1 resets to identity, and unknown modes leave world unchanged.
    switch (mode) {
    case 1: world = QTransform(); break;
    case 2: world = x * world; break;
    case 3: world = world * x; break;
    case 4: world = x; break;
    default: break;
    }
    return true;
}

// Returns false to end playback: for records whose reader ran short, for failed object creation,
// and for out-of-range bitmap or text offsets. State-setting records that run short fall through
// to the final r.ok().
bool EmfPlayer::play(uint32_t type, RecordReader &r) {
    DcState &s = canvas_.state();
    switch (type) {
    case kPolyBezier: case kPolygon: case kPolyline: case kPolyBezierTo: case kPolylineTo:
        return polyRecord(type, r, false);
    case kPolyBezier16: case kPolygon16: case kPolyline16: case kPolyBezierTo16: case kPolylineTo16:
        return polyRecord(type, r, true);
    case kPolyPolyline: case kPolyPolygon: return polyPolyRecord(type, r, false);
    case kPolyPolyline16: case kPolyPolygon16: return polyPolyRecord(type, r, true);
    case kPolyDraw: return polyDraw(r, false);
    case kPolyDraw16: return polyDraw(r, true);
    case kSetWindowExtEx: s.windowExt = pointL(r); break;
    case kSetWindowOrgEx: s.windowOrg = pointL(r); break;
    case kSetViewportExtEx: s.viewportExt = pointL(r); break;
    case kSetViewportOrgEx: s.viewportOrg = pointL(r); break;
    case kScaleViewportExtEx: case kScaleWindowExtEx: {
        double xNum = r.i32(), xDenom = r.i32(), yNum = r.i32(), yDenom = r.i32();
        QPointF &ext = type == kScaleViewportExtEx ? s.viewportExt : s.windowExt;
        // Both denominators must be non-zero. Example: an extent of (100, 200) scaled by 1/2 and
        // 3/1 becomes (50, 600).
        if (r.ok() && xDenom != 0 && yDenom != 0) ext = QPointF(ext.x() * xNum / xDenom, ext.y() * yNum / yDenom);
        break;
    }
    case kSetPixelV: {
        QPointF p = pointL(r);
        QColor c = colorRef(r.u32());
        if (r.ok()) canvas_.setPixel(p, c);
        break;
    }
    case kSetMapMode: {
        uint32_t mode = r.u32();
        // A mode outside the kMapText to kMapAnisotropic range keeps the current one.
        if (mode >= kMapText && mode <= kMapAnisotropic) s.mapMode = int32_t(mode);
        break;
    }
    case kSetBkMode: s.backgroundMode = r.u32(); break;
    case kSetPolyFillMode: s.polyFillMode = r.u32(); break;
    case kSetRop2: s.rop2 = r.u32(); break;
    case kSetTextAlign: s.textAlign = r.u32(); break;
    case kSetTextColor: s.textColor = colorRef(r.u32()); break;
    case kSetBkColor: s.backgroundColor = colorRef(r.u32()); break;
    case kOffsetClipRgn: canvas_.offsetClip(pointL(r)); break;
    case kMoveToEx: canvas_.moveTo(pointL(r)); break;
    case kLineTo: {
        QPointF p = pointL(r);
        if (r.ok()) canvas_.lineTo(p);
        break;
    }
    case kExcludeClipRect: case kIntersectClipRect: {
        QRectF rc = rectL(r);
        if (r.ok()) canvas_.clipRect(rc, type == kExcludeClipRect);
        break;
    }
    case kSaveDc: canvas_.saveState(); break;
    // The argument is passed signed: the canvas reads a negative value as relative and a positive
    // one as an absolute depth.
    case kRestoreDc: canvas_.restoreState(r.i32()); break;
    case kSetWorldTransform: case kModifyWorldTransform: return transformRecord(type, r);
    case kSelectObject: {
        uint32_t index = r.u32();
        if (!r.ok()) return false;
        // An object that was never made selects nothing, as on the device.
        if (index & kStockObject) canvas_.selectStockObject(index & ~kStockObject);
        else canvas_.selectObject(index);
        break;
    }
    case kDeleteObject: {
        uint32_t index = r.u32();
        // Stock objects have no slot and are never deleted; an unread index ends playback.
        if (r.ok() && !(index & kStockObject)) canvas_.deleteObject(index);
        return r.ok();
    }
    case kCreatePen: {
        uint32_t index = r.u32();
        GdiPen pen;
        pen.style = r.u32();
        // The pen width is the x of a point; the y that follows is read and dropped.
        pen.width = r.i32();
        r.i32();
        pen.color = colorRef(r.u32());
        // The index must be non-zero and below kMaxObjects. Growing the table first lets putObject
        // succeed for indices past the header's count.
        return r.ok() && objectIndex(index) && canvas_.putObject(index, pen);
    }
    case kExtCreatePen: {
        uint32_t index = r.u32();
        r.skip(16);  // the pattern bitmap's place
        GdiPen pen;
        pen.style = r.u32();
        // Here the width is read unsigned, unlike in CreatePen.
        pen.width = r.u32();
        uint32_t brushStyle = r.u32();
        pen.color = colorRef(r.u32());
        if (brushStyle == 1) pen.style = 5;  // a hollow brush draws nothing
        if (!(pen.style & 0x10000)) pen.width = 0;  // cosmetic pens are one pixel wide
        return r.ok() && objectIndex(index) && canvas_.putObject(index, pen);
    }
    case kCreateBrushIndirect: {
        uint32_t index = r.u32();
        GdiBrush brush;
        brush.style = r.u32();
        brush.color = colorRef(r.u32());
        brush.hatch = r.u32();
        // The canvas draws styles 3, 5 and 6 from a bitmap, but this record carries none, so they
        // become style 0, a solid brush of the given colour.
        if (brush.style == 3 || brush.style == 5 || brush.style == 6) brush.style = 0;
        return r.ok() && objectIndex(index) && canvas_.putObject(index, brush);
    }
    case kCreateMonoBrush: case kCreateDibPatternBrushPt: return dibPatternBrush(r);
    case kCreatePalette: {
        uint32_t index = r.u32();
        // No palette content is kept; the slot is filled so that later selects and deletes of this
        // index find an object.
        return r.ok() && objectIndex(index) && canvas_.putObject(index, GdiPalette{});
    }
    case kExtCreateFontIndirectW: {
        uint32_t index = r.u32();
        GdiFont f;
        f.height = r.i32();
        f.width = r.i32();
        f.escapement = r.i32();
        r.i32();  // orientation
        f.weight = r.i32();
        f.italic = r.u8() != 0;
        f.underline = r.u8() != 0;
        f.strikeOut = r.u8() != 0;
        f.charset = r.u8();
        r.skip(4);
        // The face name is at most 32 UTF-16 units, ending at the first NUL or at the record's
        // end.
        for (int i = 0; i < 32 && r.has(2); ++i) {
            char16_t c = r.u16();
            if (c == 0) break;
            f.face.append(QChar(c));
        }
        return r.ok() && objectIndex(index) && canvas_.putObject(index, f);
    }
    case kEllipse: case kRectangle: {
        QRectF rc = rectL(r);
        if (!r.ok()) return false;
        if (type == kEllipse) canvas_.ellipse(rc);
        else canvas_.rectangle(rc);
        break;
    }
    case kRoundRect: {
        QRectF rc = rectL(r);
        double w = r.i32(), h = r.i32();
        if (!r.ok()) return false;
        canvas_.roundRect(rc, QSizeF(w, h));
        break;
    }
    case kArc: case kArcTo: case kChord: case kPie: {
        QRectF rc = rectL(r);
        QPointF start = pointL(r), end = pointL(r);
        if (!r.ok()) return false;
        using K = GdiCanvas::ArcKind;
        canvas_.arc(rc, start, end, type == kArc ? K::kArc : type == kArcTo ? K::kArcTo : type == kChord ? K::kChord : K::kPie);
        break;
    }
    // The value 2 turns arcs clockwise; any other value makes them counterclockwise.
    case kSetArcDirection: s.clockwiseArcs = r.u32() == 2; break;
    case kBeginPath: canvas_.beginPath(); break;
    case kEndPath: canvas_.endPath(); break;
    case kCloseFigure: canvas_.closeFigure(); break;
    case kFillPath: canvas_.fillPath(); break;
    case kStrokeAndFillPath: canvas_.strokeAndFillPath(); break;
    case kStrokePath: canvas_.strokePath(); break;
    case kAbortPath: canvas_.abortPath(); break;
    case kFlattenPath: canvas_.flattenPath(); break;
    case kWidenPath: canvas_.widenPath(); break;
    case kSelectClipPath: canvas_.selectClipPath(r.u32()); break;
    case kExtSelectClipRgn: {
        uint32_t size = r.u32(), mode = r.u32();
        if (!r.ok()) return false;
        // An empty region with copy mode removes clipping; with any other mode it changes nothing.
        if (size == 0) {
            if (mode == kClipCopy) canvas_.resetClip();
            break;
        }
        QPainterPath area = regionData(r, size);
        if (!r.ok()) return false;
        canvas_.combineClip(area, mode);
        break;
    }
    case kFillRgn: case kPaintRgn: case kInvertRgn: {
        r.skip(kBoundsSize);
        uint32_t size = r.u32();
        // Only FillRgn names a brush; PaintRgn uses the selected one.
        uint32_t brushIndex = type == kFillRgn ? r.u32() : 0;
        if (!r.ok()) return false;
        QPainterPath area = regionData(r, size);
        if (!r.ok()) return false;
        if (type == kInvertRgn) {
            canvas_.invertRegion(area);
        } else if (type == kPaintRgn) {
            canvas_.fillRegion(area, s.brush);
        } else {
            const GdiObject *o = canvas_.object(brushIndex);
            // A brush index outside the table ends playback; an index holding something other than
            // a brush draws nothing.
            if (o == nullptr) return false;
            if (auto brush = std::get_if<GdiBrush>(o)) canvas_.fillRegion(area, *brush);
        }
        break;
    }
    case kBitBlt: case kStretchBlt: case kSetDiBitsToDevice: case kStretchDiBits: case kAlphaBlend:
        return blitRecord(type, r);
    case kExtTextOutA: return textRecord(r, false);
    case kExtTextOutW: return textRecord(r, true);
    default: break;  // comments and everything else: skipped by their size
    }
    return r.ok();
}

}  // namespace

// Plays the records after the header until an EOF record or the end of the data. The 16-bit value
// at byte 56 of the header sizes the object table first. Returns false for a record whose size is
// under 8 bytes or runs past the file, and for a record the player rejects. Running out of data
// without an EOF still counts as success.
bool playEmf(std::span<const uint8_t> file, GdiCanvas &canvas, uint64_t memoryLimit) {
    canvas.resizeTable(qv::loadLE16(file.data() + 56));
    EmfPlayer player(canvas, memoryLimit);
    size_t pos = qv::loadLE32(file.data() + 4);  // past the header record
    while (pos + kRecordHeader <= file.size()) {
        uint32_t type = qv::loadLE32(file.data() + pos), size = qv::loadLE32(file.data() + pos + 4);
        if (size < kRecordHeader || size > file.size() - pos) return false;
        if (type == kEof) return true;
        RecordReader r(file.subspan(pos, size), kRecordHeader);
        // A later header record, if any, is passed over.
        if (type != kHeader && !player.play(type, r)) return false;
        pos += size;
    }
    return true;
}

}  // namespace qvimage
