// The four pictures beside the action radio buttons (bitmaps 103-106):
// a desktop and a handheld with the way the files go between them. They
// are drawn on light grey (0xC0C0C0), which is shown in the palette's
// button colour so that the pictures sit on the dialog's own face.
#pragma once

#include <QColor>
#include <QImage>

namespace qvdialog {

inline constexpr QRgb kPictureBackground = 0xFFC0C0C0;

// Bitmap 103 + index: 0 synchronize, 1 desktop overwrites handheld,
// 2 handheld overwrites desktop, 3 do nothing.
QImage actionPicture(int index);

// The picture with every light grey pixel replaced by `face`.
QImage onButtonFace(const QImage &picture, const QColor &face);

}  // namespace qvdialog
