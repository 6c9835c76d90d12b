// GdiCanvas: the drawing state a Windows metafile's records act on (the
// object table, the saved states, mapping, colours, modes, the current path
// and the clip) and the drawing itself, with QPainter on a QImage. The WMF
// and EMF players decode records and call it; every coordinate goes through
// the mapping into picture pixels, clamped to what the raster engine
// handles, and pen widths are capped.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace qvimage {

// Limits on what a record may ask of the raster engine.
inline constexpr double kCoordinateLimit = 32000;
inline constexpr double kMaxPenWidth = 1000;
inline constexpr double kMaxFontPixels = 2000;
inline constexpr int kMaxClipElements = 4000;
inline constexpr qsizetype kMaxTextCharacters = 4096;

struct GdiPen {
    uint32_t style = 0;  // PS_SOLID with round caps and joins
    double width = 0;    // logical units; 0 draws one pixel wide
    QColor color = Qt::black;
};
struct GdiBrush {
    uint32_t style = 0;  // BS_SOLID
    QColor color = Qt::white;
    uint32_t hatch = 0;
    QImage pattern;  // pattern brushes
};
struct GdiFont {
    double height = 0;
    double width = 0;
    int32_t escapement = 0;  // tenths of a degree
    int32_t weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    uint8_t charset = 0;
    QString face;
};
struct GdiRegion {
    QPainterPath area;  // in picture pixels
};
struct GdiPalette {};
using GdiObject = std::variant<std::monostate, GdiPen, GdiBrush, GdiFont, GdiRegion, GdiPalette>;

enum MapMode : int32_t {
    kMapText = 1, kMapLoMetric, kMapHiMetric, kMapLoEnglish, kMapHiEnglish, kMapTwips, kMapIsotropic, kMapAnisotropic
};
enum ClipMode : uint32_t { kClipAnd = 1, kClipOr, kClipXor, kClipDiff, kClipCopy };

struct DcState {
    GdiPen pen;
    GdiBrush brush;
    GdiFont font;
    QColor textColor = Qt::black, backgroundColor = Qt::white;
    uint32_t backgroundMode = 2;  // OPAQUE
    uint32_t polyFillMode = 1;    // ALTERNATE
    uint32_t rop2 = 13;           // R2_COPYPEN
    uint32_t textAlign = 0;
    int32_t mapMode = kMapText;
    QPointF windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
    QTransform world;
    QPointF position;  // logical
    bool clockwiseArcs = false;
    bool clipped = false;
    QPainterPath clip;  // picture pixels
};

class GdiCanvas {
public:
    // A white picture of `size`. `device` is the rectangle of reference
    // device units drawn onto the whole picture.
    GdiCanvas(QImage &target, const QRectF &device, double pixelsPerMmX, double pixelsPerMmY);
    ~GdiCanvas();

    DcState &state() { return state_; }
    // The logical-to-picture mapping of the current state.
    QTransform transform() const;
    void saveState();
    void restoreState(int32_t relative);

    // The object table: false when an index lies outside it.
    void resizeTable(size_t count) { objects_.assign(count, std::monostate{}); }
    void growTable(size_t count) {
        if (objects_.size() < count) objects_.resize(count);
    }
    bool putObject(size_t index, GdiObject object);
    bool insertObject(GdiObject object);  // the first free slot
    bool selectObject(size_t index);
    bool deleteObject(size_t index);
    void selectStockObject(uint32_t stock);
    const GdiObject *object(size_t index) const;

    // Figures, in logical units. In an open path bracket they add to the
    // path instead of drawing.
    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void polyline(std::span<const QPointF> points);
    void polylineTo(std::span<const QPointF> points);
    void polyBezier(std::span<const QPointF> points, bool fromCurrent);
    void polygons(const std::vector<std::vector<QPointF>> &polygons);
    void rectangle(const QRectF &r);
    void roundRect(const QRectF &r, QSizeF corner);
    void ellipse(const QRectF &r);
    enum class ArcKind { kArc, kArcTo, kChord, kPie };
    void arc(const QRectF &r, QPointF start, QPointF end, ArcKind kind);
    void setPixel(QPointF p, QColor color);

    // Text at a logical point (or the current position, by the alignment),
    // with optional advances in logical units; options are ETO_ flags.
    void text(QPointF at, const QString &text, const std::vector<double> &advances, uint32_t options,
              const std::optional<QRectF> &rect);

    // Raster operations over a logical rectangle: a brush pattern (PatBlt)
    // or a bitmap from its source rectangle.
    void patternBlit(const QRectF &dest, uint32_t rop);
    void imageBlit(const QRectF &dest, const QImage &image, const QRectF &source, uint32_t rop);
    void alphaBlit(const QRectF &dest, const QImage &image, const QRectF &source, uint8_t constantAlpha);

    // Regions and clipping; region paths are in reference device units.
    void fillRegion(const QPainterPath &area, const GdiBrush &brush);
    void invertRegion(const QPainterPath &area);
    void combineClip(const QPainterPath &area, uint32_t mode);  // picture pixels
    void resetClip();
    void clipRect(const QRectF &logical, bool exclude);
    void offsetClip(QPointF logical);
    QPainterPath deviceArea(const QPainterPath &deviceUnits) const;
    QPainterPath rectArea(const QRectF &logical) const;

    // Path brackets.
    void beginPath();
    void endPath() { pathOpen_ = false; }
    void abortPath();
    void closeFigure();
    // The path's curves as lines; the path as the outline of what the
    // current pen would draw along it (so filling it draws the stroke).
    void flattenPath();
    void widenPath();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void selectClipPath(uint32_t mode);

private:
    QPointF map(QPointF logical) const;
    QPainterPath mapPath(const QPainterPath &logical) const;
    void drawPath(const QPainterPath &picture, bool fill, bool stroke);
    void addToPath(const QPainterPath &picture, bool continueFigure);
    QPen makePen() const;
    QBrush makeBrush(const GdiBrush &brush) const;
    bool applyRop2();
    void applyClip();
    QFont makeFont(double &pixelHeight) const;

    QImage &target_;
    QPainter painter_;
    QTransform deviceToPicture_;
    double pixelsPerMmX_, pixelsPerMmY_;
    DcState state_;
    std::vector<DcState> saved_;
    std::vector<GdiObject> objects_;
    bool pathOpen_ = false;
    QPainterPath path_;  // picture pixels
};

}  // namespace qvimage
