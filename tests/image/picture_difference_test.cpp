// The picture comparison the drawings are measured with against another
// renderer: placement, scale and transparency do not count; missing or
// extra ink does, in proportion to its area.
#include "picture_difference.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using imagetest::pictureDifference;

namespace {

// A chart-like drawing: a frame, a filled bar and a circle, drawn into
// `box` of a page of `page` size with a `background`.
QImage drawing(QSize page, QRectF box, QColor background, bool withBar = true) {
    QImage image(page, QImage::Format_ARGB32);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 100.0, box.height() / 50.0);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(QRectF(0.5, 0.5, 99, 49));
    if (withBar) p.fillRect(QRectF(10, 10, 20, 35), Qt::darkBlue);
    p.drawEllipse(QRectF(60, 10, 30, 30));
    return image;
}

}  // namespace

TEST(PictureDifference, PlacementScaleAndTransparencyDoNotCount) {
    QImage ours = drawing({100, 50}, {0, 0, 100, 50}, Qt::white);
    // The same picture at three times the size, centred on a transparent
    // page whose hidden colour is black.
    QImage theirs = drawing({794, 1123}, {97, 400, 300, 150}, QColor(0, 0, 0, 0));
    EXPECT_LT(pictureDifference(ours, theirs).rms, 12);
    EXPECT_EQ(pictureDifference(theirs, theirs).rms, 0);
}

TEST(PictureDifference, MissingInkCountsByItsArea) {
    QImage theirs = drawing({100, 50}, {0, 0, 100, 50}, Qt::white);
    QImage ours = drawing({100, 50}, {0, 0, 100, 50}, Qt::white, false);
    double missingBar = pictureDifference(ours, theirs).rms;
    EXPECT_GT(missingBar, 30);

    // A frame with its left half filled against the frame alone: half the
    // picture's pixels differ by 255.
    QImage frame(100, 100, QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter(&frame).drawRect(0, 0, 99, 99);
    QImage half = frame;
    QPainter(&half).fillRect(0, 0, 50, 100, Qt::black);
    double rms = pictureDifference(frame, half).rms;
    EXPECT_NEAR(rms, 255 * std::sqrt(0.49), 6);

    // Black all over where the other draws thin lines is the worst kind.
    QImage black(100, 50, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_GT(pictureDifference(black, theirs).rms, 150);
}

TEST(PictureDifference, PicturesWithoutInk) {
    QImage blank(60, 40, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QImage theirs = drawing({100, 50}, {0, 0, 100, 50}, Qt::white);
    EXPECT_EQ(pictureDifference(blank, blank).rms, 0);
    EXPECT_GT(pictureDifference(blank, theirs).rms, 30);
    EXPECT_GT(pictureDifference(theirs, blank).rms, 30);
}
