/*
 * Replaces the window's tooltips with a balloon: BalloonHints filters the events of the whole
 * application, catches tooltip requests from widgets of its own window, looks up the hint (a tab's
 * own tooltip first) and shows its one BalloonHint just below the cursor. The balloon is a
 * frameless tooltip window whose rounded body and upward tail are both painted and used as its
 * window mask. It goes after 10 seconds, when its anchor widget is left, clicked or hidden, when
 * the window is deactivated with the pointer off the balloon, or by its close button.
 */
#include "balloon_hints.h"

#include <QApplication>

#include <algorithm>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace desk {

namespace {
constexpr int kTail = 12;          // height of the tail pointing at the cursor
constexpr int kTailAt = 18;        // its distance from the balloon's left edge
constexpr int kRadius = 8;
constexpr int kMaxTextWidth = 300;
constexpr int kShownMs = 10000;    // as long as a balloon stays without a move
const QColor kBalloonColour(255, 255, 225);
}  // namespace

BalloonHint::BalloonHint(QWidget *parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("Balloon");
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kBalloonColour);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    auto *column = new QVBoxLayout(this);
    // The top margin adds kTail so that the text sits below the strip where the tail is drawn.
    column->setContentsMargins(10, kTail + 6, 6, 8);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    auto *title = new QLabel("Information");
    title->setObjectName("BalloonTitle");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    close_ = new QToolButton;
    close_->setObjectName("BalloonClose");
    close_->setText(QString(QChar(0x00D7)));
    close_->setToolTip("Close");
    close_->setAutoRaise(true);
    close_->setFixedSize(18, 18);
    // The button hides only the frame; BalloonHints keeps its anchor and timer until its own
    // hide() runs.
    connect(close_, &QToolButton::clicked, this, &QWidget::hide);
    header->addWidget(icon);
    header->addWidget(title, 1);
    header->addWidget(close_);
    text_ = new QLabel;
    text_->setObjectName("BalloonText");
    text_->setWordWrap(true);
    // Plain text, so a hint is shown as written and never read as markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setMaximumWidth(kMaxTextWidth);
    column->addLayout(header);
    column->addWidget(text_);
}

QString BalloonHint::text() const { return text_->text(); }

void BalloonHint::showAt(const QPoint &tip, const QString &text) {
    text_->setText(text);
    // Resizing first makes width() fit the new text before the position is clamped with it.
    adjustSize();
    // The tail tip sits kTailAt pixels from the left edge, so a tip at x 500 puts the left edge at
    // 482.
    QPoint corner(tip.x() - kTailAt, tip.y());
    if (const QScreen *screen = QGuiApplication::screenAt(tip)) {
        const QRect area = screen->availableGeometry();
        // Keeps the balloon inside the screen's width: in an area from 0 to 1919, a 300 px balloon
        // gets x between 0 and 1619; a balloon wider than the area gets a bound equal to the left
        // edge, so x becomes 0.
        corner.setX(std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(corner);
    show();
    raise();
    update();
}

QPainterPath BalloonHint::outline() const {
    QPainterPath path;
    // The half-pixel offsets put the 1 px pen on pixel centres; the body starts below the tail's
    // strip.
    const QRectF body(0.5, kTail + 0.5, width() - 1.0, height() - kTail - 1.0);
    path.addRoundedRect(body, kRadius, kRadius);
    QPainterPath tail;
    // The tail's base reaches one pixel into the body, so the union joins them into one outline.
    tail.moveTo(kTailAt - 2, kTail + 1);
    tail.lineTo(kTailAt, 0.5);
    tail.lineTo(kTailAt + 10, kTail + 1);
    tail.closeSubpath();
    return path.united(tail);
}

void BalloonHint::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    // The mask leaves the rounded corners and the space beside the tail transparent; outline()
    // depends on the size, so it is rebuilt on each resize.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

void BalloonHint::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(kBalloonColour);
    painter.drawPath(outline());
}

QString hintAt(QWidget *control, const QPoint &position) {
    if (auto *tabs = qobject_cast<QTabBar *>(control)) {
        const int tab = tabs->tabAt(position);
        // A tab's tooltip wins only when it is not empty; otherwise the bar's own tooltip is used.
        if (tab >= 0 && !tabs->tabToolTip(tab).isEmpty()) return tabs->tabToolTip(tab);
    }
    return control->toolTip();
}

BalloonHints::BalloonHints(QWidget *window) : QObject(window), window_(window), balloon_(new BalloonHint(window)) {
    balloon_->hide();
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kShownMs);
    connect(&hideTimer_, &QTimer::timeout, this, [this] { hide(); });
    // Filtering on the application sees the events of every widget, including those created later.
    qApp->installEventFilter(this);
}

void BalloonHints::hide() {
    hideTimer_.stop();
    balloon_->hide();
    anchor_ = nullptr;
}

bool BalloonHints::eventFilter(QObject *watched, QEvent *event) {
    if (!watched->isWidgetType()) return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::ToolTip: {
        if (widget->window() != window_) return false;
        auto *help = static_cast<QHelpEvent *>(event);
        const QString hint = hintAt(widget, help->pos());
        if (hint.isEmpty()) return false;   // item views and others answer it themselves
        anchor_ = widget;
        // Moved 16 px down so the tail points up at the cursor from below it.
        balloon_->showAt(help->globalPos() + QPoint(0, 16), hint);
        hideTimer_.start();
        // Consuming the event keeps Qt from showing its plain tooltip as well.
        return true;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        // anchor_ clears itself when its widget is destroyed, so a destroyed anchor matches no
        // widget.
        if (widget == anchor_) hide();
        return false;
    case QEvent::WindowDeactivate:
        // A deactivation while the pointer is over the balloon leaves it shown.
        if (widget == window_ && !balloon_->underMouse()) hide();
        return false;
    default: return false;
    }
}

}  // namespace desk
