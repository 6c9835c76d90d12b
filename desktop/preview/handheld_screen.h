// Draws a handheld page as the handheld's 160 x 160 screen shows it: the
// text in the handheld's plain fonts (standard, bold and large, drawn
// without smoothing), wrapped to the screen and cut where it ends, or the
// slide's picture fitted into the screen. Safe to call off the window's
// thread: it paints on an image only.
#pragma once

#include "handheld_page.h"

#include <QImage>

namespace preview {

inline constexpr int kScreenSide = 160;

// A 160 x 160 picture; a null image for a page with nothing to show.
QImage drawHandheldScreen(const HandheldPage &page);

}  // namespace preview
