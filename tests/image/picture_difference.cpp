/*
 * Measures how far two renderings of the same picture differ, regardless of where they sit, how
 * large they are or whether their background is transparent. onWhite flattens a picture onto
 * white, inkBox finds the box of its non-white pixels, and trimmedGrey crops to that box and
 * scales to a shared size in grey. pictureDifference picks the shared size from both ink boxes and
 * reduces the pixel differences to a root-mean-square figure. differencePicture and sideBySide
 * read the two greys from a PictureDifference and depend on them having the same size, which
 * pictureDifference ensures.
 */
#include "picture_difference.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace imagetest {

namespace {

// A pixel counts as white only when all three channels exceed this, so any channel at 245 or lower
// makes it ink.
constexpr int kNearWhite = 245;

// With no ink the result is plain white at the target size, so a blank picture compares as white
// instead of copying a null box. Aspect ratio is ignored so both sides end up exactly `size`, even
// when their ink boxes differ in shape.
QImage trimmedGrey(const QImage &image, QSize size) {
    QImage white = onWhite(image);
    QRect box = inkBox(white);
    QImage cut = box.isNull() ? QImage(size, QImage::Format_RGB32) : white.copy(box);
    if (box.isNull()) cut.fill(Qt::white);
    return cut.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
}

}  // namespace

// Compositing onto an opaque white buffer turns transparent pixels white, whatever colour they
// hide.
QImage onWhite(const QImage &image) {
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    return out;
}

QRect inkBox(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // The bounds start inverted so the first ink pixel sets all four; right still at -1 after the
    // scan means no ink was found.
    int left = rgb.width(), top = rgb.height(), right = -1, bottom = -1;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (qRed(row[x]) > kNearWhite && qGreen(row[x]) > kNearWhite && qBlue(row[x]) > kNearWhite) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    // The corner points are inclusive, so a single ink pixel at (3,4) gives a 1×1 box.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

PictureDifference pictureDifference(const QImage &ours, const QImage &theirs, int maxSide) {
    // The size of their ink, no larger than ours (a picture brought up
    // from fewer pixels only adds blur) nor than maxSide.
    QRect box = inkBox(onWhite(theirs)), ourBox = inkBox(onWhite(ours));
    QSize size = box.isNull() ? QSize(maxSide, maxSide) : box.size();
    int limit = maxSide;
    // Example: their ink 300×150, ours 100×50 and maxSide 200 give a limit of 100, and 300×150
    // scales to 100×50.
    if (!ourBox.isNull()) limit = std::min(limit, std::max(ourBox.width(), ourBox.height()));
    if (std::max(size.width(), size.height()) > limit) size.scale(limit, limit, Qt::KeepAspectRatio);
    // Keeps at least one pixel, for example when maxSide is 0, so the mean below never divides by
    // zero.
    size = size.expandedTo(QSize(1, 1));
    PictureDifference d;
    d.ours = trimmedGrey(ours, size);
    d.theirs = trimmedGrey(theirs, size);
    double sum = 0;
    for (int y = 0; y < size.height(); ++y) {
        const uchar *a = d.ours.constScanLine(y), *b = d.theirs.constScanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            double delta = double(a[x]) - double(b[x]);
            sum += delta * delta;
        }
    }
    // Averaging over every pixel makes the figure grow with the area of differing ink: half the
    // pixels off by 255 gives about 180.
    d.rms = std::sqrt(sum / (double(size.width()) * size.height()));
    return d;
}

QImage differencePicture(const PictureDifference &d) {
    QImage out(d.ours.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < out.height(); ++y) {
        const uchar *a = d.ours.constScanLine(y), *b = d.theirs.constScanLine(y);
        uchar *o = out.scanLine(y);
        // The absolute grey difference is inverted, so equal pixels give 255 and black against
        // white gives 0.
        for (int x = 0; x < out.width(); ++x) o[x] = uchar(255 - std::abs(int(a[x]) - int(b[x])));
    }
    return out;
}

QImage sideBySide(const PictureDifference &d) {
    // Small pictures are shown enlarged, pixel by pixel.
    const int zoom = std::max(1, 240 / std::max(1, d.ours.height()));
    const int w = d.ours.width() * zoom, h = d.ours.height() * zoom, gap = 8;
    // Three panels of width w with two gaps between them; the red fill shows only in the gaps.
    QImage out(3 * w + 2 * gap, h, QImage::Format_RGB32);
    out.fill(Qt::red);
    QPainter p(&out);
    p.drawImage(QRect(0, 0, w, h), d.ours);
    p.drawImage(QRect(w + gap, 0, w, h), d.theirs);
    p.drawImage(QRect(2 * (w + gap), 0, w, h), differencePicture(d));
    return out;
}

}  // namespace imagetest
