/*
 * The installer's main dialog: it keeps rows_ and the top-level items of list_ in step one-to-one
 * by index, and every change to a row goes through refreshRow. The user box is filled at
 * construction, and its change signal is connected only afterwards, so the initial selection does
 * not reset any destinations. The list buttons edit rows_ through addOrMerge and the chooser and
 * destination dialogs. install loads the helper library, hands the rows to installRows, empties
 * the list, and then reports oversize files, failed fonts and success, in that order.
 */
#include "courier_window.h"

#include "courier_texts.h"
#include "dynamic_library.h"
#include "font_dialogs.h"
#include "font_install.h"
#include "install_layout.h"
#include "registry.h"
#include "user_manager.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <filesystem>

namespace courier {

namespace {

// Message helpers that always use the program title as the box caption.
void warn(QWidget *parent, const QString &text) { QMessageBox::warning(parent, kTitle, text); }
void error(QWidget *parent, const QString &text) { QMessageBox::critical(parent, kTitle, text); }

// Draws each cell with a line on its right and bottom edges (grid lines).
class GridLinesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the normal cell first and then the lines on top; save and restore keep the pen change
    // from leaking into later painting.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

// autoDefault is off, so pressing Enter in the dialog does not fire whichever command button last
// had focus.
QPushButton *commandButton(QWidget *parent, const char *text, const char *name) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// An empty argument selects the helper library installed in the program's library folder.
FontCourierWindow::FontCourierWindow(std::string setupHelpers, QWidget *parent)
    : QDialog(parent),
      setupHelpers_(setupHelpers.empty() ? platform::programLayout().libraries + "libSetupHelpers.so" : setupHelpers) {
    setWindowTitle(kTitle);
    setObjectName("FontCourier");
    users_ = new QComboBox(this);
    users_->setObjectName("UserList");
    users_->setMaxVisibleItems(5);
    list_ = new QTreeWidget(this);
    list_->setObjectName("FontList");
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHeaderLabels({kColumnFontName, kColumnStyles, kColumnDestination});
    list_->setColumnWidth(0, 170);
    list_->setColumnWidth(1, 170);
    list_->setColumnWidth(2, 150);
    list_->setItemDelegate(new GridLinesDelegate(list_));
    // Double-clicking a row opens the same destination dialog as the button.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { changeDestination(); });

    auto *addFontButton = commandButton(this, "&Add Font", "AddFont");
    auto *addGroupButton = commandButton(this, "Add &Group", "AddGroup");
    auto *deleteButton = commandButton(this, "&Delete", "Delete");
    auto *destinationButton = commandButton(this, "Change Destination...", "ChangeDestination");
    auto *installButton = commandButton(this, "Install", "Install");
    auto *closeButton = commandButton(this, "&Close", "Close");
    auto *aboutButton = commandButton(this, "A&bout...", "About");
    connect(addFontButton, &QPushButton::clicked, this, [this] { addFont(); });
    connect(addGroupButton, &QPushButton::clicked, this, [this] { addGroup(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteFont(); });
    connect(destinationButton, &QPushButton::clicked, this, [this] { changeDestination(); });
    connect(installButton, &QPushButton::clicked, this, [this] { install(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(aboutButton, &QPushButton::clicked, this, [this] { showAbout(this); });

    auto *userRow = new QHBoxLayout;
    auto *userLabel = new QLabel("&User:", this);
    userLabel->setBuddy(users_);
    userRow->addWidget(userLabel);
    userRow->addWidget(users_, 1);
    auto *listButtons = new QVBoxLayout;
    for (QPushButton *b : {addFontButton, addGroupButton, deleteButton, destinationButton}) listButtons->addWidget(b);
    listButtons->addStretch();
    auto *middle = new QHBoxLayout;
    middle->addWidget(list_, 1);
    middle->addLayout(listButtons);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(aboutButton);
    bottom->addStretch();
    bottom->addWidget(installButton);
    bottom->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(userRow);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    resize(680, 360);

    // Filled before the change signal is connected, so choosing the last user here does not run
    // userChanged.
    fillUsers();
    connect(users_, &QComboBox::currentIndexChanged, this, [this] { userChanged(); });
}

// If the user store reports a problem, only the count error is shown and the box stays empty. A
// user whose id or name cannot be read is skipped with its own error, and the loop goes on. Each
// entry keeps its id as item data.
void FontCourierWindow::fillUsers() {
    if (!palm::users::storeProblem().empty()) {
        error(this, kErrorUserCount);
        return;
    }
    const uint16_t count = palm::users::userCount();
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (palm::users::userIdAt(i, id) != 0) {
            error(this, kErrorUserId);
            continue;
        }
        std::string name;
        if (palm::users::userName(id, name) != 0) {
            error(this, kErrorUserName);
            continue;
        }
        users_->addItem(QString::fromStdString(name), qulonglong(id));
    }
    // The last user is matched case-insensitively (MatchFixedString); if nothing matches, the
    // first added user stays current.
    const auto last = platform::Registry::readString(platform::Hive::CurrentUser, kPalmPreferencesKey,
                                                     kLastUserNameValue);
    if (last) {
        const int index = users_->findText(QString::fromStdString(*last), Qt::MatchFixedString);
        if (index >= 0) users_->setCurrentIndex(index);
    }
}

// An empty box or no selection gives an empty string, which install treats as "no user".
std::string FontCourierWindow::selectedUserName() const {
    return users_->currentIndex() >= 0 ? users_->currentText().toStdString() : std::string();
}

// Requires a list item at the same index, so it may only be called after addRow or with an index
// that is still valid.
void FontCourierWindow::refreshRow(size_t index) {
    QTreeWidgetItem *item = list_->topLevelItem(int(index));
    const FontRow &row = rows_[index];
    item->setText(0, QString::fromStdString(row.faceName));
    item->setText(1, QString::fromStdString(stylesText(row)));
    item->setText(2, QString::fromStdString(row.destinationText));
}

// Comparing the size before and after shows whether addOrMerge appended a row: only then is a new
// item created and made current. A merged row only has its texts refreshed.
void FontCourierWindow::addRow(const FontRow &row) {
    const size_t before = rows_.size();
    const size_t index = addOrMerge(rows_, row);
    if (rows_.size() > before) new QTreeWidgetItem(list_);   // appended to the list
    refreshRow(index);
    if (rows_.size() > before) list_->setCurrentItem(list_->topLevelItem(int(index)));
}

// Only weight 700 counts as bold; a weight of 600, for example, gives a plain row.
void FontCourierWindow::addFont() {
    FontChooser chooser(this, FontChooser::Mode::Font);
    if (chooser.exec() != QDialog::Accepted) return;
    const auto chosen = chooser.chosen();
    if (!chosen || !chosen->face) return;
    FontRow row;
    row.faceName = chosen->family;
    row.styleName = chosen->face->styleName;
    row.bold = chosen->face->weight == 700;
    row.italic = chosen->face->italic;
    row.destinationText = kHandheld;
    addRow(row);
}

// A group row asks for every style the family has: bold and italic are set when matching faces are
// installed on the machine.
void FontCourierWindow::addGroup() {
    FontChooser chooser(this, FontChooser::Mode::Group);
    if (chooser.exec() != QDialog::Accepted) return;
    const auto chosen = chooser.chosen();
    if (!chosen) return;
    FontRow row;
    row.faceName = chosen->family;
    row.styleName = kTextRegular;
    // The styles the family has.
    row.bold = platform::fonts::findFace(chosen->family, true, false).has_value();
    row.italic = platform::fonts::findFace(chosen->family, false, true).has_value();
    row.destinationText = kHandheld;
    addRow(row);
}

// With a non-empty selection, only the lowest-indexed selected row is removed, from rows_ and from
// the list at the same index.
void FontCourierWindow::deleteFont() {
    const QList<QTreeWidgetItem *> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        warn(this, kSelectFont);
        return;
    }
    // Starts at the item count, so any real index is smaller than it.
    int first = list_->topLevelItemCount();
    for (QTreeWidgetItem *item : selected) first = std::min(first, list_->indexOfTopLevelItem(item));
    rows_.erase(rows_.begin() + first);
    delete list_->takeTopLevelItem(first);
}

// The user's slots are read fresh each time; a user with zero slots skips the slot query and still
// gets the dialog, with no card to choose.
void FontCourierWindow::changeDestination() {
    uint32_t userId = 0;
    if (palm::users::idFromName(selectedUserName(), userId) != 0) {
        error(this, kErrorUserIdFromName);
        return;
    }
    uint16_t count = 0;
    if (palm::users::slotCount(userId, count) != 0) {
        error(this, kErrorSlotCount);
        return;
    }
    std::vector<palm::users::Slot> slots;
    if (count > 0 && palm::users::slots(userId, slots) != 0) {
        error(this, kErrorSlotInfo);
        return;
    }
    DestinationDialog dialog(this, rows_, slots);
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog returns one destination per row, in row order. The text falls back to "Handheld"
    // and is replaced by the display name of the slot whose reference matches.
    for (size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].destination = dialog.destinations()[i];
        rows_[i].destinationText = kHandheld;
        for (const auto &s : slots)
            if (int64_t(s.slotRef) == rows_[i].destination) rows_[i].destinationText = s.displayName;
        refreshRow(i);
    }
}

// Slot destinations belong to the previous user, so every row goes back to handheld RAM.
void FontCourierWindow::userChanged() {
    for (size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].destination = kHandheldDestination;
        rows_[i].destinationText = kHandheld;
        refreshRow(i);
    }
}

void FontCourierWindow::install() {
    if (users_->count() == 0 || users_->currentIndex() < 0) {
        error(this, kErrorPalmUsers);
        return;
    }
    // With no rows, it returns silently before any library is loaded.
    if (rows_.empty()) return;
    platform::DynamicLibrary library;
    std::string loadError;
    QueueTtf queueTtf = nullptr;
    // The library must be loadable and must export queue_ttf; otherwise nothing is installed and
    // the rows stay.
    if (!library.load(setupHelpers_, loadError) || !library.bind(queueTtf, "queue_ttf")) {
        error(this, kErrorLoadingSetupHelpers);
        return;
    }
    const std::string user = selectedUserName();
    if (user.empty()) {
        error(this, kErrorPalmUsers);
        return;
    }
    // Records the chosen user in the installer's own key before queuing.
    platform::Registry::writeString(platform::Hive::CurrentUser, kSettingsKey, kLastSyncUserValue, user);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const InstallReport report = installRows(rows_, user, queueTtf);
    QGuiApplication::restoreOverrideCursor();
    // The list is emptied whatever the outcome: fonts that failed are added again.
    rows_.clear();
    list_->clear();
    // Released only after installRows returns, because queueTtf points into the library.
    library.release();
    // Every applicable message is shown, so one install can produce all three.
    if (report.oversizeSkipped) warn(this, kCardOnly);
    if (!report.failed.empty()) warn(this, QString::fromStdString(couldNotConvertText(report.failed)));
    if (report.anySucceeded) QMessageBox::information(this, kTitle, kInstalledNextHotSync);
}

// The right-click menu offers only the About box.
void FontCourierWindow::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    menu.addAction("&About FontCourier...", this, [this] { showAbout(this); });
    menu.exec(event->globalPos());
}

}  // namespace courier
