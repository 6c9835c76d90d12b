// What the tests of the window during real HotSyncs share: a Palm user "Ann"
// with three listed documents and a handheld made by palmdevice, the window
// with its handshake thread, `hotsync sync` run as a second program, and
// hands that act from a timer, so that they also act inside the modal loops
// the window runs (the HotSync window, dialogs, message boxes).
#pragma once

#include "cond_comm_thread.h"
#include "entry_edits.h"
#include "gui_fixture.h"
#include "list_texts.h"
#include "status_codes.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>

#include <map>

namespace guitest {

// Steps run in order, each once its condition holds; each act runs from
// the event loop, so an act may open a modal window. Steps that are not done
// in time close the modal windows they wait in, so that the test fails
// instead of waiting inside them for ever.
class Steps : public QObject {
public:
    Steps() {
        clock_.start();
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { run(); });
        timer_.start();
    }
    Steps &then(std::function<bool()> when, std::function<void()> act) {
        steps_.push_back({std::move(when), std::move(act)});
        return *this;
    }
    bool done() const { return next_ == steps_.size() && acting_ == 0; }

private:
    void run() {
        if (next_ < steps_.size() && clock_.elapsed() > kWaitMs)
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) modal->done(0);
        if (next_ == steps_.size() || !steps_[next_].first()) return;
        auto act = steps_[next_++].second;
        ++acting_;
        QTimer::singleShot(0, this, [this, act] {
            act();
            --acting_;
        });
    }
    QTimer timer_;
    QElapsedTimer clock_;
    std::vector<std::pair<std::function<bool()>, std::function<void()>>> steps_;
    size_t next_ = 0;
    int acting_ = 0;
};

// Watches the modal windows: when the HotSync window came and went and
// what it said; message boxes are written down and answered OK.
class ModalWatcher : public QObject {
public:
    ModalWatcher() {
        clock.start();
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }
    int hotSyncShown = 0;
    QString hotSyncText;
    qint64 hotSyncClosedAt = -1;
    QStringList boxes;
    QElapsedTimer clock;

    bool hotSyncUp() const { return up_; }

private:
    void look() {
        QWidget *modal = QApplication::activeModalWidget();
        const bool up = modal && modal->objectName() == "FormConduitIsRunning";
        if (up && !up_) {
            ++hotSyncShown;
            if (auto *label = modal->findChild<QLabel *>("ConduitRunningText")) hotSyncText = label->text();
        }
        if (!up && up_) hotSyncClosedAt = clock.elapsed();
        up_ = up;
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box && box != answered_) {
            answered_ = box;
            boxes << box->text();
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
        }
    }
    QTimer timer_;
    bool up_ = false;
    QPointer<QMessageBox> answered_;
};

class HotSyncWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        registerPlugin();
        ann_ = addUser("Ann");
        const auto made = palmtest::runTool("palmdevice", {"create", "hh", "--user", "Ann", "--slots", "1"});
        ASSERT_EQ(made.status, 0) << made.output;
        docs_ = {makeFile("One.txt", "first"), makeFile("Two.txt", std::string(3000, 'b')),
                 makeFile("Three.txt", "third document")};
        desktop::DesktopData data;
        std::string problem;
        ASSERT_TRUE(data.selectUser(ann_, problem)) << problem;
        desktop::FileAdder adder(*data.plugins(), data.files(), data.settings(), nullptr);
        ASSERT_EQ(adder.addFiles(desktop::AddTarget::ram(), docs_).added.size(), docs_.size());
    }
    void TearDown() override {
        window_.reset();
        conduit_.reset();
        WindowTest::TearDown();
    }

    // The window with its handshake thread, shown.
    desk::TQVPapyrineMainForm &openWithHandshake() {
        window_.reset();
        conduit_ = std::make_unique<desk::CondCommThread>();
        data_ = std::make_unique<desktop::DesktopData>();
        window_ = std::make_unique<desk::TQVPapyrineMainForm>(*data_, std::vector<std::string>{});
        window_->attachConduitThread(*conduit_);
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *window_;
    }

    // `hotsync sync hh` started with extra environment variables.
    std::unique_ptr<QProcess> startHotSync(const std::map<QString, QString> &extra = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : extra) environment.insert(name, value);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QString::fromStdString(desktoptest::binDir() + "/hotsync"), {"sync", "hh"});
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }
    static bool ended(const QProcess &p) { return p.state() == QProcess::NotRunning; }
    static std::string output(QProcess &p) { return p.readAll().toStdString(); }

    std::string hotSyncLog() { return palmtest::runTool("hotsync", {"log", "Ann"}).output; }

    // The user's lists, cards table and the handheld's databases, byte for byte.
    std::map<std::string, std::vector<uint8_t>> snapshot() {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto &folder : {userFolder(ann_), home_ / "handhelds" / "hh" / "ram"})
            for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
                if (entry.is_regular_file() && entry.path().filename() != "HotSync.log" &&
                    entry.path().extension() != ".lock")
                    files[entry.path().string()] = palmtest::readFile(entry.path());
        return files;
    }

    // The stored entries, by desktop path.
    std::map<std::string, qv::SyncFileRecord> storedRecords() {
        desktop::DesktopData data;
        std::string problem;
        EXPECT_TRUE(data.selectUser(ann_, problem)) << problem;
        std::map<std::string, qv::SyncFileRecord> records;
        for (size_t i = 0; i < data.files().count(); ++i)
            records[data.files().at(i).record.desktopPath] = data.files().at(i).record;
        return records;
    }

    // Every row shows its stored entry's status and size.
    void expectListsAsStored() {
        desktop::DesktopData data;
        std::string problem;
        ASSERT_TRUE(data.selectUser(ann_, problem)) << problem;
        const desk::EntryListModel *m = window_->ramList()->entries();
        ASSERT_EQ(size_t(m->rowCount()), data.files().count());
        for (size_t i = 0; i < data.files().count(); ++i) {
            const desktop::TQVDBRecord &stored = data.files().at(i);
            const QString name = QString::fromStdString(stored.record.handheldName);
            int row = 0;
            while (row < m->rowCount() && m->row(row).name != name) ++row;
            ASSERT_LT(row, m->rowCount()) << name.toStdString();
            EXPECT_EQ(cell(row, desk::kColumnStatus), qv::fileStatusShortText(desktop::displayStatus(stored)));
            EXPECT_EQ(cell(row, desk::kColumnSize).toStdString(), desktop::entrySizeText(stored));
        }
    }

    // A category chosen for the entry of a desktop file (one the conduit
    // could not send, so its category can still be changed): the stored
    // entry changes in its category only, the conduit's fields as they were.
    void expectCategoryEditKeepsTheConduitsFields(const std::string &path) {
        const desk::EntryListModel *m = window_->ramList()->entries();
        int row = 0;
        while (row < m->rowCount() && m->row(row).entry->record.desktopPath != path) ++row;
        ASSERT_LT(row, m->rowCount()) << path;
        selectRow(row);
        const qv::SyncFileRecord before = storedRecords()[path];
        auto *category = window_->findChild<QComboBox *>("DetailsCategorySelector");
        ASSERT_TRUE(category);
        ASSERT_TRUE(category->isEnabled());
        ASSERT_GT(category->count(), 1);
        const int other = category->currentIndex() == 1 ? 0 : 1;
        category->setCurrentIndex(other);
        Q_EMIT category->activated(other);
        qv::SyncFileRecord expected = before;
        expected.palmCategory = category->itemData(other).toUInt();
        EXPECT_EQ(storedRecords()[path], expected);
    }

    uint32_t ann_ = 0;
    std::vector<std::string> docs_;
    std::unique_ptr<desk::CondCommThread> conduit_;
};

}  // namespace guitest
