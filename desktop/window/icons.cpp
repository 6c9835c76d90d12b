#include "icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace desk {

namespace {

QPixmap canvas(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QIcon syncModeIcon(bool synchronized) {
    static const QIcon icons[2] = {
        [] {
            QPixmap p = canvas(16);
            QPainter g(&p);
            g.setRenderHint(QPainter::Antialiasing);
            g.setPen(QPen(QColor(85, 85, 85), 1.8));
            g.drawLine(QPointF(2, 8), QPointF(10, 8));
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(85, 85, 85));
            g.drawPolygon(QPolygonF({QPointF(10, 4), QPointF(14, 8), QPointF(10, 12)}));
            return QIcon(p);
        }(),
        [] {
            QPixmap p = canvas(16);
            QPainter g(&p);
            g.setRenderHint(QPainter::Antialiasing);
            const QColor green(26, 127, 55);
            g.setPen(QPen(green, 1.8));
            g.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 150 * 16);
            g.drawArc(QRectF(3, 3, 10, 10), 210 * 16, 150 * 16);
            g.setPen(Qt::NoPen);
            g.setBrush(green);
            g.drawPolygon(QPolygonF({QPointF(14, 2), QPointF(14, 7), QPointF(9.5, 6)}));
            g.drawPolygon(QPolygonF({QPointF(2, 14), QPointF(2, 9), QPointF(6.5, 10)}));
            return QIcon(p);
        }()};
    return icons[synchronized ? 1 : 0];
}

QIcon programIcon() {
    QPixmap p = canvas(64);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(132, 130, 132));
    g.drawRoundedRect(QRectF(14, 4, 36, 56), 6, 6);
    g.setBrush(QColor(244, 241, 232));
    g.drawRect(QRectF(18, 10, 28, 36));
    g.setPen(QPen(QColor(82, 80, 90), 2));
    for (int y : {16, 22, 28, 34}) g.drawLine(22, y, y == 28 ? 36 : 42, y);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(220, 220, 220));
    g.drawEllipse(QPointF(32, 53), 3.5, 3.5);
    return QIcon(p);
}

QIcon usersIcon() {
    QPixmap p = canvas(24);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(60, 60, 70), 1));
    const QColor colours[2] = {QColor(120, 150, 200), QColor(70, 110, 170)};
    const qreal x[2] = {14, 8};
    for (int i = 0; i < 2; ++i) {
        g.setBrush(colours[i]);
        g.drawEllipse(QPointF(x[i], 7 + i), 3.5, 3.5);
        g.drawChord(QRectF(x[i] - 6, 12 + i, 12, 14), 0, 180 * 16);
    }
    return QIcon(p);
}

}  // namespace desk
