// The window's memory cards on cards written by real HotSyncs of an
// emulated handheld with two slots: the tabs under each card view, drops on
// the tabs, "Manage Memory Cards", and the moves between RAM and cards
// through drags, the list pop-up and the location selector.
#include "gui_fixture.h"

#include "card_places.h"
#include "card_records.h"
#include "desktop_text.h"
#include "manage_cards_dialog.h"
#include "times.h"

#include <QComboBox>
#include <QHeaderView>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

#include <sys/stat.h>

#include <thread>

namespace {

using namespace guitest;
using desktop::CardView;
using desktop::TQVDBRecord;

// The card tables come from real HotSyncs run by the palmdevice and hotsync tools, and the entries
// come from the data layer, all before open() shows the window. The helpers then read the window's
// widgets and the stored lists.
class CardWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        registerPlugin();
    }
    // Runs palmdevice with the given arguments and stops the test, showing the tool's output, on a
    // nonzero status.
    void device(const std::vector<std::string> &args) {
        const auto r = palmtest::runTool("palmdevice", args);
        ASSERT_EQ(r.status, 0) << r.output;
    }
    // Syncs the emulated handheld "hh" through the hotsync tool, with the same failure handling.
    void sync() {
        const auto r = palmtest::runTool("hotsync", {"sync", "hh"});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    // Two slots. The first HotSync sees "Old" in slot 1 and a card without
    // a label in slot 2; then slot 1 holds another card, "Main", which the
    // second HotSync sees with the unlabelled one.
    void syncCards() {
        device({"create", "hh", "--user", "Ann", "--slots", "2"});
        device({"card-insert", "hh", "1", "--label", "Old"});
        device({"card-insert", "hh", "2", "--label", ""});
        sync();
        // Removing /QVCardInfo.db from slot 1 before relabelling it lets the second HotSync take
        // it as a card other than Old, so Old stays listed beside Main.
        device({"card-rm", "hh", "1", "/QVCardInfo.db"});
        device({"card-label", "hh", "1", "Main"});
        sync();
        // Ann is created on the handheld and reaches the desktop through the syncs, not through
        // addUser, so her id is looked up by name.
        const auto id = desktop::TQVUserManager().idFromName("Ann");
        ASSERT_TRUE(id);
        ann_ = *id;
    }
    // Entries made through the data layer before the window opens, on the
    // named card or in RAM (empty name).
    void addEntries(const std::string &card, const std::vector<std::string> &files) {
        // A card name that matches no card, like the empty name, leaves the target at RAM.
        desktop::DesktopData data;
        std::string problem;
        ASSERT_TRUE(data.selectUser(ann_, problem)) << problem;
        desktop::AddTarget target = desktop::AddTarget::ram();
        for (const desktop::TQVCard &c : data.cards()->cards())
            if (c.name == card) target = desktop::AddTarget::of(c);
        desktop::FileAdder adder(*data.plugins(), data.files(), data.settings(), nullptr);
        std::vector<std::string> paths;
        for (const std::string &f : files) paths.push_back(makeFile(f));
        // Every file must be added, or the test stops here.
        ASSERT_EQ(adder.addFiles(target, paths).added.size(), files.size());
        // Entries added next are later by their stamp (a millisecond), so
        // that the lists' order by date added is the order of the calls.
        const double added = platform::oleDateNow();
        while (platform::oleDateNow() <= added) std::this_thread::yield();
    }
    // Sets syncedFileTime to 1 in every stored entry with that handheld name, so a window opened
    // later treats it as already transferred.
    void markSynchronized(const std::string &name) {
        desktop::DesktopData data;
        std::string problem;
        ASSERT_TRUE(data.selectUser(ann_, problem));
        for (size_t i = 0; i < data.files().count(); ++i)
            if (data.files().at(i).record.handheldName == name) {
                data.files().at(i).record.syncedFileTime = 1;
                ASSERT_EQ(data.files().updateInPlace(data.files().at(i), true), 0);
            }
    }
    // Where the stored entry of the handheld name lives: "RAM", a card's name, or "" when gone.
    std::string storedPlace(const std::string &name) {
        desktop::DesktopData data;
        std::string problem;
        EXPECT_TRUE(data.selectUser(ann_, problem));
        for (size_t i = 0; i < data.files().count(); ++i) {
            const qv::SyncFileRecord &r = data.files().at(i).record;
            if (r.handheldName != name) continue;
            if (r.locationKind == qv::kLocationRam) return "RAM";
            for (const desktop::TQVCard &c : data.cards()->cards())
                if (c.kind == r.locationKind && c.identity == r.locationId) return c.name;
            // A card entry whose place matches none of the listed cards gives "?".
            return "?";
        }
        return "";
    }

    QStringList tabNames() const {
        QStringList names;
        for (int i = 0; i < window_->cardTabs()->count(); ++i) names << window_->cardTabs()->tabText(i);
        return names;
    }
    // Gives -1 when no tab has the name.
    int tabOf(const QString &name) const { return tabNames().indexOf(name); }
    // Gives the names in the model's row order, which follows its sort.
    static QStringList rowsOf(const desk::TQVListView *list) {
        QStringList names;
        for (int i = 0; i < list->entries()->rowCount(); ++i) names << list->entries()->row(i).name;
        return names;
    }
    QStringList cardRows() const { return rowsOf(window_->cardList()); }
    QStringList ramRows() const { return rowsOf(window_->ramList()); }
    // Gives the text of the first label under the widget named MemoryCardsTitle.
    QString panelTitle() const { return window_->findChild<QWidget *>("MemoryCardsTitle")->findChild<QLabel *>()->text(); }
    // Selects whole rows and leaves only the named one selected; a missing name fails the test
    // without throwing.
    static void select(desk::TQVListView *list, const QString &name) {
        list->clearSelection();
        for (int i = 0; i < list->entries()->rowCount(); ++i)
            if (list->entries()->row(i).name == name)
                return list->selectionModel()->select(list->entries()->index(i, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    // A drag of the list's selected rows, as the list itself makes it.
    static std::unique_ptr<QMimeData> rowDrag(desk::TQVListView *list) {
        QModelIndexList rows;
        // Only column 0 of each selected position is passed, which gives one index per row.
        for (int p : list->selectedPositions()) rows << list->entries()->index(p, 0);
        return std::unique_ptr<QMimeData>(list->entries()->mimeData(rows));
    }
    // Drag enter and move at the point; true when the target takes it.
    static bool dragOver(QWidget *target, QPoint at, const QMimeData *mime) {
        // The enter event is sent first so the target sees the drag begin; the move event's
        // acceptance is the answer returned.
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        return move.isAccepted();
    }
    // Sends only the drop; callers run dragOver first, as a real drag would.
    static void drop(QWidget *target, QPoint at, const QMimeData *mime) {
        QDropEvent event(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    uint32_t ann_ = 0;
};

// Under Cards, Old is listed though it is absent, but the selected tab is Card, the first card the
// last HotSync saw. Each view's tabs and title are then checked, and the view, the selected tab, a
// column width and the sort must survive a close and reopen.
TEST_F(CardWindowTest, CardsOfRealHotSyncsUnderTheFourViewsWithTheViewAndTabKept) {
    syncCards();
    auto &w = open();
    // "Cards" at first; the first card present at the last HotSync is selected.
    EXPECT_EQ(w.cardView(), CardView::Cards);
    EXPECT_EQ(tabNames(), QStringList({"Old", "Card", "Main"}));
    EXPECT_EQ(w.cardTabs()->currentIndex(), 1);
    EXPECT_EQ(w.cardTabs()->tabToolTip(0), "The card was not found during last hotsync");
    EXPECT_EQ(w.cardTabs()->tabToolTip(2), "");
    // QIcon has no equality operator, so icons are compared as their 16×16 images.
    const auto picture = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage(); };
    EXPECT_EQ(picture(w.cardTabs()->tabIcon(0)), picture(desk::placeIcon(desktop::kPictureCardAbsent)));
    EXPECT_EQ(picture(w.cardTabs()->tabIcon(2)), picture(desk::placeIcon(desktop::kPictureCard)));
    EXPECT_EQ(panelTitle(), "Memory Cards");
    EXPECT_TRUE(w.findChild<QLabel *>("CardInfo")->text().startsWith("0 file(s), "));
    EXPECT_TRUE(w.findChild<QLabel *>("CardInfo")->text().endsWith(" free memory left after last hotsync"));
    auto *selector = w.findChild<QComboBox *>("LocationSelector");
    QStringList locations;
    for (int i = 0; i < selector->count(); ++i) locations << selector->itemText(i);
    // The selector offers the device first and then one item per tab, and the menu puts an
    // empty-text action between the two parts.
    EXPECT_EQ(locations, QStringList({"Palm Device", "Old", "Card", "Main"}));
    QStringList menu;
    for (QAction *a : w.findChild<QMenu *>("LocationMenu")->actions()) menu << a->text();
    EXPECT_EQ(menu, QStringList({"Palm Device", "", "Old", "Card", "Main"}));

    struct Case {
        CardView view;
        QStringList tabs;
        QString title;
    };
    // Cards comes last, so the window ends in the view it started in.
    const Case cases[] = {
        {CardView::Auto, {"Old", "Card", "Main"}, "Memory Cards"},
        {CardView::SlotsAndCards, {"Old", "Card", "Main", "Card Slot 1", "Card Slot 2"}, "Memory Cards and Slots"},
        {CardView::Slots, {"Card Slot 1", "Card Slot 2"}, "Memory Slots"},
        {CardView::Cards, {"Old", "Card", "Main"}, "Memory Cards"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(desktop::cardViewName(c.view));
        w.setCardView(c.view);
        EXPECT_EQ(tabNames(), c.tabs);
        EXPECT_EQ(panelTitle(), c.title);
        // The selector holds one item per tab plus Palm Device.
        EXPECT_EQ(selector->count(), c.tabs.size() + 1);
    }
    EXPECT_EQ(tabNames().size(), 3);
    w.setCardView(CardView::Slots);
    // In the Slots view, index 1 is Card Slot 2, and its info line has no free-memory part.
    w.cardTabs()->setCurrentIndex(1);
    EXPECT_EQ(w.findChild<QLabel *>("CardInfo")->text(), "0 file(s)");
    // The width and the sort are changed on the card list so that their return after reopening can
    // be seen.
    w.cardList()->header()->resizeSection(desk::kColumnType, 123);
    w.cardList()->entries()->setSort(desk::kColumnName, desk::kSortDescending);
    closeWindow();
    auto &again = open();
    EXPECT_EQ(again.cardList()->header()->sectionSize(desk::kColumnType), 123);
    EXPECT_EQ(again.cardList()->entries()->sortDirection(), desk::kSortDescending);
    EXPECT_EQ(again.cardView(), CardView::Slots);
    EXPECT_EQ(again.cardTabs()->tabText(again.cardTabs()->currentIndex()), "Card Slot 2");
}

// With slots but no cards, the Cards view shows the empty text in place of the list and tabs,
// while Auto falls back to the slots.
TEST_F(CardWindowTest, SlotsWithoutCardsShowUnderAutoAndNothingUnderCards) {
    device({"create", "hh", "--user", "Ann", "--slots", "2"});
    sync();
    auto &w = open();
    EXPECT_TRUE(tabNames().isEmpty());
    EXPECT_EQ(panelTitle(), "No memory cards detected");
    EXPECT_FALSE(w.cardList()->isVisible());
    EXPECT_FALSE(w.cardTabs()->isVisible());
    EXPECT_TRUE(w.findChild<QLabel *>("CardsEmptyText")->isVisible());
    EXPECT_EQ(w.findChild<QLabel *>("CardsEmptyText")->text(), "No memory cards detected. Please synchronize.");
    w.setCardView(CardView::Auto);
    EXPECT_EQ(tabNames(), QStringList({"Card Slot 1", "Card Slot 2"}));
    EXPECT_EQ(panelTitle(), "Memory Slots");
    EXPECT_TRUE(w.cardList()->isVisible());
}

TEST_F(CardWindowTest, FilesDroppedOnATabAfterTheHoverGoToThatCard) {
    syncCards();
    auto &w = open();
    // Card is selected at open, and the hover must change that.
    ASSERT_EQ(w.cardTabs()->currentIndex(), tabOf("Card"));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(makeFile("drop/Trip.txt")))});
    const QPoint overMain = w.cardTabs()->tabRect(tabOf("Main")).center();
    // The drag over Main is accepted but does not switch tabs at once. waitFor shows that the
    // switch comes later, and the drop then adds to Main.
    EXPECT_TRUE(dragOver(w.cardTabs(), overMain, &files));
    // Not at once: after the hover.
    EXPECT_EQ(w.cardTabs()->currentIndex(), tabOf("Card"));
    ASSERT_TRUE(waitFor([&] { return w.cardTabs()->currentIndex() == tabOf("Main"); }));
    drop(w.cardTabs(), overMain, &files);
    ASSERT_TRUE(waitFor([&] { return cardRows() == QStringList({"Trip.txt"}); }));
    EXPECT_EQ(storedPlace("Trip.txt"), "Main");
    EXPECT_TRUE(w.findChild<QLabel *>("CardInfo")->text().startsWith("1 file(s), "));

    // Files dropped on the card list go to the selected tab's card.
    QMimeData more;
    more.setUrls({QUrl::fromLocalFile(QString::fromStdString(makeFile("drop/Notes.txt")))});
    const QPoint inList = w.cardList()->viewport()->rect().center();
    // Dropped on the list's viewport, the file goes to Main, which is still the selected tab.
    EXPECT_TRUE(dragOver(w.cardList()->viewport(), inList, &more));
    drop(w.cardList()->viewport(), inList, &more);
    ASSERT_TRUE(waitFor([&] { return cardRows().size() == 2; }));
    EXPECT_EQ(storedPlace("Notes.txt"), "Main");
}

// Runs "Manage Memory Cards" with the hand's script.
void manage(desk::TQVPapyrineMainForm &w, const DialogHand &hand) {
    // The command runs from the event loop because its modal dialog would block a direct call.
    // waitFor keeps the loop turning until the hand's script is done and no modal widget is left.
    QTimer::singleShot(0, &w, [&w] { w.manageCardsCommand(); });
    ASSERT_TRUE(waitFor([&] { return hand.scriptDone() && !QApplication::activeModalWidget(); }));
}

// A message box over the card dialog: OK, then a look at the dialog, which
// is then closed.
DialogHand::Answer okThenOnTheDialog(std::function<void(QWidget *)> look) {
    // The box's parent is the dialog. After OK, look runs on a later turn of the event loop, once
    // the box has closed, and done(0) then closes the dialog.
    return [look](QWidget *box) {
        QWidget *dialog = box->parentWidget();
        DialogHand::ok()(box);
        QTimer::singleShot(0, dialog, [look, dialog] {
            look(dialog);
            static_cast<QDialog *>(dialog)->done(0);
        });
    };
}

// Finds a top-level row by its first column, or gives null when there is none.
QTreeWidgetItem *cardRow(QWidget *dialog, const QString &name) {
    auto *list = dialog->findChild<QTreeWidget *>("CardList");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name) return list->topLevelItem(i);
    return nullptr;
}

// Main is renamed Photos and Old is emptied in one dialog. The empty name is refused with a box
// while Old's row stays, and Photos is stored with its desktop-change mark and keeps Report.txt on
// it.
TEST_F(CardWindowTest, ARenamedCardIsMarkedAndKeepsItsEntriesAndABadNameIsRefused) {
    syncCards();
    addEntries("Main", {"main/Report.txt"});
    auto &w = open();
    DialogHand hand;
    QStringList rows;
    QString oldAfterRefusal;
    hand.expect([&](QWidget *dialog) {
        auto *list = dialog->findChild<QTreeWidget *>("CardList");
        for (int i = 0; i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(0);
        cardRow(dialog, "Main")->setText(0, "Photos");
        cardRow(dialog, "Old")->setText(0, "");
    });
    // The refusal's box, over the dialog: OK, then the dialog as it stands.
    hand.expect(okThenOnTheDialog([&](QWidget *dialog) { oldAfterRefusal = cardRow(dialog, "Old") ? "Old" : ""; }));
    manage(w, hand);
    ASSERT_EQ(hand.seen.size(), 2u);
    EXPECT_EQ(hand.seen[0].title, "Manage Memory Cards");
    EXPECT_EQ(rows, QStringList({"Old", "Card", "Main"}));
    EXPECT_EQ(hand.seen[1].text, "Invalid card name.");
    EXPECT_EQ(oldAfterRefusal, "Old");

    // Reads the stored table record by record; a tail shorter than one record is not decoded.
    const auto bytes = palmtest::readFile(userFolder(ann_) / qv::kCardsTableFileName);
    std::map<std::string, uint32_t> marks;
    for (size_t at = 0; at + qv::kCardsTableRecordSize <= bytes.size(); at += qv::kCardsTableRecordSize) {
        const auto r = qv::decodeCardsTableRecord(std::span<const uint8_t>(bytes.data() + at, qv::kCardsTableRecordSize));
        marks[r->cardName] = r->nameChangedOnDesktop;
    }
    // Only the renamed card carries the mark; Old, whose rename was refused, and Card carry 0.
    EXPECT_EQ(marks, (std::map<std::string, uint32_t>{{"Old", 0}, {"Card", 0}, {"Photos", 1}}));
    EXPECT_EQ(tabNames(), QStringList({"Old", "Card", "Photos"}));
    w.cardTabs()->setCurrentIndex(tabOf("Photos"));
    EXPECT_EQ(cardRows(), QStringList({"Report.txt"}));
    EXPECT_EQ(storedPlace("Report.txt"), "Photos");
}

// Deleting Old, once Yes is pressed in the confirmation box, removes its two entries from the
// database, while the entry on Main stays.
TEST_F(CardWindowTest, ADeletedCardTakesItsEntriesFromTheDatabase) {
    syncCards();
    addEntries("Old", {"old/One.txt", "old/Two.txt"});
    addEntries("Main", {"main/Kept.txt"});
    auto &w = open();
    DialogHand hand;
    hand.expect([](QWidget *dialog) {
        auto *list = dialog->findChild<QTreeWidget *>("CardList");
        list->setCurrentItem(cardRow(dialog, "Old"));
        // The delete handler's confirmation is answered by the hand's second step, and done(0)
        // then closes the dialog.
        static_cast<desk::TFormCards *>(dialog)->deleteClicked();
        static_cast<QDialog *>(dialog)->done(0);
    });
    hand.expect(DialogHand::press(QMessageBox::Yes));
    manage(w, hand);
    ASSERT_EQ(hand.seen.size(), 2u);
    EXPECT_EQ(hand.seen[1].title, "Confirmation");
    EXPECT_EQ(hand.seen[1].text, "Are you sure you want to delete the selected card?");
    EXPECT_EQ(tabNames(), QStringList({"Card", "Main"}));
    EXPECT_EQ(storedPlace("One.txt"), "");
    EXPECT_EQ(storedPlace("Two.txt"), "");
    EXPECT_EQ(storedPlace("Kept.txt"), "Main");
}

// The folder takes no new file: permissions, and where they do not bind
// (the superuser), the immutable mark.
bool makeReadOnly(const std::filesystem::path &folder) {
    ::chmod(folder.c_str(), 0555);
    // chmod to 0555 has already been tried. The lambda probes by creating and then removing a
    // file, and is true when the file could be made.
    const auto writable = [&] {
        const auto probe = folder / ".probe";
        const bool made = std::ofstream(probe).good();
        std::filesystem::remove(probe);
        return made;
    };
    // Permissions alone were enough to lock the folder.
    if (!writable()) return true;
    // As a fallback, chattr sets the immutable mark; success needs both the command to succeed and
    // the probe to fail.
    const std::string command = "chattr +i " + palmtest::quote(folder.string()) + " 2>/dev/null";
    return std::system(command.c_str()) == 0 && !writable();
}

// Undoes both marks; a chattr failure is ignored because the mark may never have been set.
void makeWritable(const std::filesystem::path &folder) {
    const std::string command = "chattr -i " + palmtest::quote(folder.string()) + " 2>/dev/null";
    (void)std::system(command.c_str());
    ::chmod(folder.c_str(), 0755);
}

// The rename to Photos cannot be saved in the locked folder. An Error box appears, the dialog
// shows Main again, and the table bytes and the tabs stay as they were.
TEST_F(CardWindowTest, ATableThatCannotBeSavedIsReportedAndShownAsStored) {
    syncCards();
    auto &w = open();
    const auto folder = userFolder(ann_);
    const auto table = folder / qv::kCardsTableFileName;
    const auto before = palmtest::readFile(table);
    // When the folder cannot be locked, whatever was changed is undone and the test is skipped.
    if (!makeReadOnly(folder)) {
        makeWritable(folder);
        GTEST_SKIP() << "no way to make a read-only folder here";
    }
    DialogHand hand;
    bool shownAsStored = false;
    hand.expect([](QWidget *dialog) { cardRow(dialog, "Main")->setText(0, "Photos"); });
    hand.expect(okThenOnTheDialog(
        [&](QWidget *dialog) { shownAsStored = cardRow(dialog, "Main") && !cardRow(dialog, "Photos"); }));
    manage(w, hand);
    // The folder is made writable before any ASSERT can end the test and leave it locked.
    makeWritable(folder);
    ASSERT_EQ(hand.seen.size(), 2u);
    EXPECT_EQ(hand.seen[1].title, "Error");
    EXPECT_TRUE(hand.seen[1].text.startsWith("The memory cards list cannot be saved")) << hand.seen[1].text.toStdString();
    EXPECT_TRUE(shownAsStored);
    EXPECT_EQ(palmtest::readFile(table), before);
    EXPECT_EQ(tabNames(), QStringList({"Old", "Card", "Main"}));
}

// Four RAM entries exist, Sent.txt marked synchronized, plus OnCard.txt on Main. Each step checks
// the stored place as well as the rows, since a move can take an entry out of both lists.
TEST_F(CardWindowTest, MovesThroughDragsThePopUpAndTheLocationSelector) {
    syncCards();
    addEntries("", {"ram/Letter.txt", "ram/Sent.txt", "ram/Memo.txt", "ram/Plan.txt"});
    addEntries("Main", {"main/OnCard.txt"});
    markSynchronized("Sent.txt");
    auto &w = open();
    w.cardTabs()->setCurrentIndex(tabOf("Main"));
    ASSERT_EQ(cardRows(), QStringList({"OnCard.txt"}));
    desk::TQVListView *ram = w.ramList(), *cards = w.cardList();
    const QPoint inCards = cards->viewport()->rect().center(), inRam = ram->viewport()->rect().center();
    DialogHand hand;

    // A: RAM rows into the card list; the synchronized one is refused.
    select(ram, "Letter.txt");
    for (int i = 0; i < ram->entries()->rowCount(); ++i)
        if (ram->entries()->row(i).name == "Sent.txt")
            ram->selectionModel()->select(ram->entries()->index(i, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto rows = rowDrag(ram);
    // Rows may not be dropped back on the list they came from.
    EXPECT_FALSE(dragOver(ram->viewport(), inRam, rows.get()));   // not back where they are
    EXPECT_TRUE(dragOver(cards->viewport(), inCards, rows.get()));
    drop(cards->viewport(), inCards, rows.get());
    ASSERT_TRUE(waitFor([&] { return hand.seen.size() == 1 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(hand.seen[0].title, "Errors");
    // Each refused file gives one row as "name|reason", and Letter.txt still moves.
    EXPECT_EQ(hand.seen[0].rows, QStringList({"Sent.txt|Already transferred to Palm device"}));
    EXPECT_EQ(cardRows(), QStringList({"Letter.txt", "OnCard.txt"}));
    EXPECT_EQ(storedPlace("Letter.txt"), "Main");
    EXPECT_EQ(w.activeList(), cards);

    // B: card rows onto the selected tab are refused; RAM rows onto another
    // tab leave the RAM list for that card, name kept.
    select(cards, "OnCard.txt");
    rows = rowDrag(cards);
    // Rows of the selected tab's card are refused on that same tab.
    EXPECT_FALSE(dragOver(w.cardTabs(), w.cardTabs()->tabRect(tabOf("Main")).center(), rows.get()));
    select(ram, "Memo.txt");
    rows = rowDrag(ram);
    const QPoint overOld = w.cardTabs()->tabRect(tabOf("Old")).center();
    EXPECT_TRUE(dragOver(w.cardTabs(), overOld, rows.get()));
    drop(w.cardTabs(), overOld, rows.get());
    ASSERT_TRUE(waitFor([&] { return storedPlace("Memo.txt") == "Old"; }));
    // Main stays selected, so Memo.txt now shows in neither list.
    EXPECT_EQ(ramRows(), QStringList({"Sent.txt", "Plan.txt"}));
    EXPECT_EQ(cardRows(), QStringList({"Letter.txt", "OnCard.txt"}));

    // C: "Move File(s) to Palm Device" on the card list.
    select(cards, "OnCard.txt");
    // Focus makes the card list the one the menu acts on, and aboutToShow is emitted so the menu's
    // actions are updated as when it opens.
    cards->setFocus();
    auto *menu = w.findChild<QMenu *>("ListMenu");
    Q_EMIT menu->aboutToShow();
    QAction *move = nullptr;
    for (QAction *a : menu->actions())
        if (a->text().startsWith("Move File(s) to")) move = a;
    ASSERT_TRUE(move);
    EXPECT_EQ(move->text(), "Move File(s) to Palm Device");
    ASSERT_TRUE(move->isEnabled());
    move->trigger();
    EXPECT_EQ(storedPlace("OnCard.txt"), "RAM");
    EXPECT_EQ(cardRows(), QStringList({"Letter.txt"}));
    // After the move, the RAM list, which now holds OnCard.txt, becomes the active list.
    EXPECT_EQ(w.activeList(), ram);

    // D: the location selector sends a RAM entry to a card that is not the
    // selected tab: it leaves the RAM list and shows nowhere.
    select(ram, "Plan.txt");
    auto *selector = w.findChild<QComboBox *>("LocationSelector");
    ASSERT_TRUE(selector->isEnabled());
    const int card = selector->findText("Card");
    selector->setCurrentIndex(card);
    Q_EMIT selector->activated(card);
    EXPECT_EQ(storedPlace("Plan.txt"), "Card");
    // OnCard.txt was added last, so it comes after Sent.txt in the RAM list.
    EXPECT_EQ(ramRows(), QStringList({"Sent.txt", "OnCard.txt"}));
    EXPECT_FALSE(cardRows().contains("Plan.txt"));

    // A synchronized entry offers no move; with the list held a move is a
    // database error, under the heading of its way.
    select(ram, "Sent.txt");
    Q_EMIT menu->aboutToShow();
    // The action is still there but is disabled for Sent.txt.
    EXPECT_FALSE(move->isEnabled());
    select(ram, "OnCard.txt");
    // Holding the list file makes the move fail after the menu has named Main, the selected tab's
    // card, as its target.
    desktoptest::FileHolder holder(data_->files().paths()[0]);
    ASSERT_TRUE(holder.holding());
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(move->text(), "Move File(s) to Main");
    move->trigger();
    ASSERT_TRUE(waitFor([&] { return hand.seen.size() == 2 && !QApplication::activeModalWidget(); }));
    holder.stop();
    // The entry's row says "Database error", and the entry stays in RAM.
    EXPECT_EQ(hand.seen[1].rows, QStringList({"OnCard.txt|Database error"}));
    EXPECT_EQ(storedPlace("OnCard.txt"), "RAM");
}

}  // namespace
