// The values a Slides file stores in the presentation program's numbering
// (the handheld reads them so), and how LibreOffice's own values map onto
// them and back: true as -1, paragraph alignment 1 to 4, slide layouts,
// the text frame's vertical anchor, auto-shape numbers for custom-shape
// geometries, and spacings in tenths of points or of lines.
#pragma once

#include <cstdint>
#include <string>

namespace qvoffice {

inline constexpr int32_t kStoredTrue = -1;
inline constexpr int32_t kStoredFalse = 0;

// Slide layouts in PowerPoint's numbering (title 1, text 2, two columns 3,
// table 4, ..., title only 11, blank 12, ... four objects 24); a layout of
// LibreOffice's that has none there is stored as blank.
inline constexpr uint32_t kLayoutTitle = 1;
inline constexpr uint32_t kLayoutBlank = 12;
uint32_t storedLayout(int32_t autoLayout);
int32_t autoLayoutOf(uint32_t storedLayout);
// LibreOffice's layouts of the two layout pictures (blank, title).
inline constexpr int32_t kAutoLayoutNone = 20;
inline constexpr int32_t kAutoLayoutTitle = 0;

// Paragraph alignment: left 1, centre 2, right 3, justified 4.
uint32_t storedAlignment(int32_t paragraphAdjust);
int32_t paragraphAdjustOf(uint32_t storedAlignment);

// The text frame's vertical anchor: top 1, middle 3, bottom 4.
uint32_t storedAnchor(int32_t textVerticalAdjust);
int32_t textVerticalAdjustOf(uint32_t storedAnchor);

// Auto-shape numbers for custom-shape geometry names (rectangle 1, oval 9,
// ...); unknown geometries are rectangles. The text box geometry that
// PowerPoint files bring along is not an auto shape.
inline constexpr const char *kTextBoxGeometry = "mso-spt202";
uint32_t autoShapeNumber(const std::string &geometry);
std::string geometryOf(uint32_t autoShapeNumber);

// Bounds: whole points, truncated (a value within LibreOffice's rounding
// to hundredths of millimetres below a whole point counts as that point,
// and the result is kept within 0 to 65535), and back.
uint16_t boundsPoints(int32_t hundredthsOfMillimetres);
int32_t hundredthsOfPoints(uint16_t points);

// Spacing: before and after in tenths of points, line spacing within in
// tenths of lines; LibreOffice holds margins in hundredths of millimetres
// and proportional line spacing in percent.
int32_t storedPoints(int32_t hundredthsOfMillimetres);
int32_t hundredthsOfMillimetres(int32_t storedPoints);
int32_t storedLines(int32_t percent);
int32_t percentOf(int32_t storedLines);

}  // namespace qvoffice
