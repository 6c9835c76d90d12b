/*
 * Shows a modal, frameless HotSync notice: a raised bevel around a group box with the centred wait
 * text, at least 257 x 59 and centred on its owner. Once shown, it runs onShown and starts the
 * watchdog, which on each tick asks hotSyncRunning and calls finish() when the answer is false.
 * finish() sets finishing_ and ends the dialog; until then Escape and close requests are
 * swallowed.
 */
#include "conduit_running_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace desk {

namespace {
constexpr int kWidth = 257;
constexpr int kHeight = 59;
}  // namespace

TFormConduitIsRunning::TFormConduitIsRunning(QWidget *owner, std::function<void()> onShown,
                                             std::function<bool()> hotSyncRunning)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), onShown_(std::move(onShown)),
      hotSyncRunning_(std::move(hotSyncRunning)) {
    setObjectName("FormConduitIsRunning");
    setWindowTitle("HotSync");
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *bevel = new QFrame;
    bevel->setObjectName("Bevel");
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setLineWidth(2);
    outer->addWidget(bevel);
    auto *inside = new QVBoxLayout(bevel);
    inside->setContentsMargins(6, 2, 6, 6);
    auto *group = new QGroupBox;
    group->setObjectName("MessageGroup");
    inside->addWidget(group);
    auto *text = new QVBoxLayout(group);
    text->setContentsMargins(8, 4, 8, 4);
    auto *label = new QLabel(kConduitRunningText);
    label->setObjectName("ConduitRunningText");
    label->setAlignment(Qt::AlignCenter);
    text->addWidget(label);
    // The designed size, or more where this system's fonts need it.
    setFixedSize(QSize(kWidth, kHeight).expandedTo(sizeHint()));
    watchDog_ = new QTimer(this);
    watchDog_->setObjectName("HotSyncWatchDog");
    watchDog_->setInterval(kHotSyncWatchDogMs);
    connect(watchDog_, &QTimer::timeout, this, [this] {
        if (!hotSyncRunning_()) finish();
    });
    // Without an owner, the window system places the dialog.
    if (owner) {
        QRect frame(QPoint(0, 0), size());
        // frameGeometry() includes the owner's frame, so the dialog centres on the whole owner
        // window.
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
}

void TFormConduitIsRunning::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The callback runs after the base show, and the watchdog starts only then, so its first check
    // comes 3000 ms after showing.
    if (onShown_) onShown_();
    watchDog_->start();
}

void TFormConduitIsRunning::finish() {
    // Set before done() so that any reject or close reached while closing is let through.
    finishing_ = true;
    watchDog_->stop();
    done(QDialog::Accepted);
}

// Escape does not take the window away while the conduit works.
void TFormConduitIsRunning::reject() {
    // Escape arrives here; it is ignored until finish() has run.
    if (finishing_) QDialog::reject();
}

void TFormConduitIsRunning::closeEvent(QCloseEvent *event) {
    // Ignoring the event keeps a close request from the window manager from taking the dialog
    // away.
    if (!finishing_) event->ignore();
    else QDialog::closeEvent(event);
}

}  // namespace desk
