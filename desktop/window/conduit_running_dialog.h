// TFormConduitIsRunning: the window shown while a HotSync has the Palm
// users' lists, modal so that nothing can be edited meanwhile. It has no
// frame and no caption buttons, and the person cannot close it: it goes
// when the conduit has finished (finish()), or when its watchdog
// ("HotSyncWatchDog", every 3000 ms) finds no HotSync program running any
// more, as after a HotSync that crashed.
#pragma once

#include <QDialog>

#include <functional>

class QTimer;

namespace desk {

constexpr char kConduitRunningText[] = "Synchronization in progress. Please wait...";
constexpr int kHotSyncWatchDogMs = 3000;

class TFormConduitIsRunning : public QDialog {
    Q_OBJECT
public:
    // onShown runs when the window is up; hotSyncRunning is asked on each
    // watchdog tick.
    TFormConduitIsRunning(QWidget *owner, std::function<void()> onShown, std::function<bool()> hotSyncRunning);

    // The conduit has finished: the window closes.
    void finish();
    QTimer *watchDog() const { return watchDog_; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> onShown_;
    std::function<bool()> hotSyncRunning_;
    QTimer *watchDog_;
    bool finishing_ = false;
};

}  // namespace desk
