#include "presentation_values.h"

#include <cmath>
#include <iterator>

namespace qvoffice {

namespace {

template <typename A, typename B> struct Pair {
    A ours;
    B theirs;
};

constexpr Pair<uint32_t, int32_t> kLayouts[] = {{1, 0}, {2, 1}, {3, 3}, {11, 19}, {12, 20}};
constexpr Pair<uint32_t, int32_t> kAlignments[] = {{1, 0}, {3, 1}, {4, 2}, {2, 3}};
constexpr Pair<uint32_t, int32_t> kAnchors[] = {{1, 0}, {3, 1}, {4, 2}};
constexpr Pair<uint32_t, const char *> kAutoShapes[] = {
    {1, "rectangle"},  {2, "parallelogram"}, {3, "trapezoid"},         {4, "diamond"},
    {5, "round-rectangle"}, {6, "octagon"}, {7, "isosceles-triangle"}, {8, "right-triangle"},
    {9, "ellipse"},    {10, "hexagon"},      {11, "cross"},            {12, "pentagon"},
    {13, "can"},       {14, "cube"},         {33, "right-arrow"},      {34, "left-arrow"},
    {35, "up-arrow"},  {36, "down-arrow"},   {92, "star5"},
};

template <typename T, typename V> uint32_t ours(const T &table, V theirs, uint32_t otherwise) {
    for (const auto &entry : table)
        if (entry.theirs == theirs) return entry.ours;
    return otherwise;
}

template <typename T> int32_t theirs(const T &table, uint32_t ours, int32_t otherwise) {
    for (const auto &entry : table)
        if (entry.ours == ours) return entry.theirs;
    return otherwise;
}

constexpr double kHundredthsPerPoint = 2540.0 / 72.0;

}  // namespace

uint32_t storedLayout(int32_t autoLayout) { return ours(kLayouts, autoLayout, kLayoutBlank); }
int32_t autoLayoutOf(uint32_t storedLayout) { return theirs(kLayouts, storedLayout, kAutoLayoutNone); }

// Stretched text is justified text in PowerPoint's numbering.
uint32_t storedAlignment(int32_t paragraphAdjust) { return paragraphAdjust == 4 ? 4 : ours(kAlignments, paragraphAdjust, 1); }
int32_t paragraphAdjustOf(uint32_t storedAlignment) { return theirs(kAlignments, storedAlignment, 0); }

// A block-adjusted frame is anchored at the top.
uint32_t storedAnchor(int32_t textVerticalAdjust) { return ours(kAnchors, textVerticalAdjust, 1); }
// Baseline anchors (2, 5) go to the top and the bottom.
int32_t textVerticalAdjustOf(uint32_t storedAnchor) {
    if (storedAnchor == 2) return 0;
    if (storedAnchor == 5) return 2;
    return theirs(kAnchors, storedAnchor, 0);
}

uint32_t autoShapeNumber(const std::string &geometry) {
    for (const auto &entry : kAutoShapes)
        if (geometry == entry.theirs) return entry.ours;
    return 1;
}

std::string geometryOf(uint32_t autoShapeNumber) {
    for (const auto &entry : kAutoShapes)
        if (entry.ours == autoShapeNumber) return entry.theirs;
    return "rectangle";
}

// Rounded to the tenth: LibreOffice keeps whole hundredths of millimetres,
// so 6 points come back as 5.99.
uint16_t boundsPoints(int32_t hundredths) {
    const double p = std::trunc(hundredths / kHundredthsPerPoint + 0.03);
    return p <= 0 ? 0 : p >= 65535 ? 65535 : uint16_t(p);
}

int32_t hundredthsOfPoints(uint16_t points) { return int32_t(std::lround(points * kHundredthsPerPoint)); }

int32_t storedPoints(int32_t hundredths) { return int32_t(std::lround(hundredths / kHundredthsPerPoint * 10.0)); }
int32_t hundredthsOfMillimetres(int32_t stored) { return int32_t(std::lround(stored / 10.0 * kHundredthsPerPoint)); }
// Rounded to the tenth of a line: a PowerPoint round trip turns 100 % into 99 %.
int32_t storedLines(int32_t percent) { return (percent + 5) / 10; }
int32_t percentOf(int32_t storedLines) { return storedLines * 10; }

}  // namespace qvoffice
