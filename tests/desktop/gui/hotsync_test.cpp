// Real HotSyncs with the window open: `hotsync sync` runs as a second
// program while the test drives the window from its own event loop. The
// window stands aside when it is idle, refuses while it is busy, follows a
// run that was under way when it started, recovers from a run that
// crashed, and its edits afterwards keep what the conduit wrote.
#include "hotsync_fixture.h"

#include <QTabBar>

#include "hand_over.h"
#include "registry.h"
#include "window_texts.h"

#include <QAction>
#include <fstream>

namespace {

using namespace guitest;

// The line a refused `hotsync sync` writes; the tests check for it in the program's merged output,
// and for its absence in the output or in `hotsync log Ann` for runs that must go through.
constexpr char kRefusedLine[] = "Desktop application is active.";
// A call of the conduit after the handshake, before it writes its lists.
constexpr char kCallInsideTheRun[] = "30";

// Counts lines in the file; a file that does not exist yet gives 0, so it can be polled before the
// run has created its trace.
size_t lineCount(const std::filesystem::path &file) {
    std::ifstream in(file);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

// Finds an action by its visible text, mnemonic ampersand included; it gives nullptr when none
// matches, and the caller uses it unchecked.
QAction *actionNamed(QWidget &window, const QString &text) {
    for (QAction *a : window.findChildren<QAction *>())
        if (a->text() == text) return a;
    return nullptr;
}

// False as soon as one path has no stored entry or is not kSynchronized; an empty path list gives
// true.
bool allSynchronized(const std::map<std::string, qv::SyncFileRecord> &records,
                     const std::vector<std::string> &paths) {
    for (const std::string &p : paths)
        if (!records.count(p) || records.at(p).status != qv::kSynchronized) return false;
    return true;
}

TEST_F(HotSyncWindowTest, AnIdleWindowStandsAsideAndThenShowsWhatTheConduitWrote) {
    const auto inserted = palmtest::runTool("palmdevice", {"card-insert", "hh", "1", "--label", "Main"});
    ASSERT_EQ(inserted.status, 0) << inserted.output;
    auto &w = openWithHandshake();
    // Checked before any run, so the Main tab asserted below can only come from the conduit.
    ASSERT_EQ(w.cardTabs()->count(), 0);   // no slot or card known before a HotSync
    // Made before the run starts, so its 5 ms polling sees the HotSync window come up as well as
    // close.
    ModalWatcher watch;
    auto sync = startHotSync();
    // The process ending and the HotSync window closing are separate events, so both are waited
    // for before anything is read.
    ASSERT_TRUE(waitFor([&] { return ended(*sync) && watch.hotSyncClosedAt >= 0; }));
    const std::string out = output(*sync);
    EXPECT_EQ(sync->exitCode(), 0) << out;
    EXPECT_EQ(watch.hotSyncShown, 1);
    EXPECT_EQ(watch.hotSyncText, desk::kConduitRunningText);
    EXPECT_EQ(hotSyncLog().find(kRefusedLine), std::string::npos);
    EXPECT_EQ(w.conduitWindow(), nullptr);
    EXPECT_TRUE(allSynchronized(storedRecords(), docs_));
    expectListsAsStored();
    EXPECT_TRUE(w.findChild<QLabel *>("RamInfo")->text().contains("free memory left after last hotsync"))
        << w.findChild<QLabel *>("RamInfo")->text().toStdString();
    // The card the conduit found has its tab, selected.
    const QTabBar *tabs = w.cardTabs();
    ASSERT_GE(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()).toStdString(), "Main");

    // A document the conduit cannot send: it records why, and a category
    // chosen afterwards keeps that.
    const std::string gone = makeFile("Gone.txt", "soon gone");
    w.addFilesToRam({gone});
    std::filesystem::remove(gone);
    auto second = startHotSync();
    // The same watcher counts both runs, so 2 means the second run's window came up, and it must
    // be down again.
    ASSERT_TRUE(waitFor([&] { return ended(*second) && watch.hotSyncShown == 2 && !watch.hotSyncUp(); }));
    // Still kNeedSync would mean the conduit never wrote this entry; anything else is what it
    // recorded about the missing file.
    ASSERT_NE(storedRecords()[gone].status, qv::kNeedSync) << output(*second);
    expectListsAsStored();
    expectCategoryEditKeepsTheConduitsFields(gone);
}

TEST_F(HotSyncWindowTest, AHotSyncWhileTheWindowIsBusyIsRefusedAndTouchesNothing) {
    auto &w = openWithHandshake();
    QElapsedTimer clock;
    // Busy with a dialog, and with a name edit that cannot be committed.
    for (const char *busy : {"Preferences", "name edit"}) {
        SCOPED_TRACE(busy);
        const auto before = snapshot();
        ModalWatcher watch;
        std::unique_ptr<QProcess> sync;
        qint64 took = -1;
        Steps steps;
        if (std::string(busy) == "Preferences") {
            steps.then([] { return true; }, [&] { actionNamed(w, "&Preferences...")->trigger(); })
                .then([] { return QApplication::activeModalWidget() &&
                                  QApplication::activeModalWidget()->objectName() == "FormPreferences"; },
                      [&] {
                          // Started from inside the Preferences dialog's modal loop, which Steps
                          // can reach because it acts from a timer.
                          clock.start();
                          sync = startHotSync();
                      })
                .then([&] { return sync && ended(*sync); },
                      [&] {
                          took = clock.elapsed();
                          // Closing the dialog lets the outer wait's "no modal window" condition
                          // hold.
                          QApplication::activeModalWidget()->close();
                      });
        } else {
            // Typing "con" over the first row's name starts an edit the window will not commit;
            // the watcher answers the box it raises with OK.
            selectRow(0);
            auto *name = w.findChild<QLineEdit *>("NameEdit");
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, "con");
            steps.then([] { return true; },
                       [&] {
                           clock.start();
                           sync = startHotSync();
                       })
                .then([&] { return sync && ended(*sync); }, [&] { took = clock.elapsed(); });
        }
        // Both must hold: every step acted, and no dialog or message box still open.
        ASSERT_TRUE(waitFor([&] { return steps.done() && !QApplication::activeModalWidget(); }));
        const std::string out = output(*sync);
        EXPECT_NE(out.find(kRefusedLine), std::string::npos) << out;
        // The refused run must take at least a second and finish within eight.
        EXPECT_GE(took, 1000);
        EXPECT_LT(took, 8000);
        EXPECT_EQ(watch.hotSyncShown, 0);
        // Byte for byte, neither the user's files nor the handheld's databases changed.
        EXPECT_TRUE(snapshot() == before);
        if (std::string(busy) == "name edit") {
            EXPECT_EQ(watch.boxes, QStringList{"Invalid database name"});
            // The refused name edit left the stored name as it was.
            EXPECT_EQ(storedRecords()[docs_[0]].handheldName, "One.txt");
        }
    }
}

TEST_F(HotSyncWindowTest, ARunThatCrashesClosesTheHotSyncWindowByItsWatchdogAndTheNextRunGoesThrough) {
    // With its document gone, the third entry cannot be sent, which keeps its category editable
    // after each run.
    std::filesystem::remove(docs_[2]);
    openWithHandshake();
    ModalWatcher watch;
    // The run is killed at the call kCallInsideTheRun, after the handshake and before it writes
    // its lists.
    auto crashing = startHotSync({{"PAPYRINE_KILL_AT_CALL", kCallInsideTheRun}});
    qint64 crashedAt = -1;
    // Timed on the watcher's clock so it can be subtracted from hotSyncClosedAt.
    QObject::connect(crashing.get(), &QProcess::finished, [&] { crashedAt = watch.clock.elapsed(); });
    ASSERT_TRUE(waitFor([&] { return crashedAt >= 0 && watch.hotSyncClosedAt >= 0; }));
    EXPECT_EQ(crashing->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(watch.hotSyncShown, 1);
    // The window closes by its watchdog, not by the run, within the watchdog's time plus 1500 ms
    // of slack.
    EXPECT_LT(watch.hotSyncClosedAt - crashedAt, desk::kHotSyncWatchDogMs + 1500);
    expectListsAsStored();
    expectCategoryEditKeepsTheConduitsFields(docs_[2]);

    auto next = startHotSync();
    ASSERT_TRUE(waitFor([&] { return ended(*next) && watch.hotSyncShown == 2 && !watch.hotSyncUp(); }));
    const std::string out = output(*next);
    EXPECT_EQ(out.find(kRefusedLine), std::string::npos) << out;
    // Only the first two can synchronize, since the third's file was removed.
    EXPECT_TRUE(allSynchronized(storedRecords(), {docs_[0], docs_[1]})) << out;
    expectListsAsStored();
    expectCategoryEditKeepsTheConduitsFields(docs_[2]);
}

TEST_F(HotSyncWindowTest, AWindowStartedDuringARunShowsTheHotSyncWindowAndReloadsAfterIt) {
    const auto trace = home_ / "calls.txt";
    const auto release = home_ / "release";
    // The run writes its calls to the trace and holds at kCallInsideTheRun until the release file
    // exists.
    auto sync = startHotSync({{"PAPYRINE_CALL_TRACE", QString::fromStdString(trace.string())},
                              {"PAPYRINE_HOLD_AT_CALL", kCallInsideTheRun},
                              {"PAPYRINE_HOLD_UNTIL", QString::fromStdString(release.string())}});
    // The window opens only once the trace has reached 30 lines.
    ASSERT_TRUE(waitFor([&] { return lineCount(trace) >= 30; }));
    ModalWatcher watch;
    Steps steps;
    // The held run is released only after the newly opened window shows the HotSync window.
    steps.then([&] { return watch.hotSyncUp(); }, [&] { std::ofstream(release) << "go"; });
    openWithHandshake();
    ASSERT_TRUE(waitFor([&] { return steps.done() && ended(*sync) && watch.hotSyncClosedAt >= 0; }));
    const std::string out = output(*sync);
    EXPECT_EQ(sync->exitCode(), 0) << out;
    EXPECT_EQ(watch.hotSyncShown, 1);
    EXPECT_TRUE(allSynchronized(storedRecords(), docs_));
    expectListsAsStored();
}

TEST_F(HotSyncWindowTest, SigtermDuringARunEndsTheProgramAtOnceAndTheRunCompletes) {
    const auto trace = home_ / "calls.txt";
    const auto release = home_ / "release";
    QProcess desk;
    desk.start(QString::fromStdString(desktoptest::binDir() + "/PapyrineDesk"), {});
    ASSERT_TRUE(desk.waitForStarted());
    ASSERT_TRUE(waitFor([] { return platform::findWindow(qv::protocol::kDesktopWindowClass); }));
    auto sync = startHotSync({{"PAPYRINE_CALL_TRACE", QString::fromStdString(trace.string())},
                              {"PAPYRINE_HOLD_AT_CALL", kCallInsideTheRun},
                              {"PAPYRINE_HOLD_UNTIL", QString::fromStdString(release.string())}});
    ASSERT_TRUE(waitFor([&] { return lineCount(trace) >= 30; }));
    // Deleted, so a value found after the shutdown was written by it.
    platform::Registry::deleteValue(platform::Hive::CurrentUser, desktop::kProgramKey, "Last User");
    QElapsedTimer clock;
    clock.start();
    // Sends SIGTERM while the run is still held.
    desk.terminate();
    ASSERT_TRUE(waitFor([&] { return desk.state() == QProcess::NotRunning; }));
    // The program ends within ten seconds even though the run it was following is held.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(desk.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(desk.exitCode(), 0);
    // Ann, the only user, is what the shutdown stored.
    EXPECT_EQ(platform::Registry::readDword(platform::Hive::CurrentUser, desktop::kProgramKey, "Last User"), ann_);
    // Released only after the program has ended, so the run completes with no window at all.
    std::ofstream(release) << "go";
    ASSERT_TRUE(waitFor([&] { return ended(*sync); }));
    const std::string out = output(*sync);
    EXPECT_EQ(sync->exitCode(), 0) << out;
    EXPECT_EQ(out.find(kRefusedLine), std::string::npos) << out;
    EXPECT_TRUE(allSynchronized(storedRecords(), docs_));
}

}  // namespace
