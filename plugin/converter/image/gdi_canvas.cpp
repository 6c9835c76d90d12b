/*
 * Draws GDI-style calls onto a QImage through a QPainter. The metafile players set device-context
 * state in state_: mapping mode, extents, origins, world transform, pen, brush, font, raster code
 * and clip. They then call the drawing methods, which map logical coordinates through transform()
 * into picture pixels. A drawing method either paints at once through drawPath or, while a path
 * bracket is open, adds its outline to path_. Pens, brushes, fonts and regions live in an indexed
 * object table, and selecting one copies it into state_. saveState and restoreState keep a stack
 * of whole states, and the painter stays active on the target for the canvas's whole life.
 */
#include "gdi_canvas.h"

#include "symbol_encoding.h"

#include <QFontMetricsF>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qvimage {

namespace {

// Style numbers as stored in GdiBrush and GdiPen. makeBrush handles brush styles 3, 5 and 6 by
// number.
constexpr uint32_t kBrushSolid = 0, kBrushNull = 1, kBrushHatched = 2;
constexpr uint32_t kPenNull = 5;
// The backgroundMode value under which text cells and the gaps of hatches are filled with the
// background colour.
constexpr uint32_t kOpaque = 2;
// Masks over textAlign. Bit 1 updates the current position. The horizontal field (mask 6) is 6 for
// centred, 2 for right and 0 for left. The vertical field (mask 24) is 24 for baseline, 8 for
// bottom and 0 for top.
constexpr uint32_t kTextUpdateCp = 1, kTextHorizontal = 6, kTextRight = 2, kTextCenter = 6;
constexpr uint32_t kTextVertical = 24, kTextBottom = 8, kTextBaseline = 24;
// ExtTextOut option bits: fill the rectangle, clip to it.
constexpr uint32_t kEtoOpaque = 2, kEtoClipped = 4;

// NaN and infinities become 0, and other values are clamped to ±kCoordinateLimit, so a wild record
// cannot hand the painter huge coordinates.
double clampCoordinate(double v) {
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// True only when all six matrix terms are finite; imageBlit refuses any other transform.
bool finiteTransform(const QTransform &t) {
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) && std::isfinite(t.m22()) &&
           std::isfinite(t.dx()) && std::isfinite(t.dy());
}

// Fonts the metafiles name, by the families this machine has with the same
// metrics.
void addFontSubstitutes() {
    // call_once fills the substitution table once per process, even when canvases are made on
    // several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        QFont::insertSubstitution("Times New Roman", "Liberation Serif");
        QFont::insertSubstitution("Times", "Liberation Serif");
        QFont::insertSubstitution("Arial", "Liberation Sans");
        QFont::insertSubstitution("Helvetica", "Liberation Sans");
        QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
        QFont::insertSubstitution("Tahoma", "DejaVu Sans");
        QFont::insertSubstitution("Verdana", "DejaVu Sans");
        QFont::insertSubstitution("Courier New", "Liberation Mono");
        QFont::insertSubstitution("Courier", "Liberation Mono");
        QFont::insertSubstitution("Symbol", "OpenSymbol");
    });
}

// Binary raster codes that have a matching Qt raster op. Codes 1, 11, 13 and 16 return nothing
// here: makePen and makeBrush turn 1 and 16 into black and white, and applyRop2 skips drawing for
// 11.
std::optional<QPainter::CompositionMode> rop2Mode(uint32_t rop2) {
    switch (rop2) {
    case 2: return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3: return QPainter::RasterOp_NotSourceAndDestination;
    case 4: return QPainter::RasterOp_SourceAndNotDestination;
    case 5: return QPainter::RasterOp_NotSource;
    case 6: return QPainter::RasterOp_NotDestination;
    case 7: return QPainter::RasterOp_SourceXorDestination;
    case 8: return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9: return QPainter::RasterOp_SourceAndDestination;
    case 10: return QPainter::RasterOp_NotSourceXorDestination;
    case 12: return QPainter::RasterOp_NotSourceOrDestination;
    case 14: return QPainter::RasterOp_SourceOrNotDestination;
    case 15: return QPainter::RasterOp_SourceOrDestination;
    default: return std::nullopt;
    }
}

// The raster operation of a bitmap blit (the common ternary codes).
std::optional<QPainter::CompositionMode> rop3Mode(uint32_t rop) {
    // Only rop >> 16 is compared; a code not listed is drawn as a plain copy.
    switch (rop >> 16) {
    case 0xEE: return QPainter::RasterOp_SourceOrDestination;       // SRCPAINT
    case 0x88: return QPainter::RasterOp_SourceAndDestination;      // SRCAND
    case 0x66: return QPainter::RasterOp_SourceXorDestination;      // SRCINVERT
    case 0x33: return QPainter::RasterOp_NotSource;                 // NOTSRCCOPY
    case 0x44: return QPainter::RasterOp_SourceAndNotDestination;   // SRCERASE
    case 0x11: return QPainter::RasterOp_NotSourceAndNotDestination;  // NOTSRCERASE
    case 0xBB: return QPainter::RasterOp_NotSourceOrDestination;    // MERGEPAINT
    default: return std::nullopt;
    }
}

// Hatch numbers 0 to 4 as listed; every other value gives the diagonal cross.
Qt::BrushStyle hatchStyle(uint32_t hatch) {
    switch (hatch) {
    case 0: return Qt::HorPattern;
    case 1: return Qt::VerPattern;
    case 2: return Qt::FDiagPattern;
    case 3: return Qt::BDiagPattern;
    case 4: return Qt::CrossPattern;
    default: return Qt::DiagCrossPattern;
    }
}

}  // namespace

// Fills the target white and starts painting on it at once; the destructor ends the painter.
// deviceToPicture_ maps the device rectangle onto the whole image. Example: a device of (0,0) to
// (2000,1000) on a 500×250 image scales by 0.25 on both axes.
GdiCanvas::GdiCanvas(QImage &target, const QRectF &device, double pixelsPerMmX, double pixelsPerMmY)
    : target_(target), pixelsPerMmX_(pixelsPerMmX), pixelsPerMmY_(pixelsPerMmY) {
    addFontSubstitutes();
    target_.fill(Qt::white);
    painter_.begin(&target_);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    deviceToPicture_ = QTransform::fromTranslate(-device.left(), -device.top()) *
                       QTransform::fromScale(target.width() / device.width(), target.height() / device.height());
}

GdiCanvas::~GdiCanvas() { painter_.end(); }

// The full logical-to-picture mapping, rebuilt from the current state on each call: the world
// transform, then the page mapping (subtract the window origin, scale, add the viewport origin),
// then device to picture.
QTransform GdiCanvas::transform() const {
    const DcState &s = state_;
    double sx = 1, sy = 1;
    auto fixed = [&](double mmPerUnit) {
        sx = mmPerUnit * pixelsPerMmX_;
        sy = -mmPerUnit * pixelsPerMmY_;
    };
    switch (s.mapMode) {
    // Fixed modes scale by millimetres per logical unit and flip y so that it grows upward.
    // Example: LoMetric at 4 pixels per mm gives sx 0.4 and sy −0.4.
    case kMapLoMetric: fixed(0.1); break;
    case kMapHiMetric: fixed(0.01); break;
    case kMapLoEnglish: fixed(0.254); break;
    case kMapHiEnglish: fixed(0.0254); break;
    case kMapTwips: fixed(25.4 / 1440); break;
    case kMapIsotropic:
    case kMapAnisotropic: {
        // A zero window extent leaves that axis at scale 1 instead of dividing by zero.
        sx = s.windowExt.x() != 0 ? s.viewportExt.x() / s.windowExt.x() : 1;
        sy = s.windowExt.y() != 0 ? s.viewportExt.y() / s.windowExt.y() : 1;
        // Isotropic mode uses the smaller magnitude for both axes but keeps each axis's sign.
        // Example: viewport (200, −100) over window (100, 100) gives 2 and −1, then 1 and −1.
        if (s.mapMode == kMapIsotropic) {
            double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    }
    default: break;
    }
    QTransform page = QTransform::fromTranslate(-s.windowOrg.x(), -s.windowOrg.y()) * QTransform::fromScale(sx, sy) *
                      QTransform::fromTranslate(s.viewportOrg.x(), s.viewportOrg.y());
    return s.world * page * deviceToPicture_;
}

// Saves beyond 4096 are dropped, which bounds memory for a file that only saves.
void GdiCanvas::saveState() {
    if (saved_.size() < 4096) saved_.push_back(state_);
}

void GdiCanvas::restoreState(int32_t relative) {
    // A negative number counts back from the latest save; a positive one
    // names a save by its depth, counted from 1.
    size_t keep;
    if (relative < 0) {
        // Example with three saves: −1 restores saved_[2] and leaves two, while 1 restores
        // saved_[0] and leaves none. The value is widened to 64 bits before negating, so the most
        // negative int32 does not overflow.
        size_t back = size_t(-int64_t(relative));
        if (back > saved_.size()) return;
        keep = saved_.size() - back;
    } else {
        if (relative == 0 || size_t(relative) > saved_.size()) return;
        keep = size_t(relative) - 1;
    }
    state_ = saved_[keep];
    saved_.resize(keep);
    // The clip is part of the restored state, so the painter's clip must be set again.
    applyClip();
}

// Writes only an existing slot; the players grow the table first.
bool GdiCanvas::putObject(size_t index, GdiObject object) {
    if (index >= objects_.size()) return false;
    objects_[index] = std::move(object);
    return true;
}

// Places the object in the first empty slot and returns false when none is free.
bool GdiCanvas::insertObject(GdiObject object) {
    for (GdiObject &slot : objects_) {
        if (std::holds_alternative<std::monostate>(slot)) {
            slot = std::move(object);
            return true;
        }
    }
    return false;
}

// Returns nullptr for an index past the table; an empty slot comes back holding monostate.
const GdiObject *GdiCanvas::object(size_t index) const {
    return index < objects_.size() ? &objects_[index] : nullptr;
}

// Copies the object into the state, so a later delete does not change what is selected. A region
// replaces the clip. An empty or palette slot changes nothing but still reports true.
bool GdiCanvas::selectObject(size_t index) {
    if (index >= objects_.size()) return false;
    const GdiObject &o = objects_[index];
    if (auto pen = std::get_if<GdiPen>(&o)) state_.pen = *pen;
    else if (auto brush = std::get_if<GdiBrush>(&o)) state_.brush = *brush;
    else if (auto font = std::get_if<GdiFont>(&o)) state_.font = *font;
    else if (auto region = std::get_if<GdiRegion>(&o)) combineClip(region->area, kClipCopy);
    return true;
}

// Empties the slot; whatever is selected keeps its own copy.
bool GdiCanvas::deleteObject(size_t index) {
    if (index >= objects_.size()) return false;
    objects_[index] = std::monostate{};
    return true;
}

// Stock numbers 0 to 5 are brushes, from white through grays to black, then null. Numbers 6 to 8
// are white, black and null pens, and the listed font numbers reset the font to its default. Any
// other number, such as 9 or 15, changes nothing.
void GdiCanvas::selectStockObject(uint32_t stock) {
    switch (stock) {
    case 0: state_.brush = GdiBrush{kBrushSolid, Qt::white, 0, {}}; break;
    case 1: state_.brush = GdiBrush{kBrushSolid, QColor(192, 192, 192), 0, {}}; break;
    case 2: state_.brush = GdiBrush{kBrushSolid, QColor(128, 128, 128), 0, {}}; break;
    case 3: state_.brush = GdiBrush{kBrushSolid, QColor(64, 64, 64), 0, {}}; break;
    case 4: state_.brush = GdiBrush{kBrushSolid, Qt::black, 0, {}}; break;
    case 5: state_.brush = GdiBrush{kBrushNull, Qt::white, 0, {}}; break;
    case 6: state_.pen = GdiPen{0, 0, Qt::white}; break;
    case 7: state_.pen = GdiPen{0, 0, Qt::black}; break;
    case 8: state_.pen = GdiPen{kPenNull, 0, Qt::black}; break;
    case 10: case 11: case 12: case 13: case 14: case 16: case 17: state_.font = GdiFont(); break;
    default: break;
    }
}

// Clamped after mapping, so every drawn point stays within the coordinate limit.
QPointF GdiCanvas::map(QPointF logical) const {
    QPointF p = transform().map(logical);
    return {clampCoordinate(p.x()), clampCoordinate(p.y())};
}

QPainterPath GdiCanvas::mapPath(const QPainterPath &logical) const {
    QPainterPath p = transform().map(logical);
    for (int i = 0; i < p.elementCount(); ++i) {
        QPainterPath::Element e = p.elementAt(i);
        p.setElementPositionAt(i, clampCoordinate(e.x), clampCoordinate(e.y));
    }
    return p;
}

// The pen width scales with the square root of the transform's area factor. Example: a transform
// scaling by 2 on each axis has determinant 4, so a 3-unit pen becomes 6 pixels. Results under 1
// pixel become width 0, Qt's one-pixel cosmetic pen. Raster codes 1 and 16 force black and white.
QPen GdiCanvas::makePen() const {
    const GdiPen &gp = state_.pen;
    QTransform t = transform();
    double scale = std::sqrt(std::abs(t.determinant()));
    double width = std::min(std::abs(gp.width) * (std::isfinite(scale) ? scale : 0), kMaxPenWidth);
    QPen pen(state_.rop2 == 1 ? QColor(Qt::black) : state_.rop2 == 16 ? QColor(Qt::white) : gp.color);
    pen.setWidthF(width < 1 ? 0 : width);
    // The low four bits give the dash, 0xF00 the end cap and 0xF000 the join. Unknown values fall
    // back to solid lines with round caps and round joins.
    switch (gp.style & 0xF) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: case 8: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    switch (gp.style & 0xF00) {
    case 0x100: pen.setCapStyle(Qt::SquareCap); break;
    case 0x200: pen.setCapStyle(Qt::FlatCap); break;
    default: pen.setCapStyle(Qt::RoundCap); break;
    }
    switch (gp.style & 0xF000) {
    case 0x1000: pen.setJoinStyle(Qt::BevelJoin); break;
    case 0x2000: pen.setJoinStyle(Qt::MiterJoin); break;
    default: pen.setJoinStyle(Qt::RoundJoin); break;
    }
    return pen;
}

// Raster codes 1 and 16 force black and white fills over any brush style.
QBrush GdiCanvas::makeBrush(const GdiBrush &brush) const {
    if (state_.rop2 == 1) return QBrush(Qt::black);
    if (state_.rop2 == 16) return QBrush(Qt::white);
    switch (brush.style) {
    case kBrushNull: return QBrush(Qt::NoBrush);
    case kBrushHatched: return QBrush(brush.color, hatchStyle(brush.hatch));
    // Pattern styles use the decoded bitmap when there is one and the colour otherwise.
    case 3: case 5: case 6:
        if (!brush.pattern.isNull()) return QBrush(brush.pattern);
        return QBrush(brush.color);
    default: return QBrush(brush.color);
    }
}

// Returns false for raster code 11 so the caller draws nothing. Otherwise it sets the composition
// mode, with antialiasing off while a raster op is in force and on for normal drawing.
bool GdiCanvas::applyRop2() {
    if (state_.rop2 == 11) return false;  // R2_NOP
    auto mode = rop2Mode(state_.rop2);
    painter_.setCompositionMode(mode.value_or(QPainter::CompositionMode_SourceOver));
    painter_.setRenderHint(QPainter::Antialiasing, !mode.has_value());
    return true;
}

void GdiCanvas::applyClip() {
    if (state_.clipped) painter_.setClipPath(state_.clip);
    else painter_.setClipping(false);
}

// The shared end of every immediate draw. It takes a path already in picture coordinates, fills
// and then strokes it, and leaves composition at SourceOver. Fill mode 2 is winding; any other
// mode is odd-even.
void GdiCanvas::drawPath(const QPainterPath &picture, bool fill, bool stroke) {
    if (!applyRop2()) return;
    QPainterPath p = picture;
    p.setFillRule(state_.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    if (fill && state_.brush.style != kBrushNull) {
        // A hatched brush on an opaque background first fills the gaps with the background colour.
        if (state_.brush.style == kBrushHatched && state_.backgroundMode == kOpaque)
            painter_.fillPath(p, state_.backgroundColor);
        painter_.fillPath(p, makeBrush(state_.brush));
    }
    if (stroke && (state_.pen.style & 0xF) != kPenNull) painter_.strokePath(p, makePen());
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The To forms join onto the current figure through connectPath, which links the new piece's start
// to the current end. Other shapes start a new figure.
void GdiCanvas::addToPath(const QPainterPath &picture, bool continueFigure) {
    if (continueFigure && path_.elementCount() > 0) path_.connectPath(picture);
    else path_.addPath(picture);
}

// Inside a path bracket a move also starts a new figure in path_.
void GdiCanvas::moveTo(QPointF p) {
    state_.position = p;
    if (pathOpen_) path_.moveTo(map(p));
}

void GdiCanvas::lineTo(QPointF p) {
    polylineTo(std::span<const QPointF>(&p, 1));
}

void GdiCanvas::polyline(std::span<const QPointF> points) {
    if (points.empty()) return;
    QPainterPath path;
    path.moveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    if (pathOpen_) addToPath(mapPath(path), false);
    else drawPath(mapPath(path), false, true);
}

// Starts from the current position and leaves it on the last point.
void GdiCanvas::polylineTo(std::span<const QPointF> points) {
    if (points.empty()) return;
    QPainterPath path;
    path.moveTo(state_.position);
    for (QPointF p : points) path.lineTo(p);
    state_.position = points.back();
    if (pathOpen_) addToPath(mapPath(path), true);
    else drawPath(mapPath(path), false, true);
}

// After the start point, Bézier points come in threes, and a leftover one or two points are
// ignored. The To form starts at the current position and moves it to the last end point reached.
void GdiCanvas::polyBezier(std::span<const QPointF> points, bool fromCurrent) {
    size_t i = 0;
    QPainterPath path;
    if (fromCurrent) {
        path.moveTo(state_.position);
    } else {
        if (points.empty()) return;
        path.moveTo(points[0]);
        i = 1;
    }
    for (; i + 3 <= points.size(); i += 3) path.cubicTo(points[i], points[i + 1], points[i + 2]);
    if (fromCurrent && !points.empty()) state_.position = path.currentPosition();
    if (pathOpen_) addToPath(mapPath(path), fromCurrent);
    else drawPath(mapPath(path), false, true);
}

// Empty polygons are skipped and each other one is closed. All go into one path, so one fill
// covers them together.
void GdiCanvas::polygons(const std::vector<std::vector<QPointF>> &polygons) {
    QPainterPath path;
    for (const auto &polygon : polygons) {
        if (polygon.empty()) continue;
        path.moveTo(polygon[0]);
        for (size_t i = 1; i < polygon.size(); ++i) path.lineTo(polygon[i]);
        path.closeSubpath();
    }
    if (pathOpen_) addToPath(mapPath(path), false);
    else drawPath(mapPath(path), true, true);
}

void GdiCanvas::rectangle(const QRectF &r) {
    QPainterPath path;
    path.addRect(r.normalized());
    if (pathOpen_) {
        addToPath(mapPath(path), false);
        return;
    }
    // Without a pen the device fills the rectangle without its right and
    // bottom edge: one device pixel narrower and lower than its outline.
    QTransform t = transform();
    // Applies only to an axis-aligned transform. The picture box shrinks by the size of one device
    // pixel in picture pixels. Example: device pixels 2 picture pixels wide turn a 10×10 box into
    // 8×8, kept at its top-left. A box no larger than one device pixel keeps its full outline.
    if ((state_.pen.style & 0xF) == kPenNull && t.m12() == 0 && t.m21() == 0) {
        QRectF box = mapPath(path).boundingRect();
        const double pixelX = std::abs(deviceToPicture_.m11()), pixelY = std::abs(deviceToPicture_.m22());
        if (box.width() > pixelX && box.height() > pixelY) {
            QPainterPath inner;
            inner.addRect(box.adjusted(0, 0, -pixelX, -pixelY));
            drawPath(inner, true, false);
            return;
        }
    }
    drawPath(mapPath(path), true, true);
}

void GdiCanvas::roundRect(const QRectF &r, QSizeF corner) {
    QPainterPath path;
    // The record gives the full width and height of the corner ellipse, while Qt takes radii,
    // hence the halving.
    path.addRoundedRect(r.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    if (pathOpen_) addToPath(mapPath(path), false);
    else drawPath(mapPath(path), true, true);
}

void GdiCanvas::ellipse(const QRectF &r) {
    QPainterPath path;
    path.addEllipse(r.normalized());
    if (pathOpen_) addToPath(mapPath(path), false);
    else drawPath(mapPath(path), true, true);
}

// The angles come from the directions of the start and end points from the centre, scaled by the
// rectangle so that they follow the ellipse. y is negated because Qt counts angles
// counterclockwise with y pointing down.
void GdiCanvas::arc(const QRectF &rect, QPointF start, QPointF end, ArcKind kind) {
    QRectF r = rect.normalized();
    if (r.width() <= 0 || r.height() <= 0) return;
    QPointF c = r.center();
    auto angle = [&](QPointF p) {
        return std::atan2(-(p.y() - c.y()) / r.height(), (p.x() - c.x()) / r.width()) * 180 / M_PI;
    };
    double a0 = angle(start), a1 = angle(end);
    double sweep = a1 - a0;
    // The sweep is forced into (0, 360] counterclockwise or [−360, 0) clockwise. Example: start at
    // 0° and end at 90° sweeps 90 counterclockwise and −270 clockwise; equal start and end give a
    // full ellipse.
    if (state_.clockwiseArcs) {
        while (sweep >= 0) sweep -= 360;
    } else {
        while (sweep <= 0) sweep += 360;
    }
    QPainterPath path;
    path.arcMoveTo(r, a0);
    QPointF arcStart = path.currentPosition();
    // ArcTo draws a line from the current position to the arc's start and moves the position to
    // the arc's end. Pie starts at the centre, and Chord closes across the two ends.
    if (kind == ArcKind::kArcTo) {
        path = QPainterPath();
        path.moveTo(state_.position);
        path.lineTo(arcStart);
    } else if (kind == ArcKind::kPie) {
        path = QPainterPath();
        path.moveTo(c);
        path.lineTo(arcStart);
    }
    path.arcTo(r, a0, sweep);
    if (kind == ArcKind::kArcTo) state_.position = path.currentPosition();
    bool closed = kind == ArcKind::kChord || kind == ArcKind::kPie;
    if (closed) path.closeSubpath();
    if (pathOpen_) addToPath(mapPath(path), kind == ArcKind::kArcTo);
    else drawPath(mapPath(path), closed, true);
}

// Fills the single picture pixel the mapped point falls in, whatever the scale.
void GdiCanvas::setPixel(QPointF p, QColor color) {
    QPointF at = map(p);
    painter_.fillRect(QRectF(std::floor(at.x()), std::floor(at.y()), 1, 1), color);
}

// Builds the Qt font from the selected one and reports its em height in picture pixels through
// pixelHeight. Under half a pixel it returns the font unsized, and text() then draws nothing.
QFont GdiCanvas::makeFont(double &pixelHeight) const {
    const GdiFont &gf = state_.font;
    QTransform t = transform();
    double scaleY = std::hypot(t.m21(), t.m22()), scaleX = std::hypot(t.m11(), t.m12());
    QFont font(gf.face.isEmpty() ? QStringLiteral("Liberation Sans") : gf.face);
    font.setWeight(QFont::Weight(std::clamp(gf.weight == 0 ? 400 : gf.weight, 1, 1000)));
    font.setItalic(gf.italic);
    font.setUnderline(gf.underline);
    font.setStrikeOut(gf.strikeOut);
    double em;
    if (gf.height == 0) {
        // Height 0 uses 16 device units, measured vertically through deviceToPicture_.
        em = 16 * std::hypot(deviceToPicture_.m21(), deviceToPicture_.m22());
    } else if (gf.height < 0) {
        // A negative height is the em size itself.
        em = -gf.height * scaleY;
    } else {
        // A positive height is the character cell: ascent plus descent.
        QFont probe = font;
        probe.setPixelSize(100);
        QFontMetricsF m(probe);
        double cell = m.ascent() + m.descent();
        // Example: if ascent plus descent is 115 at 100 pixels, a cell height of 23 units at scale
        // 1 gives an em of 20 pixels.
        em = gf.height * scaleY * (cell > 0 ? 100 / cell : 1);
    }
    pixelHeight = std::isfinite(em) ? std::min(em, kMaxFontPixels) : 0;
    if (pixelHeight < 0.5) return font;
    // The point size is converted at 96 pixels per inch.
    font.setPointSizeF(pixelHeight * 72 / 96);
    // A non-zero width sets the stretch against the font's average character width. Example: a
    // width of 10 units at scale 1 against an average of 8 pixels gives stretch 125, clamped to 1
    // to 4000.
    if (gf.width != 0 && std::isfinite(scaleX)) {
        double average = QFontMetricsF(font, &target_).averageCharWidth();
        if (average > 0)
            font.setStretch(std::clamp(int(std::lround(100 * std::abs(gf.width) * scaleX / average)), 1, 4000));
    }
    return font;
}

// Draws one ExtTextOut string: the optional rectangle, alignment, escapement rotation,
// per-character advances when given, and the current-position update.
void GdiCanvas::text(QPointF at, const QString &str, const std::vector<double> &advances, uint32_t options,
                     const std::optional<QRectF> &rect) {
    const bool updateCp = (state_.textAlign & kTextUpdateCp) != 0;
    // With update-CP alignment, the record's reference point is ignored.
    const QPointF logical = updateCp ? state_.position : at;
    QPainterPath rectArea;
    if (rect) {
        QPainterPath r;
        r.addRect(rect->normalized());
        rectArea = mapPath(r);
        // The opaque rectangle is filled even when the text is empty or too small to draw.
        if (options & kEtoOpaque) painter_.fillPath(rectArea, state_.backgroundColor);
    }
    double pixelHeight = 0;
    QFont font = makeFont(pixelHeight);
    QTransform t = transform();
    const double scaleX = std::hypot(t.m11(), t.m12());
    if (str.isEmpty() || pixelHeight < 0.5 || !std::isfinite(scaleX)) return;
    // The Symbol font keeps its own codes whatever character set is asked.
    constexpr uint8_t kSymbolCharset = 2;
    const bool symbolCodes = state_.font.charset == kSymbolCharset ||
                             state_.font.face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
    // At most kMaxTextCharacters are kept, and symbol-coded text is mapped into Unicode first.
    const QString shown = symbolCodes ? symbolToUnicode(str.left(kMaxTextCharacters)) : str.left(kMaxTextCharacters);

    QFontMetricsF metrics(font, &target_);
    std::vector<double> offsets;  // of each character, in pixels along the baseline
    double width = 0;
    // Given advances place each character at the running sum of the earlier ones, scaled to
    // pixels; characters past the end of the list add nothing. Without advances, the font's own
    // width is used.
    if (!advances.empty()) {
        for (size_t i = 0; i < size_t(shown.size()); ++i) {
            offsets.push_back(width);
            double a = i < advances.size() ? advances[i] : 0;
            width += std::clamp(a * scaleX, -kCoordinateLimit, kCoordinateLimit);
        }
    } else {
        width = metrics.horizontalAdvance(shown);
    }
    double dx = 0, dy = 0;
    // Right alignment ends the text at the reference point, and centring straddles it.
    switch (state_.textAlign & kTextHorizontal) {
    case kTextCenter: dx = -width / 2; break;
    case kTextRight: dx = -width; break;
    default: break;
    }
    switch (state_.textAlign & kTextVertical) {
    case kTextBaseline: break;
    case kTextBottom: dy = -metrics.descent(); break;
    // Top alignment moves the baseline down by the ascent; bottom alignment moves it up by the
    // descent.
    default: dy = metrics.ascent(); break;
    }

    painter_.save();
    if (rect && (options & kEtoClipped)) painter_.setClipPath(rectArea, Qt::IntersectClip);
    painter_.translate(map(logical));
    // Escapement is in tenths of a degree, counterclockwise. Qt rotates clockwise with y down,
    // hence the minus sign. Example: 900 rotates by −90°.
    painter_.rotate(-state_.font.escapement / 10.0);
    if (state_.backgroundMode == kOpaque)
        painter_.fillRect(QRectF(dx, dy - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
                          state_.backgroundColor);
    painter_.setFont(font);
    painter_.setPen(state_.textColor);
    if (offsets.empty()) {
        painter_.drawText(QPointF(dx, dy), shown);
    } else {
        for (qsizetype i = 0; i < shown.size(); ++i) {
            // A surrogate pair is drawn as one character at the first unit's offset.
            qsizetype n = shown.at(i).isHighSurrogate() && i + 1 < shown.size() ? 2 : 1;
            painter_.drawText(QPointF(dx + offsets[size_t(i)], dy), shown.mid(i, n));
            i += n - 1;
        }
    }
    painter_.restore();
    // The position moves by the text width in logical units, backwards for right alignment and for
    // a mirrored x axis. Example: 120 pixels at scale 2 moves it 60 units.
    if (updateCp && scaleX > 0) {
        double move = width / scaleX;
        if ((state_.textAlign & kTextHorizontal) == kTextRight) move = -move;
        state_.position.rx() += t.m11() < 0 ? -move : move;
    }
}

QPainterPath GdiCanvas::rectArea(const QRectF &logical) const {
    QPainterPath p;
    p.addRect(logical.normalized());
    return mapPath(p);
}

// For region data in device units: only deviceToPicture_ applies, then the same clamping as
// mapPath.
QPainterPath GdiCanvas::deviceArea(const QPainterPath &deviceUnits) const {
    QPainterPath p = deviceToPicture_.map(deviceUnits);
    for (int i = 0; i < p.elementCount(); ++i) {
        QPainterPath::Element e = p.elementAt(i);
        p.setElementPositionAt(i, clampCoordinate(e.x), clampCoordinate(e.y));
    }
    return p;
}

// With no source bitmap, rop >> 16 chooses the action: 0x00 fills black, 0xFF white, 0x55 inverts
// the destination, 0x5A xors with the brush, and any other code fills with the brush unless it is
// null.
void GdiCanvas::patternBlit(const QRectF &dest, uint32_t rop) {
    QPainterPath area = rectArea(dest);
    switch (rop >> 16) {
    case 0xAA: return;  // the destination unchanged
    case 0x00: painter_.fillPath(area, Qt::black); return;
    case 0xFF: painter_.fillPath(area, Qt::white); return;
    case 0x55:
        painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter_.fillPath(area, Qt::white);
        break;
    case 0x5A:
        painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter_.fillPath(area, makeBrush(state_.brush));
        break;
    default:
        if (state_.brush.style != kBrushNull) painter_.fillPath(area, makeBrush(state_.brush));
        break;
    }
    // Undoes the composition mode set above, leaving SourceOver for later drawing.
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Builds one transform from source-bitmap pixels to the picture: the source rectangle onto dest in
// logical units, then the full logical mapping. The image's source rectangle is drawn under it.
// Example: a 10×10 source onto a 20×40 destination scales by 2 and 4.
void GdiCanvas::imageBlit(const QRectF &dest, const QImage &image, const QRectF &source, uint32_t rop) {
    if (image.isNull() || source.width() == 0 || source.height() == 0) return;
    QTransform sourceToLogical = QTransform::fromTranslate(-source.x(), -source.y()) *
                                 QTransform::fromScale(dest.width() / source.width(), dest.height() / source.height()) *
                                 QTransform::fromTranslate(dest.x(), dest.y());
    QTransform full = sourceToLogical * transform();
    if (!finiteTransform(full)) return;
    QRectF onPicture = full.mapRect(source);
    // An image more than four coordinate limits across is not drawn, which keeps the painter from
    // huge rasterisations.
    if (std::abs(onPicture.width()) > 4 * kCoordinateLimit || std::abs(onPicture.height()) > 4 * kCoordinateLimit) return;
    painter_.save();
    painter_.setTransform(full);
    auto mode = rop3Mode(rop);
    painter_.setCompositionMode(mode.value_or(QPainter::CompositionMode_SourceOver));
    painter_.drawImage(source, image, source);
    painter_.restore();
}

// The opacity scales the whole image: constantAlpha 255 draws it fully and 128 at about half. The
// raster code passed is the plain-copy default, so no raster op applies.
void GdiCanvas::alphaBlit(const QRectF &dest, const QImage &image, const QRectF &source, uint8_t constantAlpha) {
    painter_.save();
    painter_.setOpacity(constantAlpha / 255.0);
    imageBlit(dest, image, source, 0x00CC0020);
    painter_.restore();
}

void GdiCanvas::fillRegion(const QPainterPath &area, const GdiBrush &brush) {
    painter_.fillPath(area, makeBrush(brush));
}

// Inverts by painting white under NotDestination; the brush is not used.
void GdiCanvas::invertRegion(const QPainterPath &area) {
    painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter_.fillPath(area, Qt::white);
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void GdiCanvas::combineClip(const QPainterPath &given, uint32_t mode) {
    // Path operations grow with the product of the two outlines: a clip
    // beyond a few thousand elements is taken by its bounding box.
    QPainterPath area = given;
    if (area.elementCount() > kMaxClipElements) {
        area = QPainterPath();
        area.addRect(given.boundingRect());
    }
    QPainterPath whole;
    whole.addRect(QRectF(target_.rect()));
    // Before any clip is set, the current area is the whole image.
    QPainterPath current = state_.clipped ? state_.clip : whole;
    switch (mode) {
    case kClipAnd: state_.clip = current.intersected(area); break;
    case kClipOr: state_.clip = current.united(area); break;
    // Xor is the union less the overlap.
    case kClipXor: state_.clip = current.united(area).subtracted(current.intersected(area)); break;
    case kClipDiff: state_.clip = current.subtracted(area); break;
    case kClipCopy: state_.clip = area; break;
    // An unknown mode changes nothing.
    default: return;
    }
    // The result is capped again, since combining can multiply the number of elements.
    if (state_.clip.elementCount() > kMaxClipElements) {
        QRectF box = state_.clip.boundingRect();
        state_.clip = QPainterPath();
        state_.clip.addRect(box);
    }
    state_.clipped = true;
    applyClip();
}

void GdiCanvas::resetClip() {
    state_.clipped = false;
    state_.clip = QPainterPath();
    applyClip();
}

// Exclude subtracts the rectangle from the clip; intersect keeps only the overlap.
void GdiCanvas::clipRect(const QRectF &logical, bool exclude) {
    combineClip(rectArea(logical), exclude ? kClipDiff : kClipAnd);
}

// Moves the clip by the mapped offset alone: mapping the origin as well and subtracting removes
// the transform's translation. Example: with a scale of 2, an offset of (5, 0) moves the clip 10
// picture pixels.
void GdiCanvas::offsetClip(QPointF logical) {
    if (!state_.clipped) return;
    QTransform t = transform();
    QPointF shift = t.map(logical) - t.map(QPointF(0, 0));
    if (!std::isfinite(shift.x()) || !std::isfinite(shift.y())) return;
    state_.clip.translate(std::clamp(shift.x(), -kCoordinateLimit, kCoordinateLimit),
                          std::clamp(shift.y(), -kCoordinateLimit, kCoordinateLimit));
    applyClip();
}

// Starts a fresh bracket; from now on the drawing calls add to path_ instead of painting.
void GdiCanvas::beginPath() {
    pathOpen_ = true;
    path_ = QPainterPath();
}

// Discards the path and closes the bracket.
void GdiCanvas::abortPath() {
    pathOpen_ = false;
    path_ = QPainterPath();
}

void GdiCanvas::closeFigure() {
    if (pathOpen_ && path_.elementCount() > 0) path_.closeSubpath();
}

// Replaces curves with polygon approximations, one polygon per figure.
void GdiCanvas::flattenPath() {
    if (pathOpen_) return;  // only a closed bracket's path is changed
    QPainterPath flat;
    for (const QPolygonF &figure : path_.toSubpathPolygons()) flat.addPolygon(figure);
    path_ = flat;
}

// Replaces path_ with the outline the current pen would stroke, at least one pixel wide. A null
// pen or an empty path leaves it unchanged.
void GdiCanvas::widenPath() {
    if (pathOpen_ || path_.isEmpty() || (state_.pen.style & 0xF) == kPenNull) return;
    QPen pen = makePen();
    QPainterPathStroker stroker(pen);
    stroker.setWidth(std::max(pen.widthF(), 1.0));
    // The outline is filled whatever the fill mode: its overlaps are merged
    // while it is small enough for that.
    QPainterPath outline = stroker.createStroke(path_);
    outline.setFillRule(Qt::WindingFill);
    path_ = outline.elementCount() <= kMaxClipElements ? outline.simplified() : outline;
}

// Each path operation draws path_ and then discards it, so a second fill of the same bracket draws
// nothing.
void GdiCanvas::fillPath() {
    drawPath(path_, true, false);
    abortPath();
}

void GdiCanvas::strokePath() {
    drawPath(path_, false, true);
    abortPath();
}

void GdiCanvas::strokeAndFillPath() {
    drawPath(path_, true, true);
    abortPath();
}

// The path takes the current fill mode, is combined into the clip by mode, and is then discarded.
void GdiCanvas::selectClipPath(uint32_t mode) {
    QPainterPath p = path_;
    p.setFillRule(state_.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    combineClip(p, mode);
    abortPath();
}

}  // namespace qvimage
