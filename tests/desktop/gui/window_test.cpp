// The desktop window on a sandbox machine folder: start, adding through the
// real dialogs, drops, the list and its details, the file commands, the
// users dialog and the stored window state.
#include "gui_fixture.h"

#include "balloon_hints.h"
#include "desktop_shell.h"
#include "desktop_text.h"
#include "entry_edits.h"
#include "hand_over.h"
#include "status_codes.h"
#include "times.h"
#include "users_dialog.h"
#include "window_layout.h"
#include "window_texts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QHelpEvent>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <QMimeData>
#include <QProgressDialog>
#include <QStackedWidget>
#include <QUrl>

namespace {

using namespace guitest;
using desktop::TQVDBRecord;

class DeskWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        registerPlugin();
        ann_ = addUser("Ann");
    }
    // Entries made through the data layer before the window opens.
    void addWithDataLayer(const std::vector<std::string> &paths) {
        desktop::DesktopData data;
        std::string problem;
        ASSERT_TRUE(data.selectUser(ann_, problem)) << problem;
        desktop::FileAdder adder(*data.plugins(), data.files(), data.settings(), nullptr);
        ASSERT_EQ(adder.addFiles(desktop::AddTarget::ram(), paths).added.size(), paths.size());
    }
    // Changes the stored entry of a desktop file.
    void storeEntry(const std::string &path, const std::function<void(qv::SyncFileRecord &)> &change) {
        desktop::DesktopData data;
        std::string problem;
        ASSERT_TRUE(data.selectUser(ann_, problem)) << problem;
        for (size_t i = 0; i < data.files().count(); ++i)
            if (data.files().at(i).record.desktopPath == path) {
                change(data.files().at(i).record);
                ASSERT_EQ(data.files().updateInPlace(data.files().at(i), true), 0);
                return;
            }
        FAIL() << "no entry for " << path;
    }
    std::vector<std::string> storedNames() {
        desktop::DesktopData data;
        std::string problem;
        EXPECT_TRUE(data.selectUser(ann_, problem));
        std::vector<std::string> names;
        for (size_t i = 0; i < data.files().count(); ++i)
            if (data.files().at(i).record.removed != 1) names.push_back(data.files().at(i).record.handheldName);
        return names;
    }
    uint32_t ann_ = 0;
};

TEST_F(WindowTest, WithoutAPlugInTheWorkingAreaIsDisabledAndTheDamageReportedOnce) {
    addUser("Ann");
    DialogHand hand;
    auto &w = open();
    ASSERT_TRUE(waitFor([&] { return hand.seen.size() == 1 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(hand.seen[0].title, "Error");
    EXPECT_EQ(hand.seen[0].text,
              "The installation of Tarvoc Papyrine is incomplete or damaged. \n\rPlease reinstall the application.");
    EXPECT_FALSE(w.findChild<QWidget *>("MainPanel")->isEnabled());
    EXPECT_FALSE(w.findChild<QWidget *>("PanelApplications")->isEnabled());
    EXPECT_FALSE(w.findChild<QWidget *>("PanelFileInfo")->isEnabled());
    // Every part shows its disabled state rather than nothing.
    auto *category = w.findChild<QComboBox *>("CategorySelector");
    EXPECT_FALSE(category->isEnabled());
    EXPECT_EQ(category->currentText(), "All");
    EXPECT_EQ(w.findChild<QWidget *>("MemoryCardsTitle")->findChild<QLabel *>()->text(), "No memory cards detected");
    auto *cardsText = w.findChild<QLabel *>("CardsEmptyText");
    EXPECT_TRUE(cardsText->isVisibleTo(&w));
    EXPECT_EQ(cardsText->text(), "No memory cards detected. Please synchronize.");
    auto *internet = w.findChild<QMenu *>("InternetStorageMenu");
    EXPECT_FALSE(internet->menuAction()->isEnabled());
    ASSERT_EQ(internet->actions().size(), 1);
    EXPECT_EQ(internet->actions()[0]->text(), "Tarvoc FTP");
    QTest::qWait(50);
    EXPECT_EQ(hand.seen.size(), 1u);
}

TEST_F(DeskWindowTest, ASynchronizedEntrysNameIsDrawnAsAReadOnlyField) {
    const std::string fresh = makeFile("Fresh.txt"), synced = makeFile("Synced.txt");
    addWithDataLayer({fresh, synced});
    storeEntry(synced, [](qv::SyncFileRecord &r) {
        r.status = qv::kSynchronized;
        r.syncedFileTime = platform::fileTimeNow();
    });
    auto &w = open();
    auto *edit = w.findChild<QLineEdit *>("NameEdit");
    const QPalette platform = QApplication::palette(edit);
    // The colour the field is drawn with, away from its text and frame.
    const auto drawn = [&] {
        const QImage picture = edit->grab().toImage();
        return picture.pixelColor(picture.width() - 6, picture.height() / 2);
    };
    for (const auto &[name, editable] : std::vector<std::pair<QString, bool>>{
             {"Synced.txt", false}, {"Fresh.txt", true}, {"Synced.txt", false}}) {
        SCOPED_TRACE(name.toStdString());
        selectRow(int(rowNames().indexOf(name)));
        EXPECT_EQ(edit->isReadOnly(), !editable);
        const QColor expected = platform.color(editable ? QPalette::Base : QPalette::Button);
        EXPECT_EQ(edit->palette().color(QPalette::Base), expected);
        EXPECT_EQ(drawn(), expected);
    }
}

TEST_F(DeskWindowTest, TheFirstUserShownIsTheLastUserThenThePalmLastUserThenTheFirst) {
    const uint32_t bob = addUser("Bob");
    addUser("Cy");
    auto shownUser = [&] { return open().findChild<QComboBox *>("UserSelector")->currentText(); };
    EXPECT_EQ(shownUser(), "Ann");
    platform::Registry::writeString(platform::Hive::CurrentUser, desktop::kPalmPreferencesKey, "LastUserName", "Cy");
    EXPECT_EQ(shownUser(), "Cy");
    platform::Registry::writeDword(platform::Hive::CurrentUser, desktop::kProgramKey, "Last User", bob);
    EXPECT_EQ(shownUser(), "Bob");
    // The user chosen becomes the last user, stored at exit.
    auto &w = open();
    w.findChild<QComboBox *>("UserSelector")->setCurrentIndex(0);
    EXPECT_EQ(data_->lastUser(), int64_t(ann_));
}

struct AddCase {
    const char *what;
    std::function<std::string(desktoptest::DesktopTest &)> file;
    std::vector<DialogHand::Answer> answers;
    std::vector<QString> asked;   // texts the name dialog was shown with
    QString error;                // the "Errors" row's reason, empty when added
    QString name;                 // the handheld name when added
};

TEST_F(DeskWindowTest, AddingReportsEachFileThatCannotBeAdded) {
    const std::string letter = makeFile("a/Letter.txt");
    addWithDataLayer({letter, makeFile("b/Report.txt")});
    std::string pdb(78, '\0');
    pdb.replace(0, 6, "Novel1");
    pdb.replace(60, 8, "TEXtREAd");
    const std::string novel = makeFile("My Novel.pdb", pdb);
    const std::vector<AddCase> cases = {
        {"folder", [&](auto &) { return (home_ / "docs" / "a").string(); }, {}, {}, "The item is not a file", ""},
        {"missing", [&](auto &) { return (home_ / "docs" / "gone.txt").string(); }, {}, {}, "The file does not exist", ""},
        {"unsupported", [&](auto &) { return makeFile("picture.xyz"); }, {}, {}, "Not supported file format", ""},
        {"twice", [&](auto &) { return letter; }, {}, {}, "Already added", ""},
        {"clash answered con then Cancel", [&](auto &) { return makeFile("c/Report.txt"); },
         {DialogHand::name("con"), DialogHand::name(std::nullopt)}, {"Report(1).txt", "con"}, "Canceled", ""},
        {"clash answered with a name another entry has", [&](auto &) { return makeFile("d/Report.txt"); },
         {DialogHand::name("LETTER.TXT"), DialogHand::name("Mine.txt")}, {"Report(1).txt", "LETTER.TXT"}, "",
         "Mine.txt"},
        {"40 characters", [&](auto &) { return makeFile(std::string(40, 'L') + ".txt"); },
         {DialogHand::name(std::nullopt)}, {QString(27, 'L') + ".txt"}, "Canceled", ""},
        {"transfer only", [&](auto &) { return novel; }, {}, {}, "", "Novel1.pdb"},
    };
    auto &w = open();
    for (const AddCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.file(*this);
        DialogHand hand;
        for (const auto &a : c.answers) hand.expect(a);
        if (!c.error.isEmpty()) hand.expect(DialogHand::close());
        w.addFilesToRam({path});
        ASSERT_TRUE(waitFor([&] { return hand.scriptDone() && !QApplication::activeModalWidget(); }));
        std::vector<QString> asked;
        for (const SeenDialog &s : hand.seen)
            if (s.title == "Incorrect File Name") asked.push_back(s.text);
        EXPECT_EQ(asked, c.asked);
        if (c.error.isEmpty()) {
            EXPECT_EQ(hand.seen.size(), c.asked.size());
            ASSERT_EQ(w.selectedEntries().size(), 1u);
            EXPECT_EQ(w.selectedEntries()[0]->record.handheldName, c.name.toStdString());
        } else {
            ASSERT_FALSE(hand.seen.empty());
            EXPECT_EQ(hand.seen.back().title, "Errors");
            EXPECT_EQ(hand.seen.back().rows,
                      QStringList{QString::fromStdString(desktop::fileNameOf(path)) + "|" + c.error});
        }
    }
    // The transfer-only format is never synchronized, whatever the default.
    EXPECT_EQ(w.selectedEntries()[0]->record.syncMode, 0u);
    EXPECT_EQ(rowNames(), (QStringList{"Letter.txt", "Report.txt", "Mine.txt", "Novel1.pdb"}));
}

TEST_F(DeskWindowTest, AddingWhileTheConduitHoldsTheListIsADatabaseError) {
    auto &w = open();
    const std::string list = data_->files().paths().at(0);
    const std::string file = makeFile("Letter.txt");
    w.addFilesToRam({file});   // makes the list file
    desktoptest::FileHolder holder(list);
    ASSERT_TRUE(holder.holding());
    DialogHand hand;
    w.addFilesToRam({makeFile("Other.txt")});
    ASSERT_TRUE(waitFor([&] { return !hand.seen.empty() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(hand.seen[0].rows, QStringList{"Other.txt|Database error"});
}

TEST_F(DeskWindowTest, CancellingALongAddListsTheRestAsCanceled) {
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) files.push_back(makeFile("many/f" + std::to_string(i) + ".txt"));
    auto &w = open();
    DialogHand hand;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *progress = w.findChild<QProgressDialog *>("AddProgress");
        if (progress && progress->value() >= 3) progress->cancel();
    });
    watch.start();
    w.addFilesToRam(files);
    ASSERT_TRUE(waitFor([&] { return !hand.seen.empty() && !QApplication::activeModalWidget(); }));
    const int added = w.ramList()->entries()->rowCount();
    EXPECT_GE(added, 3);
    EXPECT_LT(added, 300);
    ASSERT_EQ(hand.seen[0].title, "Errors");
    EXPECT_EQ(hand.seen[0].rows.size(), 300 - added);
    EXPECT_TRUE(hand.seen[0].rows.first().endsWith("|Canceled"));
    EXPECT_EQ(storedNames().size(), size_t(added));
}

// Drops a list of URLs on a widget of the window; true when it was taken.
bool drop(QWidget *target, const QList<QUrl> &urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

TEST_F(DeskWindowTest, DroppedLocalFilesAreAddedOnlyOnTheList) {
    auto &w = open();
    QWidget *list = w.ramList()->viewport();
    const QUrl file = QUrl::fromLocalFile(QString::fromStdString(makeFile("Dropped.txt")));
    EXPECT_FALSE(drop(w.findChild<QWidget *>("PanelApplications"), {file}));
    EXPECT_FALSE(drop(w.findChild<QWidget *>("PanelFileInfo"), {file}));
    EXPECT_FALSE(drop(list, {QUrl("https://example.org/x.txt")}));
    DialogHand hand;
    ASSERT_TRUE(drop(list, {file, QUrl::fromLocalFile(QString::fromStdString((home_ / "docs").string())),
                            QUrl::fromLocalFile(QString::fromStdString(makeFile("x.xyz")))}));
    ASSERT_TRUE(waitFor([&] { return !hand.seen.empty() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(rowNames(), QStringList{"Dropped.txt"});
    EXPECT_EQ(hand.seen[0].rows, (QStringList{"docs|The item is not a file", "x.xyz|Not supported file format"}));
}

TEST_F(WindowTest, WithoutAUserNothingCanBeDropped) {
    registerPlugin();
    DialogHand hand;
    auto &w = open();
    EXPECT_FALSE(drop(w.ramList()->viewport(), {QUrl::fromLocalFile(QString::fromStdString(makeFile("a.txt")))}));
}

TEST_F(DeskWindowTest, RowsShowTheStatusAsTheDesktopFileStandsNow) {
    const std::string touched = makeFile("Touched.txt"), gone = makeFile("Gone.txt"),
                      broken = makeFile("Broken.txt"), fresh = makeFile("Fresh.txt", std::string(3000, 'x'));
    addWithDataLayer({touched, gone, broken, fresh});
    const uint64_t past = platform::fileTimeNow() - 36000000000ull;
    for (const std::string &p : {touched, gone}) storeEntry(p, [&](qv::SyncFileRecord &r) {
        r.status = qv::kSynchronized;
        r.syncedFileTime = past;
        r.handheldSize = 2048;
    });
    storeEntry(broken, [](qv::SyncFileRecord &r) { r.status = qv::kConversionErrorStatus; });
    std::filesystem::remove(gone);
    std::filesystem::remove(broken);
    auto &w = open();
    ASSERT_EQ(rowNames(), (QStringList{"Touched.txt", "Gone.txt", "Broken.txt", "Fresh.txt"}));
    EXPECT_EQ(cell(0, desk::kColumnStatus), "Need sync");   // written after its transfer
    EXPECT_EQ(cell(1, desk::kColumnStatus), "Missing desktop file");
    EXPECT_EQ(cell(2, desk::kColumnStatus), "Conversion error");
    EXPECT_EQ(cell(3, desk::kColumnStatus), "Need sync");
    EXPECT_EQ(cell(0, desk::kColumnSize), "2 KB");
    EXPECT_EQ(cell(3, desk::kColumnSize), "Unknown");      // never on the handheld
    EXPECT_EQ(w.findChild<QLabel *>("RamInfo")->text(), "4 file(s)");
    selectRow(1);
    EXPECT_EQ(w.findChild<QLabel *>("FileSizeLabel")->text(), "Unknown");
    selectRow(3);
    EXPECT_EQ(w.findChild<QLabel *>("FileSizeLabel")->text(), "3 KB (3000 bytes)");
}

TEST_F(DeskWindowTest, HeaderClicksSortUpThenDownAndAnotherColumnStartsUp) {
    addWithDataLayer({makeFile("b.txt"), makeFile("C.rtf"), makeFile("a.txt")});
    auto &w = open();
    QHeaderView *header = w.ramList()->header();
    EXPECT_EQ(rowNames(), (QStringList{"b.txt", "C.rtf", "a.txt"}));   // as added
    auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    click(desk::kColumnName);
    EXPECT_EQ(rowNames(), (QStringList{"a.txt", "b.txt", "C.rtf"}));
    click(desk::kColumnName);
    EXPECT_EQ(rowNames(), (QStringList{"C.rtf", "b.txt", "a.txt"}));
    click(desk::kColumnName);
    EXPECT_EQ(rowNames(), (QStringList{"a.txt", "b.txt", "C.rtf"}));
    click(desk::kColumnType);
    EXPECT_EQ(w.ramList()->entries()->sortDirection(), desk::kSortAscending);
    EXPECT_EQ(rowNames().first(), "C.rtf");   // Rich Text before Text File
}

TEST_F(DeskWindowTest, TheUnfiledCategoryAlsoListsCategoriesNotInUse) {
    const std::string a = makeFile("a.txt"), b = makeFile("b.txt");
    addWithDataLayer({a, b});
    storeEntry(b, [](qv::SyncFileRecord &r) { r.palmCategory = 14; });
    auto &w = open();
    auto *category = w.findChild<QComboBox *>("CategorySelector");
    category->setCurrentIndex(category->findData(0));
    Q_EMIT category->activated(category->currentIndex());
    EXPECT_EQ(rowNames(), (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(cell(1, desk::kColumnCategory), "Unfiled");
}

struct NameEditCase {
    QString typed;
    Qt::Key finish;
    QString error;    // empty: stored
    QString shown;    // the name afterwards
};

TEST_F(DeskWindowTest, TheNameEditStoresValidNamesAndRefusesTheRest) {
    addWithDataLayer({makeFile("Letter.txt"), makeFile("Taken.txt")});
    auto &w = open();
    auto *edit = w.findChild<QLineEdit *>("NameEdit");
    const std::vector<NameEditCase> cases = {
        {"prn5", Qt::Key_Return, "Invalid database name", "prn5"},
        {"Taken.txt", Qt::Key_Return, "A file with name Taken.txt already exists.", "Letter.txt"},
        {"Other name", Qt::Key_Escape, "", "Letter.txt"},
        {"Renamed.txt", Qt::Key_Return, "", "Renamed.txt"},
    };
    for (const NameEditCase &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        selectRow(0);
        edit->setFocus();
        ASSERT_TRUE(waitFor([&] { return edit->hasFocus(); }));
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        DialogHand hand;
        if (!c.error.isEmpty()) hand.expect(DialogHand::ok());
        QTest::keyClick(edit, c.finish);
        ASSERT_TRUE(waitFor([&] { return hand.scriptDone() && !QApplication::activeModalWidget(); }));
        if (c.error.isEmpty()) {
            EXPECT_TRUE(hand.seen.empty());
        } else {
            ASSERT_EQ(hand.seen.size(), 1u);
            EXPECT_EQ(hand.seen[0].text, c.error);
        }
        EXPECT_EQ(edit->text(), c.shown);
        if (edit->text() == "prn5") {   // refused: the stored name is put back by hand
            edit->selectAll();
            QTest::keyClicks(edit, "Letter.txt");
            QTest::keyClick(edit, Qt::Key_Return);
        }
    }
    EXPECT_EQ(cell(0, desk::kColumnName), "Renamed.txt");
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Renamed.txt", "Taken.txt"}));
    // A click elsewhere commits as well.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "Clicked.txt");
    QTest::mouseClick(w.ramList()->viewport(), Qt::LeftButton, {}, QPoint(5, 200));
    EXPECT_EQ(storedNames().front(), "Clicked.txt");
}

TEST_F(DeskWindowTest, RemovingDeletesNewEntriesAndMarksSynchronizedOnes) {
    const std::string fresh = makeFile("Fresh.txt"), synced = makeFile("Synced.txt");
    addWithDataLayer({fresh, synced, makeFile("Kept.txt")});
    storeEntry(synced, [](qv::SyncFileRecord &r) {
        r.status = qv::kSynchronized;
        r.syncedFileTime = platform::fileTimeNow();
    });
    auto &w = open();
    w.ramList()->selectionModel()->select(
        QItemSelection(w.ramList()->entries()->index(0, 0), w.ramList()->entries()->index(1, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    DialogHand hand;
    hand.expect(DialogHand::press(QMessageBox::No));
    hand.expect(DialogHand::press(QMessageBox::Yes));
    QTest::keyClick(w.ramList(), Qt::Key_Delete);   // answered No: nothing happens
    ASSERT_TRUE(waitFor([&] { return hand.seen.size() == 1 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(rowNames().size(), 3);
    QTest::keyClick(w.ramList(), Qt::Key_Delete);
    ASSERT_TRUE(waitFor([&] { return hand.scriptDone() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(hand.seen[1].text, "Are you sure you want to remove the selected file(s) from the list?");
    EXPECT_EQ(rowNames(), QStringList{"Kept.txt"});
    desktop::DesktopData data;
    std::string problem;
    ASSERT_TRUE(data.selectUser(ann_, problem));
    ASSERT_EQ(data.files().count(), 2u);   // the synchronized one waits for the next HotSync, marked
    EXPECT_EQ(data.files().at(0).record.removed, 1);
}

TEST_F(DeskWindowTest, RemovingWhileTheListIsHeldKeepsTheRowsAndSaysSo) {
    const std::string synced = makeFile("Synced.txt");
    addWithDataLayer({synced, makeFile("Fresh.txt")});
    storeEntry(synced, [](qv::SyncFileRecord &r) { r.syncedFileTime = platform::fileTimeNow(); });
    auto &w = open();
    desktoptest::FileHolder holder(data_->files().paths().at(0));
    ASSERT_TRUE(holder.holding());
    w.ramList()->selectAll();
    DialogHand hand;
    hand.expect(DialogHand::press(QMessageBox::Yes));
    hand.expect(DialogHand::ok());
    QTest::keyClick(w.ramList(), Qt::Key_Delete);
    ASSERT_TRUE(waitFor([&] { return hand.scriptDone() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(rowNames().size(), 2);
    EXPECT_EQ(hand.seen[1].title, "Error");
    EXPECT_TRUE(hand.seen[1].text.contains("Synced.txt"));
    for (size_t i = 0; i < data_->files().count(); ++i) EXPECT_EQ(data_->files().at(i).record.removed, 0);
}

TEST_F(DeskWindowTest, OpenAndOpenFolderHandTheDesktopFileToXdgOpen) {
    const std::string letter = makeFile("sub dir/Letter; rm -rf x.txt");
    addWithDataLayer({letter});
    auto &w = open();
    selectRow(0);
    QTest::keyClick(w.ramList(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return opened().size() == 1; }));
    w.findChild<QAction *>(QString(), Qt::FindDirectChildrenOnly);   // keeps the window alive for the menu
    for (QAction *a : w.findChildren<QAction *>())
        if (a->text() == "Open Co&ntaining Folder") {
            a->trigger();  // its handler may rebuild the menus
            break;
        }
    ASSERT_TRUE(waitFor([&] { return opened().size() == 2; }));
    EXPECT_EQ(opened(), (QStringList{QString::fromStdString(letter),
                                     QString::fromStdString((home_ / "docs" / "sub dir").string())}));
    // A missing file is reported and not handed on.
    std::filesystem::remove(letter);
    DialogHand hand;
    QTest::keyClick(w.ramList(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !hand.seen.empty() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(hand.seen[0].text, "Cannot open document.");
}

TEST_F(DeskWindowTest, HelpOpensTheGuideTheWebSiteAndTheSupportMailThroughXdgOpen) {
    auto &w = open();
    auto trigger = [&](const QString &text) {
        for (QAction *a : w.findChildren<QAction *>())
            if (a->text() == text) {
                a->trigger();  // its handler may rebuild the menus
                break;
            }
    };
    trigger("Tarvoc &Web Site");
    trigger("Technical &Support");
    ASSERT_TRUE(waitFor([&] { return opened().size() == 2; }));
    EXPECT_EQ(opened(), (QStringList{desk::kDefaultWebSite, QString("mailto:") + desk::kDefaultSupport}));
    // The tests' program folder holds no guide.
    DialogHand hand;
    QTest::keyClick(&w, Qt::Key_F1);
    ASSERT_TRUE(waitFor([&] { return !hand.seen.empty() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(hand.seen[0].text, desk::kGuideMissing);
}

// Answers a file dialog with files of one folder.
DialogHand::Answer chooseFiles(const std::string &folder, const QString &names) {
    return [folder, names](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog) return;
        dialog->setDirectory(QString::fromStdString(folder));
        // Typed as a user types them, several names each in quotes.
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText(names);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

TEST_F(DeskWindowTest, SelectFilesToAddAddsEveryChosenFile) {
    makeFile("pick/One.txt");
    makeFile("pick/Two.rtf");
    auto &w = open();
    DialogHand hand;
    hand.expect(chooseFiles((home_ / "docs" / "pick").string(), "\"One.txt\" \"Two.rtf\""));
    QTest::keyClick(&w, Qt::Key_Insert);
    ASSERT_TRUE(waitFor([&] { return hand.scriptDone() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(hand.seen[0].title, "Select Files to Add");
    ASSERT_TRUE(waitFor([&] { return rowNames().size() == 2; }));
    EXPECT_EQ(w.selectedEntries().size(), 2u);
}

TEST_F(DeskWindowTest, FindMissingDesktopFileTakesOnlyAFileOfTheSameFormat) {
    const std::string gone = makeFile("old/Letter.txt");
    addWithDataLayer({gone});
    std::filesystem::remove(gone);
    makeFile("new/Letter.txt");
    makeFile("new/Letter.rtf");
    auto &w = open();
    selectRow(0);
    QAction *find = nullptr;
    for (QAction *a : w.findChildren<QAction *>())
        if (a->text() == "Find Missing Desktop File" && a->parent() == &w) find = a;
    ASSERT_TRUE(find);
    DialogHand hand;
    hand.expect(chooseFiles((home_ / "docs" / "new").string(), "Letter.rtf"));
    hand.expect(DialogHand::ok());
    hand.expect(chooseFiles((home_ / "docs" / "new").string(), "Letter.txt"));
    find->trigger();
    ASSERT_TRUE(waitFor([&] { return hand.seen.size() == 2 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(hand.seen[1].text, "The format of the selected file is different than the original. Please select a "
                                 "file with the same format.");
    find->trigger();
    ASSERT_TRUE(waitFor([&] { return hand.scriptDone() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(cell(0, desk::kColumnStatus), "Need sync");
    EXPECT_EQ(w.selectedEntries().at(0)->record.desktopPath, (home_ / "docs/new/Letter.txt").string());
    EXPECT_EQ(find->text(), "Change File Source");
}

TEST(DesktopShell, FtpAddressesCarryTheirCredentialsPercentEncoded) {
    EXPECT_EQ(desk::ftpAddress("ftp.example.org", 21, "", "secret"), "ftp://ftp.example.org:21");
    EXPECT_EQ(desk::ftpAddress("ftp.example.org", 2121, "ann@home", "p@ss w/rd\"x"),
              "ftp://ann%40home:p%40ss%20w%2Frd%22x@ftp.example.org:2121");
}

TEST_F(DeskWindowTest, ChangingTheCategoryStoresItForEverySelectedEntry) {
    addWithDataLayer({makeFile("a.txt"), makeFile("b.txt")});
    auto &w = open();
    w.ramList()->selectAll();
    auto *category = w.findChild<QComboBox *>("DetailsCategorySelector");
    const int business = category->findText("Business");
    ASSERT_GE(business, 0);
    category->setCurrentIndex(business);
    Q_EMIT category->activated(business);
    EXPECT_EQ(cell(0, desk::kColumnCategory), "Business");
    EXPECT_EQ(cell(1, desk::kColumnCategory), "Business");
    closeWindow();
    auto &again = open();
    again.ramList()->selectAll();
    EXPECT_EQ(again.findChild<QComboBox *>("DetailsCategorySelector")->currentText(), "Business");
}

TEST_F(DeskWindowTest, EditPalmUsersNamesNewUsersAndRefusesClashes) {
    addUser("New Palm User");
    addUser("new palm user (1)");
    auto &w = open();
    desk::TFormUsers dialog(&w, data_->palmUsers());
    dialog.show();
    dialog.addClicked();
    QTreeWidget *list = dialog.list();
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->topLevelItem(3)->text(0), "New Palm User (2)");
    // Renaming to a taken name or to nothing is refused; the old name stays.
    DialogHand hand;
    hand.expect(DialogHand::ok());
    hand.expect(DialogHand::ok());
    QTreeWidgetItem *item = list->topLevelItem(3);
    list->setCurrentItem(item);
    item->setText(0, "Ann");
    ASSERT_TRUE(waitFor([&] { return hand.seen.size() == 1 && !QApplication::activeModalWidget(); }));
    item->setText(0, "");
    ASSERT_TRUE(waitFor([&] { return hand.scriptDone() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(hand.seen[0].text, "User with such name already exists.");
    EXPECT_EQ(hand.seen[1].text, "Please enter a user name.");
    EXPECT_EQ(item->text(0), "New Palm User (2)");
    EXPECT_EQ(desk::newPalmUserName({"new palm user", "New Palm User (1)", "New Palm User (2)"}),
              "New Palm User (3)");
}

TEST_F(DeskWindowTest, DeletingTheShownUserFallsBackToThePalmLastUser) {
    addUser("Bob");
    platform::Registry::writeString(platform::Hive::CurrentUser, desktop::kPalmPreferencesKey, "LastUserName", "Bob");
    platform::Registry::writeDword(platform::Hive::CurrentUser, desktop::kProgramKey, "Last User", ann_);
    auto &w = open();
    auto *users = w.findChild<QComboBox *>("UserSelector");
    ASSERT_EQ(users->currentText(), "Ann");
    DialogHand hand;
    hand.expect([](QWidget *d) {
        auto *dialog = static_cast<desk::TFormUsers *>(d);
        dialog->list()->setCurrentItem(dialog->list()->topLevelItem(0));
        dialog->deleteClicked();   // confirmed meanwhile
        dialog->done(0);
    });
    hand.expect(DialogHand::press(QMessageBox::Yes));
    for (QAction *a : w.findChildren<QAction *>())
        if (a->text() == "Edit Palm &Users") {
            a->trigger();  // its handler may rebuild the menus
            break;
        }
    ASSERT_TRUE(waitFor([&] { return hand.scriptDone() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(users->count(), 1);
    EXPECT_EQ(users->currentText(), "Bob");
}

TEST_F(DeskWindowTest, RefreshListsUsersAndEntriesAddedOutsideTheWindow) {
    auto &w = open();
    auto *users = w.findChild<QComboBox *>("UserSelector");
    ASSERT_EQ(users->count(), 1);
    addUser("Bob");
    addWithDataLayer({makeFile("Outside.txt")});
    EXPECT_EQ(w.ramList()->entries()->rowCount(), 0);
    QAction *refresh = nullptr;
    for (QAction *a : w.findChildren<QAction *>())
        if (a->text().remove('&') == "Refresh") refresh = a;
    ASSERT_NE(refresh, nullptr);
    refresh->trigger();
    EXPECT_EQ(users->count(), 2);
    EXPECT_EQ(users->currentText(), "Ann");
    EXPECT_EQ(rowNames(), QStringList{"Outside.txt"});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DeskWindowTest, TheApplicationsPanelFiltersByDesktopCategoryWithThePlugInsPictures) {
    addWithDataLayer({makeFile("Letter.txt")});
    auto &w = open();
    auto *applications = w.findChild<desk::TQvImageListBox *>("ApplicationsList");
    ASSERT_NE(applications, nullptr);
    QStringList texts;
    for (int row = 0; row < applications->count(); ++row) texts << applications->text(row);
    EXPECT_EQ(texts, (QStringList{"All", "Docs", "Spreadsheets", "Slides"}));
    // The plug-in's pictures lie beside it; they are lower than the item.
    EXPECT_TRUE(applications->picture(0).isNull());
    for (int row = 1; row < applications->count(); ++row) EXPECT_EQ(applications->picture(row).height(), 32);
    EXPECT_EQ(applications->sizeHintForRow(1), 44);
    applications->setCurrentRow(2);
    EXPECT_EQ(rowNames(), QStringList{});
    applications->setCurrentRow(1);
    EXPECT_EQ(rowNames(), QStringList{"Letter.txt"});
    applications->setCurrentRow(0);
    EXPECT_EQ(rowNames(), QStringList{"Letter.txt"});
}

TEST_F(DeskWindowTest, TheWindowStateComesBackAndADamagedOneGivesTheDesignLayout) {
    addWithDataLayer({makeFile("b.txt"), makeFile("a.txt")});
    auto &w = open();
    w.resize(800, 600);
    w.ramList()->entries()->headerClicked(desk::kColumnName);
    for (QAction *a : w.findChildren<QAction *>())
        if (a->text() == "Applications") {
            a->trigger();  // its handler may rebuild the menus
            break;
        }
    closeWindow();
    auto &again = open();
    EXPECT_EQ(again.size(), QSize(800, 600));
    EXPECT_FALSE(again.findChild<QWidget *>("PanelApplications")->isVisible());
    EXPECT_EQ(rowNames(), (QStringList{"a.txt", "b.txt"}));
    closeWindow();
    platform::Registry::writeString(platform::Hive::CurrentUser,
                                    std::string(desktop::kProgramKey) + "\\TQVPapyrineMainForm\\", "Width", "wide");
    auto &design = open();
    EXPECT_EQ(design.size(), QSize(desk::kDesignWidth, desk::kDesignHeight));
    EXPECT_TRUE(design.findChild<QWidget *>("PanelApplications")->isVisible());
}

TEST(WindowLayout, SidePanelsGiveWayToTheMainPanelDownToTheirMinimum) {
    struct Case {
        int available;
        bool apps;
        int appsWidth;
        bool details;
        int detailsWidth;
        desk::ColumnWidths expected;
    };
    const Case cases[] = {
        {900, true, 160, true, 181, {160, 559, 181}},
        {640, true, 160, true, 181, {150, 320, 170}},   // apps give half, details the rest
        {500, true, 200, false, 181, {180, 320, 0}},    // apps alone give all
        {400, true, 160, true, 181, {120, 160, 120}},   // both at their minimum
        {400, false, 160, false, 181, {0, 400, 0}},
        {300, true, 50, false, 0, {120, 180, 0}},
    };
    for (const Case &c : cases) {
        const auto w = desk::columnWidths(c.available, c.apps, c.appsWidth, c.details, c.detailsWidth);
        EXPECT_EQ(w.applications, c.expected.applications) << c.available;
        EXPECT_EQ(w.main, c.expected.main) << c.available;
        EXPECT_EQ(w.details, c.expected.details) << c.available;
    }
    EXPECT_EQ(desk::cardsPanelHeight(500, true, 60), 120);
    EXPECT_EQ(desk::cardsPanelHeight(500, true, 450), 380);
    EXPECT_EQ(desk::cardsPanelHeight(500, false, 200), 0);
}

}  // namespace

namespace {

void askForHint(QWidget *control, const QPoint &at) {
    QHelpEvent help(QEvent::ToolTip, at, control->mapToGlobal(at));
    QApplication::sendEvent(control, &help);
}

TEST_F(DeskWindowTest, HintsOpenAnInformationBalloonThatItsCloseButtonCloses) {
    auto &w = open();
    desk::BalloonHint *balloon = w.balloons()->balloon();
    auto *logo = w.findChild<QToolButton *>("LogoButton");
    askForHint(logo, QPoint(4, 4));
    ASSERT_TRUE(balloon->isVisible());
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_EQ(balloon->findChild<QLabel *>("BalloonTitle")->text(), "Information");
    EXPECT_EQ(balloon->text(), "Go to Tarvoc Web Site");
    // The tail points at the cursor, the balloon hangs below it.
    EXPECT_GT(balloon->geometry().top(), logo->mapToGlobal(QPoint(4, 4)).y());
    EXPECT_EQ(w.statusBar()->objectName(), "StatusBar");
    balloon->findChild<QToolButton *>("BalloonClose")->click();
    EXPECT_FALSE(balloon->isVisible());

    // Another control's hint replaces the text; leaving the control closes it.
    auto *category = w.findChild<QComboBox *>("CategorySelector");
    askForHint(category, QPoint(4, 4));
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->text(), "Category");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(category, &leave);
    EXPECT_FALSE(balloon->isVisible());
}

TEST(BalloonHintText, ATabsOwnHintComesBeforeTheBarsHint) {
    QTabBar tabs;
    tabs.addTab("One");
    tabs.addTab("Two");
    tabs.setTabToolTip(1, "The card was not found during last hotsync");
    tabs.setToolTip("Cards");
    tabs.resize(300, 30);
    EXPECT_EQ(desk::hintAt(&tabs, tabs.tabRect(1).center()), "The card was not found during last hotsync");
    EXPECT_EQ(desk::hintAt(&tabs, tabs.tabRect(0).center()), "Cards");
    QWidget plain;
    EXPECT_EQ(desk::hintAt(&plain, QPoint(1, 1)), "");
}

}  // namespace
