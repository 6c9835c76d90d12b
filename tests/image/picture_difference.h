// How far one drawing of a picture is from another, as a single figure: both
// are laid on white, cut to their ink (the box of pixels that are not near
// white), turned to grey, brought to the same size and compared pixel by
// pixel. The figure is the root-mean-square grey difference, 0 (same) to 255
// (black against white everywhere).
#pragma once

#include <QImage>
#include <QRect>

namespace imagetest {

// The picture on white, without transparency.
QImage onWhite(const QImage &image);

// The box of pixels darker than near-white; a null rectangle when there is
// no ink.
QRect inkBox(const QImage &image);

struct PictureDifference {
    double rms = 0;     // 0..255
    QImage ours, theirs;  // both grey, trimmed and of the compared size
};

// Compares `ours` with `theirs` at the size of `theirs`' ink, its longer side
// brought to at most `maxSide` pixels and to no more than our ink's. A
// picture without ink is compared as a white one.
PictureDifference pictureDifference(const QImage &ours, const QImage &theirs, int maxSide = 200);

// A picture of where the two differ: white where equal, darker where not.
QImage differencePicture(const PictureDifference &d);
// Ours, theirs and the difference picture side by side, to look at.
QImage sideBySide(const PictureDifference &d);

}  // namespace imagetest
