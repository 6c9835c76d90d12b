// Drives modal windows from inside their own event loop: a zero timer,
// armed before the call that opens the window, acts on it once it is the
// active modal window. Nothing waits on time.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace dialogtest {

// Runs `act` on the next window that becomes the active modal one other
// than `current` (the window already open, if any). Clearing the answered
// flag disarms it.
inline std::shared_ptr<bool> onNextModal(std::function<void(QWidget *)> act, QWidget *current = nullptr) {
    auto armed = std::make_shared<bool>(true);
    std::shared_ptr<std::function<void()>> look = std::make_shared<std::function<void()>>();
    *look = [act = std::move(act), current, armed, look = std::weak_ptr(look)] {
        if (!*armed) return;
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != current) {
            *armed = false;
            act(modal);
        } else if (auto again = look.lock()) {
            QTimer::singleShot(0, [again] { (*again)(); });
        }
    };
    QTimer::singleShot(0, [look] { (*look)(); });
    return armed;
}

template <typename W = QWidget>
W *control(QWidget *dialog, int id) {
    return dialog->findChild<W *>(QStringLiteral("ctl%1").arg(id));
}

inline void click(QWidget *dialog, int id) { control<QAbstractButton>(dialog, id)->click(); }

inline void setEdit(QWidget *dialog, int id, const QString &text) { control<QLineEdit>(dialog, id)->setText(text); }

}  // namespace dialogtest
