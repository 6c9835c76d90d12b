/*
 * Builds and runs the memory card dialog over a card list and a file database. The constructor
 * makes a title bar with Edit and Delete, a four-column tree and a Close button, fills the rows
 * and sizes the columns. Each row stores its card's index in the full card list, so a row maps
 * back to its card even though only memory cards are shown. Renames go from in-place editing
 * through itemChanged to renameCard; deletes go through forgetCard and a full reload. The filling_
 * flag stops itemChanged from treating text the code sets as a rename.
 */
#include "manage_cards_dialog.h"

#include "card_places.h"
#include "card_records.h"
#include "card_tabs.h"
#include "dialogs.h"
#include "file_database.h"
#include "list_texts.h"
#include "times.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace desk {

namespace {

constexpr int kCardRole = Qt::UserRole;
constexpr char kSelectCardFirst[] = "Please select a memory card first.";

QString memoryText(uint64_t bytes) { return QString::fromStdString(desktop::memorySizeText(bytes)); }

// The table keeps the time of the last HotSync in UTC; it is shown local.
QString lastSyncText(double oleDate) {
    const auto when = platform::timePointFromOleDate(oleDate);
    // A date the conversion rejects leaves the Last Sync cell empty.
    if (!when) return {};
    // Whole seconds since the epoch; any fraction of a second is dropped before QDateTime takes
    // the value.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when->time_since_epoch()).count();
    return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(seconds).toLocalTime(), QLocale::ShortFormat);
}

}  // namespace

TFormCards::TFormCards(QWidget *parent, desktop::TQVCardList &cards, desktop::TQVFileDatabase &files)
    : QDialog(parent), cards_(cards), files_(files) {
    setObjectName("TFormCards");
    setWindowTitle("Manage Memory Cards");
    auto *layout = new QVBoxLayout(this);
    QHBoxLayout *row = nullptr;
    layout->addWidget(listTitleBar("CardsTitle", "Cards:", &row));
    connect(addTitleBarButton(row, "Edit", "Edit Selected Item"), &QToolButton::clicked, this,
            &TFormCards::editClicked);
    connect(addTitleBarButton(row, "Delete", "Delete Selected Item"), &QToolButton::clicked, this,
            &TFormCards::deleteClicked);
    list_ = new QTreeWidget;
    list_->setObjectName("CardList");
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({"Card Name", "Capacity", "Free Memory", "Last Sync"});
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Columns 1 to 3 hold numbers and dates, so their headers are right-aligned to match the rows.
    for (int c = 1; c < 4; ++c) list_->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // itemChanged also fires when fillRows or itemRenamed sets text, and itemRenamed skips those
    // calls through filling_.
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { itemRenamed(item); });
    layout->addWidget(list_);
    connect(addClosingButton(layout, "Close"), &QPushButton::clicked, this, &TFormCards::reject);
    fillRows();
    // The design widths, widened where the font or the date format needs
    // more; the dialog grows with them.
    const int widths[] = {112, 80, 80, 80};
    list_->header()->setStretchLastSection(false);
    int total = 0;
    for (int c = 0; c < 4; ++c) {
        list_->resizeColumnToContents(c);
        // Each column takes the larger of its header hint and its content width plus 8, but never
        // less than its design width. For example, content 70 wide gives 78 needed, so an 80
        // column stays at 80.
        const int needed = std::max(list_->header()->sectionSizeHint(c), list_->header()->sectionSize(c) + 8);
        list_->header()->resizeSection(c, std::max(widths[c], needed));
        total += list_->header()->sectionSize(c);
    }
    const int frame = 2 * list_->frameWidth() + layout->contentsMargins().left() + layout->contentsMargins().right();
    // The width is the columns plus the list frame, the layout margins and 4, with a minimum of
    // 371; the height is fixed at 317.
    setFixedSize(std::max(371, total + frame + 4), 317);
}

void TFormCards::fillRows() {
    filling_ = true;
    list_->clear();
    for (size_t i = 0; i < cards_.cards().size(); ++i) {
        const desktop::TQVCard &c = cards_.cards()[i];
        // Only memory cards get rows; i is the position in the full list, so skipped cards leave
        // gaps in the stored indices.
        if (c.kind != qv::kCardMemoryCard) continue;
        auto *item = new QTreeWidgetItem({QString::fromStdString(c.name), memoryText(c.capacity),
                                          memoryText(c.capacity > c.used ? c.capacity - c.used : 0),
                                          lastSyncText(c.lastSync)});
        item->setIcon(0, placeIcon(desktop::placePicture(c)));
        item->setData(0, kCardRole, int(i));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        for (int col = 1; col < 4; ++col) item->setTextAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
        list_->addTopLevelItem(item);
    }
    filling_ = false;
}

int TFormCards::currentCard() const {
    QTreeWidgetItem *item = list_->currentItem();
    // A current item that is not selected counts as no card, so Edit and Delete ask for a
    // selection.
    return item && item->isSelected() ? item->data(0, kCardRole).toInt() : -1;
}

void TFormCards::editClicked() {
    if (currentCard() < 0) {
        showError(this, kSelectCardFirst);
        return;
    }
    // Opens the editor on the name column; the new text comes back through itemChanged to
    // itemRenamed.
    list_->editItem(list_->currentItem(), 0);
}

void TFormCards::itemRenamed(QTreeWidgetItem *item) {
    if (filling_) return;
    const int index = item->data(0, kCardRole).toInt();
    // An index outside the card list is ignored.
    if (index < 0 || size_t(index) >= cards_.cards().size()) return;
    const std::string name = item->text(0).toStdString();
    const std::string before = cards_.cards()[size_t(index)].name;
    // itemChanged fires for any change to the item, not only the name, so an unchanged name is
    // never sent to renameCard.
    if (name == before) return;
    // renameCard returns an empty string on success, and otherwise the message to show.
    const std::string problem = desktop::renameCard(cards_, size_t(index), name);
    if (problem.empty()) {
        changed_ = true;
        return;
    }
    // The row shows the name the table holds; the message comes once the
    // edit has ended.
    filling_ = true;
    // Puts back the name the table holds while filling_ is set, so this setText does not run the
    // rename path again.
    item->setText(0, QString::fromStdString(cards_.cards()[size_t(index)].name));
    filling_ = false;
    // Deferred to the event loop, so the message box opens only after the editor has finished
    // closing.
    QTimer::singleShot(0, this, [this, problem] { showError(this, QString::fromStdString(problem)); });
}

void TFormCards::deleteClicked() {
    const int index = currentCard();
    if (index < 0) {
        showError(this, kSelectCardFirst);
        return;
    }
    if (!confirm(this, "Are you sure you want to delete the selected card?")) return;
    const std::string problem = desktop::forgetCard(files_, cards_, size_t(index));
    // Entries may be gone even when the card could not be: the window reloads.
    changed_ = true;
    // fillRows rebuilds every row, so the stored indices match the card list after a removal.
    fillRows();
    if (!problem.empty()) showError(this, QString::fromStdString(problem));
}

bool TFormCards::editing() const { return editorHasFocusIn(list_); }

void TFormCards::keyPressEvent(QKeyEvent *event) {
    // Delete removes the card only when no name is being edited; while the editor has focus, the
    // key goes to the editor.
    if (event->key() == Qt::Key_Delete && list_->currentItem() && !editing()) {
        deleteClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Escape and the Close button both arrive here, so either one ends an in-place edit before it
// closes the dialog.
void TFormCards::reject() {
    // An edit in progress is cancelled; the dialog stays.
    if (editing()) {
        cancelFocusedEdit();
        return;
    }
    QDialog::reject();
}

}  // namespace desk
