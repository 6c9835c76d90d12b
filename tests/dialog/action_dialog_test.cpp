// The HotSync action dialog end to end: hotsync's configuration call, the
// conduit's CfgConduit, the plug-in and its dialog in this one process, in a
// sandbox machine folder with the built conduit and plug-in registered and a
// user made by a first HotSync; and the plug-in's export called directly.
#include "dialog_driver.h"

#include "action_dialog.h"
#include "conduit_manager.h"
#include "sync_run.h"
#include "user_manager.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

using namespace dialogtest;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kCreator = 0x51567079;  // 'QVpy'
// Folder holding the built tools and libraries, given by the build as QV_BIN_DIR; every tool,
// plug-in and conduit path below is built from it.
const QString kBin = QStringLiteral(QV_BIN_DIR);

struct Run {
    int status = -1;
    QString output;
};

// Runs a program to its end and returns its exit code, with stdout and stderr merged into one text
// so checks can search a single string for messages from either stream. A crash gives status -1.
// The wait is bounded at 120000 ms, two minutes.
Run runProgram(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// Runs one of the built command-line tools, such as palmdevice or hotsync, with the test's own
// environment.
Run tool(const QString &name, const QStringList &arguments) { return runProgram(kBin + "/" + name, arguments); }

// Reads a whole file as raw bytes, so line endings such as \r\n survive the before/after
// comparisons. A file that cannot be opened yields an empty string.
std::string readBytes(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Creates the parent folders first, then replaces the file with the text byte for byte. Binary
// mode keeps \r\n exactly as written.
void writeText(const fs::path &file, const std::string &text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A user's actions for our creator as the User Manager keeps them.
struct Actions {
    // Absent when the User Manager has no permanent action stored for this creator.
    std::optional<int32_t> permanent;
    // The temporary action, meaning the one for the next sync only; absent when none is stored.
    std::optional<int32_t> next;
    bool operator==(const Actions &) const = default;
};

// The id of the action radio button that is selected, 0 for none.
int checkedAction(QWidget *dialog) {
    // Only these four ids are action radio buttons; checkedText maps each of them to its label.
    for (int id : {404, 405, 406, 407})
        if (control<QRadioButton>(dialog, id)->isChecked()) return id;
    return 0;
}

}  // namespace

// The slots run in declaration order and share one sandbox. initTestCase creates it, registers the
// conduit and plug-in, and sets userId_, settingsFile_ and configure_ for the later tests. Several
// tests overwrite the stored actions or the settings file at their start rather than relying on
// what an earlier test left behind.
class ActionDialogTest : public QObject {
    Q_OBJECT

private:
    // Fresh folder for this run; it is exported as PAPYRINE_HOME in initTestCase, so every tool
    // started afterwards works inside it.
    QTemporaryDir home_;
    // Id of user Ann, looked up after the first sync has created her.
    uint32_t userId_ = 0;
    // The plug-in's per-user settings file inside Ann's user folder; tests write it and read it
    // back directly.
    fs::path settingsFile_;
    using ConfigureFn = int32_t (*)(QVDP_Window, HotSyncConfig *);
    // Handle from dlopen, kept so that cleanupTestCase can call dlclose.
    void *plugin_ = nullptr;
    // QVDP_SyncConfigureDetailed as resolved from the plug-in. The tests expect it to answer 0
    // after OK, and 1 after Cancel, Escape, closing the window or a null record.
    ConfigureFn configure_ = nullptr;

    // Reads both stored actions for our creator. A nonzero return from either getter counts as
    // nothing stored for that field.
    Actions actions() const {
        Actions a;
        int32_t value = 0;
        if (palm::users::getPermanentAction(userId_, kCreator, value) == 0) a.permanent = value;
        if (palm::users::getTemporaryAction(userId_, kCreator, value) == 0) a.next = value;
        return a;
    }

    // Deletes both actions before setting them, so an absent field really ends up absent instead
    // of keeping a value left by an earlier test.
    void setActions(const Actions &a) {
        palm::users::deletePermanentAction(userId_, kCreator);
        palm::users::removeTemporaryAction(userId_, kCreator);
        if (a.permanent) palm::users::setPermanentAction(userId_, kCreator, *a.permanent);
        if (a.next) palm::users::setTemporaryAction(userId_, kCreator, *a.next);
    }

    // Builds the record the export receives: version 1, its own size, our creator, Ann's id and
    // name, and no permanent action. Both temporaryAction and newAction are set to newAction. For
    // example, record(4) gives 4 in both, which the direct-call test expects to show radio 407 and
    // come back as 6.
    HotSyncConfig record(int32_t newAction) const {
        HotSyncConfig config{};
        config.version = 1;
        config.size = sizeof config;
        config.creatorId = kCreator;
        config.userId = userId_;
        std::strcpy(config.userName, "Ann");
        config.permanentAction = 0;
        config.temporaryAction = newAction;
        config.newAction = newAction;
        return config;
    }

    // Calls the plug-in's export with `act` driving the dialog it opens.
    int32_t configureDirectly(HotSyncConfig *config, std::function<void(QWidget *)> act) {
        // The handler is registered before the call because the export only returns once its modal
        // dialog has closed.
        onNextModal(std::move(act));
        return configure_(nullptr, config);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(home_.isValid());
        // Every tool started afterwards inherits this variable, so they all share the sandbox.
        qputenv("PAPYRINE_HOME", home_.path().toLocal8Bit());
        // Removed so that no value from the calling shell reaches the tools.
        qunsetenv("PAPYRINE_HANDHELD");
        Run r = tool("palmdevice", {"create", "hh", "--user", "Ann"});
        QVERIFY2(r.status == 0, qPrintable(r.output));
        // The plug-in is registered before the first sync, so that sync already knows it.
        r = tool("hotsync", {"register", kBin + "/libQVDocsPlugin.so"});
        QVERIFY2(r.status == 0, qPrintable(r.output));
        // The host finds a conduit named without a folder beside its own
        // program; this test program lives elsewhere.
        QCOMPARE(palm::conduits::setLibrary(kCreator, (kBin + "/libQVPalmConduit.so").toStdString()), 0);
        // This first sync of device hh creates user Ann, whose id the lookup below needs.
        r = tool("hotsync", {"sync", "hh"});
        QVERIFY2(r.status == 0, qPrintable(r.output));
        QCOMPARE(palm::users::idFromName("Ann", userId_), 0);
        fs::path folder;
        QCOMPARE(palm::users::userFolder(userId_, folder), 0);
        settingsFile_ = folder / "QVPapyrine" / "usersettings.ini";
        // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than in
        // the middle of a test. RTLD_LOCAL keeps the plug-in's symbols out of later global
        // lookups.
        plugin_ = dlopen((kBin + "/libQVDocsPlugin.so").toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(plugin_, dlerror());
        configure_ = reinterpret_cast<ConfigureFn>(dlsym(plugin_, "QVDP_SyncConfigureDetailed"));
        QVERIFY(configure_);
    }

    void cleanupTestCase() {
        // Skipped when loading failed, since the handle is then still null.
        if (plugin_) dlclose(plugin_);
    }

    // ---- the whole chain: hotsync -> CfgConduit -> plug-in -> dialog ----

    void chainStoresTheChosenAction_data() {
        QTest::addColumn<int>("permanent");  // -1: none stored
        QTest::addColumn<int>("next");       // -1: none stored
        QTest::addColumn<int>("shownRadio");
        QTest::addColumn<int>("chosenRadio");  // 2: Cancel
        QTest::addColumn<bool>("setAsDefault");
        QTest::addColumn<int>("permanentAfter");
        QTest::addColumn<int>("nextAfter");
        // User Manager actions: 0 synchronize, 1 desktop overwrites, 2 handheld overwrites, 3 nothing.
        QTest::newRow("nothing stored, desktop overwrites as default") << -1 << -1 << 404 << 405 << true << 1 << -1;
        // Without the default box, the choice goes to the next-only action: 407 is stored as 3 and
        // the permanent 2 stays.
        QTest::newRow("default kept, nothing for the next only") << 2 << -1 << 406 << 407 << false << 2 << 3;
        // A stored next-only action decides which radio shows: next 3 shows 407 although the
        // permanent action is 1. Choosing 404 as default stores permanent 0 and removes the
        // next-only action.
        QTest::newRow("a new default drops the next-only action") << 1 << 3 << 407 << 404 << true << 0 << -1;
        QTest::newRow("next-only replaced") << 3 << 2 << 406 << 405 << false << 3 << 1;
        QTest::newRow("handheld overwrites as default") << 0 << 1 << 405 << 406 << true << 2 << -1;
        // Cancel keeps both stored actions, even with the default box checked.
        QTest::newRow("cancel changes nothing") << 1 << 2 << 406 << 2 << true << 1 << 2;
    }

    void chainStoresTheChosenAction() {
        QFETCH(int, permanent);
        QFETCH(int, next);
        QFETCH(int, shownRadio);
        QFETCH(int, chosenRadio);
        QFETCH(bool, setAsDefault);
        QFETCH(int, permanentAfter);
        QFETCH(int, nextAfter);
        // Turns the -1 marker into an absent optional.
        const auto optional = [](int v) { return v < 0 ? std::nullopt : std::optional<int32_t>(v); };
        setActions({optional(permanent), optional(next)});
        QString defaultLabel;
        int shown = 0;
        // Reads what the dialog shows before changing anything. It then sets the default box,
        // picks the radio unless the row means Cancel, and presses button 1, or button 2 for
        // Cancel.
        onNextModal([&](QWidget *dialog) {
            shown = checkedAction(dialog);
            defaultLabel = control<QLabel>(dialog, 1004)->text();
            control<QCheckBox>(dialog, 411)->setChecked(setAsDefault);
            if (chosenRadio != 2) control<QRadioButton>(dialog, chosenRadio)->click();
            click(dialog, chosenRadio == 2 ? 2 : 1);
        });
        // Goes through hotsync's configuration call rather than the export, so the conduit's
        // CfgConduit lies on the path.
        QCOMPARE(hotsync::runConfigure("Ann", kCreator), 0);
        QCOMPARE(shown, shownRadio);
        // Label 1004 names the permanent action. A stored 0 and no stored action both read as
        // synchronize.
        const QString expectedDefault = permanent == 1   ? "Desktop overwrites handheld"
                                        : permanent == 2 ? "Handheld overwrites desktop"
                                        : permanent == 3 ? "Do nothing."
                                                         : "Synchronize the files.";
        QCOMPARE(defaultLabel, expectedDefault);
        QCOMPARE(actions(), (Actions{optional(permanentAfter), optional(nextAfter)}));
    }

    // "Do nothing" for the next HotSync only: the conduit is called with
    // sync type 6 once, then with 0 again.
    void doNothingOnceReachesTheNextHotSyncOnly() {
        // Permanent synchronize with no next-only action, so any change in sync type comes from
        // the click alone.
        setActions({0, std::nullopt});
        onNextModal([](QWidget *dialog) {
            click(dialog, 407);
            click(dialog, 1);
        });
        QCOMPARE(hotsync::runConfigure("Ann", kCreator), 0);
        Run first = tool("hotsync", {"sync", "hh"});
        QVERIFY2(first.output.contains("Conduit QVpy (Tarvoc Papyrine 7.0), sync type 6:"), qPrintable(first.output));
        Run second = tool("hotsync", {"sync", "hh"});
        QVERIFY2(second.output.contains("Conduit QVpy (Tarvoc Papyrine 7.0), sync type 0:"),
                 qPrintable(second.output));
    }

    // ---- the export called directly ----

    void directCallsShowAndStoreTheActions_data() {
        QTest::addColumn<int>("newAction");
        QTest::addColumn<int>("shownRadio");
        QTest::addColumn<int>("stored");
        // The record's newAction maps onto the radios differently from the User Manager numbers. 1
        // shows 404 and comes back as 0, while 4, 5 and a negative value all show 407 and come
        // back as 6.
        QTest::newRow("1 shows synchronize") << 1 << 404 << 0;
        QTest::newRow("4 shows do nothing") << 4 << 407 << 6;
        QTest::newRow("5 shows do nothing") << 5 << 407 << 6;
        QTest::newRow("negative shows do nothing") << -3 << 407 << 6;
        QTest::newRow("3 desktop overwrites") << 3 << 405 << 3;
        QTest::newRow("2 handheld overwrites") << 2 << 406 << 2;
    }

    void directCallsShowAndStoreTheActions() {
        QFETCH(int, newAction);
        QFETCH(int, shownRadio);
        QFETCH(int, stored);
        HotSyncConfig config = record(newAction);
        int shown = 0;
        QString title, nextLabel, userGroup;
        const int32_t answer = configureDirectly(&config, [&](QWidget *dialog) {
            shown = checkedAction(dialog);
            title = dialog->windowTitle();
            nextLabel = control<QLabel>(dialog, 1005)->text();
            // The user group box is found by its object name ctl1006 rather than through control.
            userGroup = dialog->findChild<QGroupBox *>("ctl1006")->title();
            click(dialog, 1);
        });
        QCOMPARE(answer, 0);
        QCOMPARE(shown, shownRadio);
        QCOMPARE(title, QStringLiteral("Tarvoc Papyrine 7.0"));
        QCOMPARE(userGroup, QStringLiteral("Ann's Current Settings:"));
        // Label 1005 repeats the text of the radio that was checked on opening.
        QCOMPARE(nextLabel, checkedText(shownRadio));
        QCOMPARE(config.newAction, stored);
        // Preference 2 goes with OK while the default box stays unchecked; the settings test
        // checks that box and expects 1 instead.
        QCOMPARE(config.preference, 2);
    }

    // A Qt host lends its application object and its window as parent.
    void aQtHostsWindowIsTheParent() {
        // The host's window is a plain widget owned by this test.
        QWidget hostWindow;
        HotSyncConfig config = record(0);
        QWidget *parent = nullptr;
        onNextModal([&](QWidget *dialog) {
            parent = dialog->parentWidget();
            click(dialog, 2);
        });
        // Cancel answers 1, and the dialog's parent must be the window passed as the first
        // argument.
        QCOMPARE(configure_(&hostWindow, &config), 1);
        QCOMPARE(parent, &hostWindow);
    }

    void aNullRecordAnswersCancelWithoutAWindow() {
        bool windowShown = false;
        const auto watching = onNextModal([&](QWidget *w) {
            windowShown = true;
            w->close();
        });
        // With a null record the export answers 1, and windowShown shows that no modal window
        // reached the handler.
        QCOMPARE(configure_(nullptr, nullptr), 1);
        *watching = false;
        QVERIFY(!windowShown);
    }

    // ---- the settings ----

    void okSavesFolderAndNumberAndKeepsTheBackupSettings() {
        // BackupType and BackupDays are not in the dialog; the last checks prove that OK rewrites
        // the file without dropping them.
        writeText(settingsFile_, "[Tarvoc Papyrine 7.0]\nSyncDir=/old\nMinFreeSpaceOnDevice=300\nBackupType=2\n"
                                 "BackupDays=30\n");
        HotSyncConfig config = record(0);
        QString shownFolder;
        const int32_t answer = configureDirectly(&config, [&](QWidget *dialog) {
            shownFolder = control<QLineEdit>(dialog, 1008)->text();
            setEdit(dialog, 1008, "/home/ann/Palm files");
            // A minimum of zero is accepted.
            setEdit(dialog, 1007, "0");
            // Checking box 411 is what turns the record's preference to 1.
            click(dialog, 411);
            click(dialog, 1);
        });
        QCOMPARE(answer, 0);
        QCOMPARE(shownFolder, QStringLiteral("/old"));
        QCOMPARE(config.preference, 1);
        const std::string text = readBytes(settingsFile_);
        QVERIFY2(text.find("SyncDir=/home/ann/Palm files\n") != std::string::npos, text.c_str());
        QVERIFY2(text.find("MinFreeSpaceOnDevice=0\n") != std::string::npos, text.c_str());
        QVERIFY2(text.find("BackupType=2\n") != std::string::npos, text.c_str());
        QVERIFY2(text.find("BackupDays=30\n") != std::string::npos, text.c_str());
    }

    void anEmptyNumberStoresZero() {
        writeText(settingsFile_, "[Tarvoc Papyrine 7.0]\nSyncDir=/old\nMinFreeSpaceOnDevice=300\n");
        HotSyncConfig config = record(0);
        QCOMPARE(configureDirectly(&config, [](QWidget *dialog) {
                     // An empty edit 1007 is saved as 0 rather than refused.
                     setEdit(dialog, 1007, "");
                     click(dialog, 1);
                 }),
                 0);
        QVERIFY(readBytes(settingsFile_).find("MinFreeSpaceOnDevice=0\n") != std::string::npos);
    }

    void cancelAfterEditingLeavesFileAndRecord() {
        // The \r\n line endings make the byte comparison strict: a rewrite with other line endings
        // would show up even if the values were unchanged.
        writeText(settingsFile_, "[Tarvoc Papyrine 7.0]\r\nSyncDir=/old\r\nMinFreeSpaceOnDevice=12\r\n");
        const std::string before = readBytes(settingsFile_);
        HotSyncConfig config = record(3);
        const HotSyncConfig original = config;
        QCOMPARE(configureDirectly(&config, [](QWidget *dialog) {
                     setEdit(dialog, 1008, "/elsewhere");
                     setEdit(dialog, 1007, "99");
                     click(dialog, 407);
                     click(dialog, 411);
                     click(dialog, 2);
                 }),
                 1);
        QCOMPARE(readBytes(settingsFile_), before);
        // memcmp compares the whole record byte for byte, so no field may change on Cancel.
        QVERIFY(std::memcmp(&config, &original, sizeof config) == 0);
    }

    void escapeAndClosingCancel() {
        HotSyncConfig config = record(0);
        const HotSyncConfig original = config;
        QCOMPARE(configureDirectly(&config, [](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }), 1);
        // The same record is reused, so the second call also sees it exactly as record(0) made it.
        QCOMPARE(configureDirectly(&config, [](QWidget *dialog) { dialog->close(); }), 1);
        QVERIFY(std::memcmp(&config, &original, sizeof config) == 0);
    }

    // A refused input shows an "Error" box and keeps the dialog open; Cancel
    // then leaves everything as it was.
    void refusedInputsKeepTheDialogOpen_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("settingsFileIsAFolder");
        QTest::addColumn<QString>("boxMentions");
        QTest::newRow("empty folder") << "" << "300" << false << "full path";
        QTest::newRow("relative folder") << "Documents/Palm" << "300" << false << "full path";
        // "/" plus 259 letters makes 260 characters, all ASCII, so also 260 bytes.
        QTest::newRow("260-byte folder") << "/" + QString(259, 'a') << "300" << false << "260 bytes";
        QTest::newRow("line break in the folder") << "/home/ann\n[x]" << "300" << false << "one line";
        // 2147483648 is one past 2147483647, the largest int32_t.
        QTest::newRow("number over 32 bits") << "/home/ann" << "2147483648" << false << "2147483647";
        // A folder where the file should be makes saving fail, and the box must name the file.
        QTest::newRow("settings file is a folder") << "/home/ann" << "300" << true << "usersettings.ini";
    }

    void refusedInputsKeepTheDialogOpen() {
        QFETCH(QString, folder);
        QFETCH(QString, number);
        QFETCH(bool, settingsFileIsAFolder);
        QFETCH(QString, boxMentions);
        // Removes whatever the previous row left, including a folder.
        fs::remove_all(settingsFile_);
        if (settingsFileIsAFolder)
            fs::create_directories(settingsFile_);
        else
            writeText(settingsFile_, "[Tarvoc Papyrine 7.0]\nSyncDir=/old\n");
        // A folder has no bytes to compare, so for that row the folder's survival is checked
        // separately.
        const std::string before = settingsFileIsAFolder ? std::string() : readBytes(settingsFile_);
        // Known actions {1, 2}, checked unchanged at the end.
        setActions({1, 2});
        HotSyncConfig config = record(2);
        const HotSyncConfig original = config;
        QString boxTitle, boxText;
        bool openAfterBox = false;
        const int32_t answer = configureDirectly(&config, [&](QWidget *dialog) {
            setEdit(dialog, 1008, folder);
            setEdit(dialog, 1007, number);
            click(dialog, 405);
            // The box handler is set inside the dialog's handler, since the box only opens once OK
            // is pressed.
            onNextModal(
                [&](QWidget *box) {
                    boxTitle = box->windowTitle();
                    boxText = static_cast<QMessageBox *>(box)->text();
                    static_cast<QMessageBox *>(box)->accept();
                },
                dialog);
            // OK raises the Error box. Afterwards the dialog must still be visible, and the Cancel
            // that follows ends it, so the export answers 1.
            click(dialog, 1);
            openAfterBox = dialog->isVisible();
            click(dialog, 2);
        });
        QCOMPARE(answer, 1);
        QCOMPARE(boxTitle, QStringLiteral("Error"));
        QVERIFY2(boxText.contains(boxMentions), qPrintable(boxText));
        QVERIFY(openAfterBox);
        QVERIFY(std::memcmp(&config, &original, sizeof config) == 0);
        if (settingsFileIsAFolder) {
            QVERIFY(fs::is_directory(settingsFile_));
            fs::remove_all(settingsFile_);
        } else {
            QCOMPARE(readBytes(settingsFile_), before);
        }
        QCOMPARE(actions(), (Actions{1, 2}));
    }

    // ---- the folder dialog, the pictures, help ----

    void theFolderDialogReplacesTheEditOnlyWhenChosen_data() {
        QTest::addColumn<bool>("choose");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void theFolderDialogReplacesTheEditOnlyWhenChosen() {
        QFETCH(bool, choose);
        // A fresh folder containing Chosen gives the chooser a real directory to select.
        QTemporaryDir place;
        const QString chosen = place.path() + "/Chosen";
        QVERIFY(QDir().mkpath(chosen));
        HotSyncConfig config = record(0);
        QString title, folderAfter;
        bool ownedByTheDialog = false, qtOwn = false;
        configureDirectly(&config, [&](QWidget *dialog) {
            setEdit(dialog, 1008, "/kept");
            onNextModal(
                [&](QWidget *window) {
                    auto *chooser = qobject_cast<QFileDialog *>(window);
                    // Other modal windows are ignored; only the file chooser is driven here.
                    if (!chooser) return;
                    title = chooser->windowTitle();
                    ownedByTheDialog = chooser->parentWidget() == dialog;
                    // The test expects the chooser to be Qt's own dialog rather than a platform
                    // one.
                    qtOwn = chooser->testOption(QFileDialog::DontUseNativeDialog);
                    if (choose) {
                        chooser->setDirectory(place.path());
                        chooser->selectFile(chosen);
                        static_cast<QDialog *>(chooser)->accept();  // QFileDialog's own accept
                    } else {
                        chooser->reject();
                    }
                },
                dialog);
            click(dialog, 1009);
            folderAfter = control<QLineEdit>(dialog, 1008)->text();
            click(dialog, 2);
        });
        QCOMPARE(title, QStringLiteral("Select sync folder"));
        QVERIFY(ownedByTheDialog);
        QVERIFY(qtOwn);
        // Only an accepted choice replaces the edit's text; rejecting the chooser keeps "/kept".
        QCOMPARE(folderAfter, choose ? chosen : QStringLiteral("/kept"));
    }

    void thePicturesTakeTheButtonColour() {
        HotSyncConfig config = record(0);
        QColor openedOn, pictureOnOpening, pictureAfterChange;
        const QColor changed(0x12, 0x34, 0x56);
        configureDirectly(&config, [&](QWidget *dialog) {
            // The top-left pixel of a label's picture shows the colour it was drawn on.
            const auto corner = [dialog](int id) {
                return control<QLabel>(dialog, id)->pixmap().toImage().pixelColor(0, 0);
            };
            openedOn = dialog->palette().color(QPalette::Button);
            pictureOnOpening = corner(1000);
            // Changing the palette after opening checks that the pictures are redrawn in the new
            // Button colour. It samples 1003, a different picture from the one sampled on opening.
            QPalette palette = dialog->palette();
            palette.setColor(QPalette::Button, changed);
            dialog->setPalette(palette);
            pictureAfterChange = corner(1003);
            click(dialog, 2);
        });
        // The style's button colour must differ from this fixed value, so the equality below
        // cannot be met by a picture drawn in that value.
        QVERIFY(openedOn != QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(pictureOnOpening, openedOn);
        QCOMPARE(pictureAfterChange, changed);
    }

    // Help and F1 hand our page, at the dialog's topic, to xdg-open.
    void helpOpensThePageWithXdgOpen() {
        QTemporaryDir stubs;
        const QString opened = stubs.path() + "/opened";
        QFile stub(stubs.path() + "/xdg-open");
        QVERIFY(stub.open(QIODevice::WriteOnly));
        // The stub appends its argument count and first argument as one line to the file named by
        // XDG_OPEN_RECORD, so two calls leave two lines.
        stub.write("#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> \"$XDG_OPEN_RECORD\"\n");
        stub.close();
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // Putting the stub folder first makes the stub found before any other xdg-open. PATH is
        // restored once the dialog has closed.
        qputenv("PATH", stubs.path().toLocal8Bit() + ":" + path);
        qputenv("XDG_OPEN_RECORD", opened.toLocal8Bit());
        HotSyncConfig config = record(0);
        configureDirectly(&config, [](QWidget *dialog) {
            click(dialog, 9);
            QTest::keyClick(dialog, Qt::Key_F1);
            click(dialog, 2);
        });
        qputenv("PATH", path);
        // Help button 9 and F1 should each produce one line: one argument, the file URL of
        // hotsync-help.html beside the built tools, followed by the topic fragment.
        const QString expected = "1:" + QUrl::fromLocalFile(kBin + "/hotsync-help.html").toString() + "#131471\n";
        // The comparison retries for up to 20 seconds, allowing the stub's lines to appear after
        // the dialog has already closed.
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(opened.toStdString()), (expected + expected).toStdString(), 20000);
    }

    void aMissingHelpPageIsReported() {
        HotSyncConfig config = record(0);
        QVDP_Settings settings{};
        std::strcpy(settings.syncDir, "/home/ann");
        // Built directly, without the export, with a help page path that does not exist.
        qvdialog::ActionDialog dialog(config, settings, [](const QVDP_Settings &) { return std::nullopt; },
                                      "/nowhere/hotsync-help.html");
        QString boxTitle, boxText;
        // The outer handler receives the opened dialog and registers the box handler on it before
        // pressing Help.
        onNextModal([&](QWidget *opened) {
            onNextModal(
                [&](QWidget *box) {
                    boxTitle = box->windowTitle();
                    boxText = static_cast<QMessageBox *>(box)->text();
                    static_cast<QMessageBox *>(box)->accept();
                },
                opened);
            click(opened, 9);
            click(opened, 2);
        });
        // Cancel after the error box leaves the dialog rejected.
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(boxTitle, QStringLiteral("Error"));
        QVERIFY2(boxText.contains("/nowhere/hotsync-help.html"), qPrintable(boxText));
    }

    // ---- hosts without the window toolkit ----

    // The HotSync Manager's way: no application object of its own; the
    // dialog library makes one for each call and removes it after.
    void aHostWithoutTheToolkitGetsAnApplicationForTheCall() {
        writeText(settingsFile_, "[Tarvoc Papyrine 7.0]\nSyncDir=/old\n");
        // The host program loads the plug-in itself and passes Ann's id and a folder. It is
        // expected to make two calls, printing one summary line each, and the folder it passes
        // must reach the settings file.
        const Run r = runProgram(QStringLiteral(DIALOG_HOST_PATH),
                                 {kBin + "/libQVDocsPlugin.so", QString::number(userId_), "/from/host"});
        QCOMPARE(r.status, 0);
        // Each of the two rounds must answer 0, with newAction 6 and preference 2.
        const QString round = "answer 0, newAction 6, preference 2, application removed\n";
        QVERIFY2(r.output.count(round) == 2, qPrintable(r.output));
        QVERIFY(readBytes(settingsFile_).find("SyncDir=/from/host\n") != std::string::npos);
    }

    // No DISPLAY, or one no X server answers on: a message, never a
    // toolkit abort, and nothing changed.
    void withoutADisplayNothingIsShownNorChanged_data() {
        QTest::addColumn<QString>("display");
        QTest::newRow("no DISPLAY") << QString();
        QTest::newRow("DISPLAY without a server") << ":4711";
    }

    void withoutADisplayNothingIsShownNorChanged() {
        QFETCH(QString, display);
        QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
        // Removing DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM leaves Qt no display to take from
        // the environment. The second row then sets DISPLAY to a display that no server answers
        // on.
        noDisplay.remove("DISPLAY");
        noDisplay.remove("WAYLAND_DISPLAY");
        noDisplay.remove("QT_QPA_PLATFORM");
        if (!display.isEmpty()) noDisplay.insert("DISPLAY", display);
        // A HotSync needs no display.
        const Run sync = runProgram(kBin + "/hotsync", {"sync", "hh"}, noDisplay);
        QVERIFY2(sync.status == 0 && sync.output.contains("Conduit QVpy"), qPrintable(sync.output));
        writeText(settingsFile_, "[Tarvoc Papyrine 7.0]\nSyncDir=/old\n");
        const std::string before = readBytes(settingsFile_);
        setActions({1, 2});
        // The configure run must end with status 1 and a message, instead of the toolkit aborting
        // the process.
        const Run configure = runProgram(kBin + "/hotsync", {"configure", "Ann", "QVpy"}, noDisplay);
        QCOMPARE(configure.status, 1);
        QVERIFY2(configure.output.contains("cannot show the HotSync action dialog: no display"),
                 qPrintable(configure.output));
        const Run host = runProgram(QStringLiteral(DIALOG_HOST_PATH),
                                    {kBin + "/libQVDocsPlugin.so", QString::number(userId_), "/from/host"},
                                    noDisplay);
        // The host itself succeeds; each of its two calls prints the refusal and answers 1 with
        // nothing set.
        QCOMPARE(host.status, 0);
        QVERIFY2(host.output.count("cannot show the HotSync action dialog: no display\n") == 2 &&
                     host.output.count("answer 1, newAction 0, preference 0, application removed\n") == 2,
                 qPrintable(host.output));
        // Neither the settings file nor the stored actions may change when no dialog could be
        // shown.
        QCOMPARE(readBytes(settingsFile_), before);
        QCOMPARE(actions(), (Actions{1, 2}));
    }

private:
    // Label text for each action radio. Any other id reads "Do nothing."; 407 is the only other id
    // the tests pass.
    static QString checkedText(int radio) {
        switch (radio) {
        case 404: return "Synchronize the files.";
        case 405: return "Desktop overwrites handheld";
        case 406: return "Handheld overwrites desktop";
        default: return "Do nothing.";
        }
    }
};

// QTEST_MAIN creates the QApplication the dialogs need before it runs the slots.
QTEST_MAIN(ActionDialogTest)
#include "action_dialog_test.moc"
