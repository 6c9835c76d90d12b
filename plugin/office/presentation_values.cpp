#include "presentation_values.h"

#include <cmath>
#include <iterator>

namespace qvoffice {

namespace {

template <typename A, typename B> struct Pair {
    A ours;
    B theirs;
};

// Every layout LibreOffice gives a slide, in PowerPoint's numbering. Where
// two of LibreOffice's share one of ours, the first is the way back.
constexpr Pair<uint32_t, int32_t> kLayouts[] = {
    {1, 0},   // title slide
    {2, 1},   // title, content
    {8, 2},   // title, chart
    {3, 3},   // title, two contents
    {5, 4},   // text and chart
    {7, 5},   // organisation chart
    {9, 6},   // text and clip art
    {6, 7},   // chart and text
    {4, 8},   // table
    {10, 9},  // clip art and text
    {13, 10}, // text and object
    {16, 11}, // object
    {21, 12}, // content and two contents
    {14, 13}, // object and text
    {19, 14}, // content over content
    {22, 15}, // two contents and content
    {23, 16}, // two contents over content
    {20, 17}, // text over object
    {24, 18}, // four contents
    {11, 19}, // title only
    {12, 20}, // blank
    {28, 27}, // vertical title, text over chart
    {27, 28}, // vertical title and text
    {25, 29}, // title, vertical text
    {26, 30}, // title, vertical text and clip art
    {1, 32},  // centred text: a title slide
    {24, 33}, // four clip arts
    {24, 34}, // six contents
};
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
