/*
 * Draws the four 40×24 action pictures. Each starts filled with kPictureBackground and gets a
 * desktop at the left and a handheld at the right. Its index then chooses the arrows or cross
 * drawn between them. onButtonFace swaps that background for a given colour, pixel by pixel.
 */
#include "action_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace qvdialog {

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 24;

void drawDesktop(QPainter &p) {
    p.setPen(Qt::black);
    p.setBrush(QColor(0xF0, 0xF0, 0xF0));
    p.drawRect(1, 3, 13, 10);                 // screen
    p.setBrush(QColor(0x00, 0x80, 0x80));
    p.drawRect(3, 5, 9, 6);
    p.setBrush(QColor(0xF0, 0xF0, 0xF0));
    p.drawRect(0, 16, 15, 4);                 // keyboard
    p.drawLine(7, 14, 7, 15);
}

void drawHandheld(QPainter &p) {
    p.setPen(Qt::black);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawRoundedRect(29, 1, 10, 20, 2, 2);
    p.setBrush(QColor(0x90, 0xB0, 0x90));
    p.drawRect(31, 3, 6, 9);
    p.setBrush(QColor(0xF0, 0xF0, 0xF0));
    p.drawEllipse(32, 15, 4, 3);
}

// A horizontal arrow on the given line, its head at the `toRight` end.
void drawArrow(QPainter &p, int y, bool toRight, const QColor &colour) {
    p.setPen(QPen(colour, 2));
    p.drawLine(17, y, 26, y);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // A right arrow has its tip at x 28 and its head's base at 24, beyond the shaft's end at 26. A
    // left arrow has its tip at 15 and its base at 19, before the shaft's start at 17.
    const qreal tip = toRight ? 28 : 15;
    const qreal base = toRight ? 24 : 19;
    p.drawPolygon(QPolygonF({QPointF(tip, y), QPointF(base, y - 3.5), QPointF(base, y + 3.5)}));
}

}  // namespace

QImage actionPicture(int index) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(kPictureBackground);
    QPainter p(&image);
    drawDesktop(p);
    drawHandheld(p);
    const QColor green(0x00, 0x80, 0x00);
    switch (index) {
    // Synchronize draws one arrow each way, the upper one pointing to the handheld.
    case 0:
        drawArrow(p, 8, true, green);
        drawArrow(p, 15, false, green);
        break;
    case 1: drawArrow(p, 11, true, QColor(0x00, 0x00, 0xC0)); break;
    case 2: drawArrow(p, 11, false, QColor(0x00, 0x00, 0xC0)); break;
    // Index 3, and any other value, draws a red cross for doing nothing.
    default:
        p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 2));
        p.drawLine(18, 7, 26, 15);
        p.drawLine(26, 7, 18, 15);
        break;
    }
    return image;
}

QImage onButtonFace(const QImage &picture, const QColor &face) {
    // Converting to ARGB32 makes every pixel one QRgb in scanLine, which compares exactly with
    // kPictureBackground, alpha 0xFF included.
    QImage shown = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb faceRgb = face.rgba();
    for (int y = 0; y < shown.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if (line[x] == kPictureBackground) line[x] = faceRgb;
    }
    return shown;
}

}  // namespace qvdialog
