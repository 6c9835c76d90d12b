#include "card_tabs.h"

#include "card_places.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace desk {

namespace {

// A memory card: a grey card with a notched corner and gold contacts; a
// card not found at the last HotSync is pale with a red cross; a slot is
// the empty opening; the handheld a small device with its screen.
QPixmap drawPlace(int picture) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor outline(70, 70, 80);
    if (picture == desktop::kPicturePalmDevice) {
        g.setPen(QPen(outline, 1));
        g.setBrush(QColor(132, 130, 132));
        g.drawRoundedRect(QRectF(3.5, 0.5, 9, 15), 2, 2);
        g.setBrush(QColor(200, 220, 190));
        g.drawRect(QRectF(5, 2.5, 6, 7));
        return p;
    }
    if (picture == desktop::kPictureSlot) {
        g.setPen(QPen(outline, 1));
        g.setBrush(QColor(60, 60, 60));
        g.drawRoundedRect(QRectF(1.5, 5.5, 13, 5), 1, 1);
        g.setPen(QPen(QColor(150, 150, 150), 1));
        g.drawLine(QPointF(3, 8), QPointF(13, 8));
        return p;
    }
    const bool absent = picture == desktop::kPictureCardAbsent;
    QPainterPath card;
    card.moveTo(2.5, 1.5);
    card.lineTo(10.5, 1.5);
    card.lineTo(13.5, 4.5);
    card.lineTo(13.5, 14.5);
    card.lineTo(2.5, 14.5);
    card.closeSubpath();
    g.setPen(QPen(absent ? QColor(150, 150, 150) : outline, 1));
    g.setBrush(absent ? QColor(225, 225, 225) : QColor(90, 110, 150));
    g.drawPath(card);
    g.setPen(Qt::NoPen);
    g.setBrush(absent ? QColor(200, 200, 200) : QColor(222, 184, 60));
    for (int i = 0; i < 4; ++i) g.drawRect(QRectF(4 + i * 2.2, 3, 1.4, 3));
    if (absent) {
        g.setPen(QPen(QColor(200, 30, 30), 2));
        g.drawLine(QPointF(5, 8), QPointF(11, 14));
        g.drawLine(QPointF(11, 8), QPointF(5, 14));
    }
    return p;
}

}  // namespace

QIcon placeIcon(int picture) { return QIcon(drawPlace(picture)); }

TQVCardTabBar::TQVCardTabBar(QWidget *parent) : QTabBar(parent) {
    setAcceptDrops(true);
    hover_.setSingleShot(true);
    hover_.setInterval(kHoverSelectMs);
    connect(&hover_, &QTimer::timeout, this, [this] {
        const int tab = tabAt(hoverPoint_);
        if (tab >= 0) setCurrentIndex(tab);
    });
}

void TQVCardTabBar::dragEnterEvent(QDragEnterEvent *event) { dragOver(event); }
void TQVCardTabBar::dragMoveEvent(QDragMoveEvent *event) { dragOver(event); }

void TQVCardTabBar::dragOver(QDragMoveEvent *event) {
    Q_EMIT dragHovering();
    hoverPoint_ = event->position().toPoint();
    const int tab = tabAt(hoverPoint_);
    if (tab >= 0 && tab != currentIndex() && !hover_.isActive()) hover_.start();
    if (tab < 0 || tab == currentIndex()) hover_.stop();
    // The whole bar takes the drag, so that moving between tabs keeps it;
    // only a tab that accepts the data shows that it does.
    if (tab >= 0 && acceptsDrop && acceptsDrop(event->mimeData(), tab)) event->acceptProposedAction();
    else event->ignore(QRect());
    if (event->type() == QEvent::DragEnter) event->accept();
}

void TQVCardTabBar::dragLeaveEvent(QDragLeaveEvent *event) {
    hover_.stop();
    Q_EMIT dragLeft();
    QTabBar::dragLeaveEvent(event);
}

void TQVCardTabBar::dropEvent(QDropEvent *event) {
    hover_.stop();
    Q_EMIT dragLeft();
    const int tab = tabAt(event->position().toPoint());
    if (tab < 0 || !acceptsDrop || !acceptsDrop(event->mimeData(), tab)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    Q_EMIT dropped(event->mimeData(), tab);
}

}  // namespace desk
