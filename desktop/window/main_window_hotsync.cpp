// The main window's part in the HotSync handshake: the worker thread's
// messages arrive here as queued calls, the HotSync window is shown while a
// run has the lists, and the lists are read again when it goes.
#include "main_window.h"

#include "cond_comm_thread.h"
#include "conduit_running_dialog.h"
#include "processes.h"

#include <QApplication>
#include <QTimer>

namespace desk {

namespace {
constexpr char kHotSyncProgram[] = "hotsync";
// How long a request waits for a HotSync window that is still closing.
constexpr int kClosingRetryMs = 10;
constexpr int kClosingRetries = 100;
}  // namespace

void TQVPapyrineMainForm::attachConduitThread(CondCommThread &thread) { conduitThread_ = &thread; }

void TQVPapyrineMainForm::startConduitThread() {
    if (!conduitThread_) return;
    conduitThread_->start([this](uint32_t message) {
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                if (message == kCloseMessage) closeConduitWindow();
                else handleMessage({message, 0, 0, false});
            },
            Qt::QueuedConnection);
    });
}

void TQVPapyrineMainForm::stopConduitThread() {
    if (conduitThread_) conduitThread_->stop();
}

void TQVPapyrineMainForm::conduitWantsStart(int attempt) {
    if (!conduitThread_ || exiting_) return;
    if (conduitWindow_) {
        // The window of the run before is closing; its loop ends first.
        if (attempt < kClosingRetries)
            QTimer::singleShot(kClosingRetryMs, this, [this, attempt] { conduitWantsStart(attempt + 1); });
        return;
    }
    // Busy: the thread answers that the conduit cannot start.
    if (QApplication::activeModalWidget() || !commitActiveEdit()) return;
    if (!conduitThread_->takeRequest()) return;
    TFormConduitIsRunning window(
        this, [this] { conduitThread_->windowShown(); },
        [] { return platform::processRunning(kHotSyncProgram); });
    conduitWindow_ = &window;
    window.exec();
    conduitWindow_ = nullptr;
    // Whatever ended the run, the conduit may have changed every list.
    if (!exiting_) refreshUsers();
}

void TQVPapyrineMainForm::closeConduitWindow() {
    if (conduitWindow_) conduitWindow_->finish();
}

}  // namespace desk
