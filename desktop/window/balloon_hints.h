// The window's hints as balloons: a control's hint opens a balloon with the
// header "Information", the hint text and a close button, pointing at the
// cursor, instead of a plain tooltip. The status bar still shows the hint
// of what is under the cursor; the balloon only replaces the tooltip.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>

class QLabel;
class QToolButton;

namespace desk {

class BalloonHint : public QFrame {
    Q_OBJECT
public:
    explicit BalloonHint(QWidget *parent = nullptr);
    // Shows the text with its tail at the global point.
    void showAt(const QPoint &tip, const QString &text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPainterPath outline() const;

    QLabel *text_;
    QToolButton *close_;
};

// Watches the hint requests of every control of one window and answers
// them with its balloon.
class BalloonHints : public QObject {
public:
    explicit BalloonHints(QWidget *window);
    // The balloon (hidden while no hint is shown).
    BalloonHint *balloon() const { return balloon_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hide();

    QWidget *window_;
    BalloonHint *balloon_;
    QPointer<QWidget> anchor_;
    QTimer hideTimer_;
};

// The hint a control shows at its own position (a tab bar's tab's own hint
// first); empty when it has none.
QString hintAt(QWidget *control, const QPoint &position);

}  // namespace desk
