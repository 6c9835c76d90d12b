/*
 * Builds the shared chrome of the main window's panels as free functions. titleBar makes a
 * fixed-height bar with a grey gradient, a plain-text caption and an optional close button.
 * infoLine makes the grey line with a top border. frameSidePanel names a panel, sets its minimum
 * width and drop acceptance, and returns a zero-margin column with a title bar on top. The widgets
 * returned have no parent until the caller places them in a layout.
 */
#include "panel_frames.h"

#include "window_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace desk {

QWidget *titleBar(const QString &caption, const QString &name, QToolButton **close) {
    auto *bar = new QFrame;
    bar->setObjectName(name);
    bar->setFixedHeight(27);
    bar->setAutoFillBackground(true);
    // The selector is scoped by object name, so the gradient applies only to this bar and not to
    // frames nested inside it.
    bar->setStyleSheet("QFrame#" + name + " { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 "
                       "rgb(132,130,132), stop:0.8 rgb(132,130,132), stop:1 rgb(82,80,82)); }"
                       "QLabel { color: white; font: bold 12pt Arial; }"
                       "QToolButton { color: white; border: none; font: bold 11pt Arial; }");
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 0, 2, 0);
    auto *label = new QLabel(caption);
    // Plain text keeps a caption that contains markup characters from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label, 1);
    // When close is null, no button is made; otherwise the caller receives the button to connect.
    if (close) {
        *close = new QToolButton;
        (*close)->setText(QString::fromUtf8("\u2715"));
        (*close)->setToolTip("Close");
        layout->addWidget(*close);
    }
    return bar;
}

QLabel *infoLine(const QString &name) {
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setFixedHeight(23);
    label->setContentsMargins(4, 0, 4, 0);
    label->setAutoFillBackground(true);
    label->setStyleSheet("QLabel { background: rgb(212,208,200); color: black; border-top: 1px solid gray; }");
    return label;
}

QVBoxLayout *frameSidePanel(QWidget *panel, const QString &name, const QString &caption, const QString &titleName,
                            QToolButton **close) {
    panel->setObjectName(name);
    panel->setMinimumWidth(kSidePanelMinimum);
    panel->setAcceptDrops(true);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar(caption, titleName, close));
    return layout;
}

}  // namespace desk
