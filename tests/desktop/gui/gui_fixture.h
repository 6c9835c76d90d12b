// What the window tests share: the sandbox machine folder of the desktop
// tests with the real plug-in and record database library, an xdg-open on
// PATH that only writes down what it was asked to open, the real window on
// that folder, and a hand for the modal dialogs the window opens.
#pragma once

#include "desktop_fixture.h"
#include "dialogs.h"
#include "main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <deque>
#include <functional>
#include <memory>

namespace guitest {

constexpr int kWaitMs = 20000;

// Waits (running the event loop) until the condition holds or time is up.
inline bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, kWaitMs); }

// What a modal dialog showed.
struct SeenDialog {
    QString title;
    QString text;         // message box text, or the edit's text of "Incorrect File Name"
    QStringList rows;     // "file|error" rows of "Errors"
};

// Answers the modal dialogs as they come, in order, from a script; every
// dialog seen is written down. A dialog the script does not expect is
// closed (Escape) and written down as well. A dialog counts when it is
// shown, never by looking at what is on top now and then: a dialog that
// comes back on top when the one it opened closes is not a new one.
class DialogHand : public QObject {
public:
    using Answer = std::function<void(QWidget *)>;

    DialogHand() {
        qApp->installEventFilter(this);
        if (QWidget *modal = QApplication::activeModalWidget())
            QTimer::singleShot(0, this, [this, modal = QPointer<QWidget>(modal)] {
                if (modal) take(modal);
            });
    }
    ~DialogHand() override { qApp->removeEventFilter(this); }
    void expect(Answer answer) { script_.push_back(std::move(answer)); }
    bool scriptDone() const { return script_.empty(); }
    std::vector<SeenDialog> seen;

    static Answer press(QMessageBox::StandardButton button) {
        return [button](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box) box->button(button)->click();
        };
    }
    static Answer ok() { return press(QMessageBox::Ok); }
    // "Incorrect File Name": types the name and presses OK, or cancels.
    static Answer name(std::optional<QString> text) {
        return [text](QWidget *w) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (!dialog) return;
            if (!text) return dialog->reject();
            dialog->findChild<QLineEdit *>("FileNameEdit")->setText(*text);
            dialog->accept();
        };
    }
    static Answer close() {
        return [](QWidget *w) {
            if (auto *dialog = qobject_cast<QDialog *>(w)) dialog->done(0);
        };
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // Progress is watched by the test itself.
            if (w->isWindow() && w->isModal() && !qobject_cast<QProgressDialog *>(w)) take(w);
        }
        return false;
    }

private:
    void take(QWidget *modal) {
        SeenDialog s;
        s.title = modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) s.text = box->text();
        if (auto *edit = modal->findChild<QLineEdit *>("FileNameEdit")) s.text = edit->text();
        if (auto *list = modal->findChild<QTreeWidget *>("ErrorList"))
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                s.rows << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(1);
        seen.push_back(s);
        Answer answer = script_.empty() ? close() : std::move(script_.front());
        if (!script_.empty()) script_.pop_front();
        // Answered once the dialog runs its own loop.
        QTimer::singleShot(0, modal, [answer, modal] { answer(modal); });
    }

    std::deque<Answer> script_;
};

class WindowTest : public desktoptest::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        const auto stubs = home_ / "stub-bin";
        std::filesystem::create_directories(stubs);
        openedLog_ = (home_ / "opened.txt").string();
        std::ofstream(stubs / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << openedLog_ << "'\n";
        std::filesystem::permissions(stubs / "xdg-open", std::filesystem::perms::owner_all);
        savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (stubs.string() + ":" + savedPath_).c_str(), 1);
    }
    void TearDown() override {
        window_.reset();
        data_.reset();
        setenv("PATH", savedPath_.c_str(), 1);
        DesktopTest::TearDown();
    }

    // The window on the machine folder as it is now, shown.
    desk::TQVPapyrineMainForm &open(std::vector<std::string> pending = {}) {
        window_.reset();
        data_ = std::make_unique<desktop::DesktopData>();
        window_ = std::make_unique<desk::TQVPapyrineMainForm>(*data_, std::move(pending));
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *window_;
    }
    void closeWindow() {
        if (window_) window_->close();
        window_.reset();
        data_.reset();
    }

    QStringList rowNames() const {
        QStringList names;
        const desk::EntryListModel *m = window_->ramList()->entries();
        for (int i = 0; i < m->rowCount(); ++i) names << m->row(i).name;
        return names;
    }
    QString cell(int row, int column) const {
        return window_->ramList()->entries()->index(row, column).data().toString();
    }
    void selectRow(int row) {
        auto *list = window_->ramList();
        list->selectionModel()->select(list->entries()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QStringList opened() const {
        std::ifstream in(openedLog_);
        QStringList lines;
        for (std::string line; std::getline(in, line);) lines << QString::fromStdString(line);
        return lines;
    }

    std::unique_ptr<desktop::DesktopData> data_;
    std::unique_ptr<desk::TQVPapyrineMainForm> window_;
    std::string openedLog_;
    std::string savedPath_;
};

}  // namespace guitest
