// The main window's memory cards: the tabs, the card list, the location
// items and menus, "Manage Memory Cards", and the moves of entries between
// handheld RAM and the slots and cards (drags between the lists and onto the
// tabs, "Move File(s) to ...", the details' location selector).
#include "main_window.h"

#include "card_records.h"
#include "desktop_text.h"
#include "details_panel.h"
#include "manage_cards_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

namespace desk {

using desktop::AddTarget;
using desktop::MoveWay;
using desktop::TQVCard;
using desktop::TQVDBRecord;

namespace {

QString q(const std::string &text) { return QString::fromStdString(text); }

// Each path is normalised lexically, with no file system lookup, so "a/./b/../c" becomes "a/c";
// order and duplicates are kept.
std::vector<std::string> normalPaths(const std::vector<std::string> &paths) {
    std::vector<std::string> normal;
    for (const std::string &p : paths) normal.push_back(std::filesystem::path(p).lexically_normal().string());
    return normal;
}

}  // namespace

// Wires the card tabs, the view selector and both lists to the card code; it needs cardTabs_,
// activation_, cardViewSelector_, the lists, menus_ and detailsPanel_ to exist already.
void TQVPapyrineMainForm::connectCardSignals() {
    connect(cardTabs_, &QTabBar::currentChanged, this, &TQVPapyrineMainForm::cardTabChanged);
    cardTabs_->acceptsDrop = [this](const QMimeData *mime, int tab) { return acceptsTabDrop(mime, tab); };
    connect(cardTabs_, &TQVCardTabBar::dropped, this, &TQVPapyrineMainForm::tabDropped);
    connect(cardTabs_, &TQVCardTabBar::dragHovering, this, [this] {
        // The hover signal can repeat while a drag rests on the tabs, so the timer is only started
        // when idle; restarting it would keep pushing its timeout back.
        if (!activation_->isActive()) activation_->start();
    });
    connect(cardTabs_, &TQVCardTabBar::dragLeft, activation_, &QTimer::stop);
    // The selector's row index is cast straight to a CardView, so the combo box items must stay in
    // the enum's order.
    connect(cardViewSelector_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setCardView(desktop::CardView(index)); });
    // Focus and selection changes on either list both make it the active list, so a selection
    // changed by code also moves the details to that list.
    for (TQVListView *list : {ramList_, cardList_}) {
        connect(list, &TQVListView::focusEntered, this, [this, list] { setActiveList(list); });
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, list] { setActiveList(list); });
    }
    connect(cardList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { showDetails(); });
    connect(cardList_, &TQVListView::activatedRow, this, [this] { openFileCommand(); });
    connect(cardList_, &TQVListView::deletePressed, this, &TQVPapyrineMainForm::removeCommand);
    connect(cardList_, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        setActiveList(cardList_);
        menus_->listMenu->popup(cardList_->viewport()->mapToGlobal(p));
    });
    connect(menus_->listAdd, &QAction::triggered, this, [this] {
        // -1 is the RAM place for placeTarget; from the card list, the add goes to the slot or
        // card stored as the selected tab's data, and nothing happens without a tab.
        if (activeList_ == ramList_) return addFilesToPlace(-1);
        if (cardTabs_->currentIndex() >= 0) addFilesToPlace(cardTabs_->tabData(cardTabs_->currentIndex()).toInt());
    });
    connect(menus_->listMove, &QAction::triggered, this, &TQVPapyrineMainForm::moveCommand);
    connect(detailsPanel_, &DetailsPanel::locationChosen, this, &TQVPapyrineMainForm::locationChosen);
    connect(menus_->manageCards, &QAction::triggered, this, &TQVPapyrineMainForm::manageCardsCommand);
    // Drag events reach the viewport rather than the view itself, so the filter sits on both;
    // cardDragEvent accepts either as the card list.
    for (QObject *target : {static_cast<QObject *>(cardList_), static_cast<QObject *>(cardList_->viewport())})
        target->installEventFilter(this);
}

// ---- places ------------------------------------------------------------------

const TQVCard *TQVPapyrineMainForm::currentPlace() const {
    // Tab data is an index into the card list's cards; an index that no longer fits gives null
    // instead of reading past the vector.
    const int tab = cardTabs_->currentIndex();
    const auto &cards = data_.cards();
    if (tab < 0 || !cards) return nullptr;
    const int index = cardTabs_->tabData(tab).toInt();
    return index >= 0 && size_t(index) < cards->cards().size() ? &cards->cards()[size_t(index)] : nullptr;
}

AddTarget TQVPapyrineMainForm::placeTarget(int placeIndex) const {
    const auto &cards = data_.cards();
    // Any index outside the card list, -1 included, or a missing card list, falls back to handheld
    // RAM; for example placeTarget(-1) is AddTarget::ram().
    if (placeIndex < 0 || !cards || size_t(placeIndex) >= cards->cards().size()) return AddTarget::ram();
    return AddTarget::of(cards->cards()[size_t(placeIndex)]);
}

// The tab and location items are rebuilt from scratch with the tab bar's signals blocked, so
// cardTabChanged does not run here: the shown place is restored by kind and identity, shownPlace_
// is taken again by notePlace, and the card list is not refilled (setCardView does that next).
void TQVPapyrineMainForm::rebuildCardPlaces() {
    const std::optional<desktop::PlaceKey> kept = shownPlace_;
    QSignalBlocker blockTabs(cardTabs_);
    detailsPanel_->clearLocations();
    // The Palm Device item uses -1 as its place index, the same value placeTarget turns into RAM.
    detailsPanel_->addLocation(placeIcon(desktop::kPicturePalmDevice), "Palm Device", -1);
    while (cardTabs_->count() > 0) cardTabs_->removeTab(0);
    const auto &cards = data_.cards();
    // Without card data, an empty list still gives the panel its title and empty text.
    const desktop::TQVCardList none;
    const desktop::TQVCardList &list = cards ? *cards : none;
    const desktop::CardPanelTexts texts = desktop::cardPanelTexts(desktop::shownKinds(cardView_, list));
    cardsTitle_->setText(texts.title);
    cardsEmpty_->setText(texts.emptyText);
    for (const TQVCard *place : desktop::tabPlaces(cardView_, list)) {
        // The place index is the pointer's offset in the card vector, which requires tabPlaces to
        // return pointers into list.cards() itself.
        const int index = int(place - list.cards().data());
        const QIcon icon = placeIcon(desktop::placePicture(*place));
        const int tab = cardTabs_->addTab(icon, q(place->name));
        cardTabs_->setTabData(tab, index);
        if (desktop::placePicture(*place) == desktop::kPictureCardAbsent)
            cardTabs_->setTabToolTip(tab, desktop::kCardNotFoundHint);
        detailsPanel_->addLocation(icon, q(place->name), index);
    }
    const bool tabs = cardTabs_->count() > 0;
    if (!tabs) cardsTitle_->setText(desktop::kNoCardTabsTitle);
    cardsPanel_->setBackgroundRole(tabs ? QPalette::Base : QPalette::Button);
    cardTabs_->setVisible(tabs);
    cardList_->setVisible(tabs);
    cardInfo_->setVisible(tabs);
    cardsEmpty_->setVisible(!tabs);
    // With no tabs shown, the active list falls back to RAM directly, without showDetails.
    if (!tabs && activeList_ == cardList_) activeList_ = ramList_;
    // When the kept place has no tab in this view, the first added tab stays current and notePlace
    // records that place instead.
    if (kept) selectPlaceTab(kept->kind, kept->identity);
    notePlace();
    fillLocationMenu();
}

void TQVPapyrineMainForm::notePlace() {
    const TQVCard *place = currentPlace();
    shownPlace_ = place ? std::optional<desktop::PlaceKey>(desktop::PlaceKey{place->kind, place->identity})
                        : std::nullopt;
}

// The RAM action always comes first; a separator and one action per menu place follow only when
// the view lists places.
void TQVPapyrineMainForm::fillLocationMenu() {
    menus_->locationMenu->clear();
    menus_->addToRam->setIcon(placeIcon(desktop::kPicturePalmDevice));
    menus_->locationMenu->addAction(menus_->addToRam);
    const auto &cards = data_.cards();
    if (!cards) return;
    const auto places = desktop::menuPlaces(cardView_, *cards);
    if (!places.empty()) menus_->locationMenu->addSeparator();
    for (const TQVCard *place : places) {
        const int index = int(place - cards->cards().data());
        QAction *item = menus_->locationMenu->addAction(placeIcon(desktop::placePicture(*place)), q(place->name));
        item->setStatusTip("Add file(s) to memory card");
        // The action keeps the place index from this build; if the card list later holds fewer
        // entries, placeTarget turns it into RAM.
        connect(item, &QAction::triggered, this, [this, index] { addFilesToPlace(index); });
    }
}

// The first tab whose place has the same kind and identity is selected; with signals unblocked
// this runs cardTabChanged.
bool TQVPapyrineMainForm::selectPlaceTab(uint32_t kind, const qv::Guid &identity) {
    const auto &cards = data_.cards();
    if (!cards) return false;
    for (int tab = 0; tab < cardTabs_->count(); ++tab) {
        const TQVCard &place = cards->cards().at(size_t(cardTabs_->tabData(tab).toInt()));
        if (place.kind == kind && place.identity == identity) {
            cardTabs_->setCurrentIndex(tab);
            return true;
        }
    }
    return false;
}

// Places are collected in tab order, so the position firstPresentCard returns is a tab index; a
// negative result leaves the selection alone.
void TQVPapyrineMainForm::selectFirstPresentCard() {
    const auto &cards = data_.cards();
    if (!cards) return;
    std::vector<const TQVCard *> places;
    for (int tab = 0; tab < cardTabs_->count(); ++tab)
        places.push_back(&cards->cards().at(size_t(cardTabs_->tabData(tab).toInt())));
    const int first = desktop::firstPresentCard(places);
    if (first >= 0) cardTabs_->setCurrentIndex(first);
}

void TQVPapyrineMainForm::setCardView(desktop::CardView view) {
    cardView_ = view;
    {
        // Blocked so that setting the selector does not fire currentIndexChanged and call
        // setCardView again.
        QSignalBlocker block(cardViewSelector_);
        cardViewSelector_->setCurrentIndex(int(view));
    }
    rebuildCardPlaces();
    fillCardList();
    showDetails();
}

void TQVPapyrineMainForm::cardTabChanged() {
    notePlace();
    fillCardList();
    showDetails();
}

// ---- the card list ---------------------------------------------------------------

void TQVPapyrineMainForm::fillCardList() {
    const TQVCard *place = currentPlace();
    // With no selected tab the list is emptied rather than left showing the old place's rows.
    cardList_->entries()->setRows(place ? rowsAt(AddTarget::of(*place)) : std::vector<EntryRow>{});
    if (cardList_->entries()->rowCount() > 0) cardList_->scrollToTop();
    updateCardInfo();
}

void TQVPapyrineMainForm::updateCardInfo() {
    const TQVCard *place = currentPlace();
    if (!place) {
        cardInfo_->clear();
        return;
    }
    // Free memory is capacity minus used, clamped at zero: with capacity 64 and used 70 it reports
    // 0 rather than wrapping the unsigned difference.
    QString text = QString::number(cardList_->entries()->rowCount()) + " file(s)";
    if (place->kind == qv::kCardMemoryCard)
        text += ", " + q(desktop::memorySizeText(place->capacity > place->used ? place->capacity - place->used : 0)) +
                " free memory left after last hotsync";
    cardInfo_->setText(text);
}

void TQVPapyrineMainForm::setActiveList(TQVListView *list) {
    // Selection signals fire often, so the details are only redrawn when the active list really
    // changes.
    if (activeList_ == list) return;
    activeList_ = list;
    showDetails();
}

void TQVPapyrineMainForm::selectRowOf(TQVListView *list, const TQVDBRecord &entry) {
    // positionOf is negative when the list lacks the entry; rows are added with Select, not
    // ClearAndSelect, so several moved entries build up one selection.
    const int position = list->entries()->positionOf(&entry);
    if (position >= 0)
        list->selectionModel()->select(list->entries()->index(position, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TQVPapyrineMainForm::addFilesToPlace(int placeIndex) {
    // The details' pending edit is committed first; a refused edit or a disabled Add command stops
    // the add before the dialog opens.
    if (!commitActiveEdit() || !menus_->add->isEnabled()) return;
    const AddTarget target = placeTarget(placeIndex);
    // A card target's tab is selected first so the added files show up in the card list.
    if (target.kind != qv::kLocationRam) selectPlaceTab(target.kind, target.identity);
    const QStringList files = QFileDialog::getOpenFileNames(this, "Select Files to Add", QString(), "All Files (*)");
    std::vector<std::string> paths;
    for (const QString &f : files) paths.push_back(f.toStdString());
    if (!paths.empty()) addFiles(target, paths);
    (target.kind == qv::kLocationRam ? ramList_ : cardList_)->setFocus();
}

// ---- the list pop-up -----------------------------------------------------------------

void TQVPapyrineMainForm::prepareListMenu(TQVListView *list) {
    // Moving is offered only when something is selected and no selected entry is synchronized; for
    // example three rows with one synchronized disable the move item.
    const TQVCard *place = currentPlace();
    const auto entries = selectedEntries();
    bool synced = false;
    for (const TQVDBRecord *e : entries) synced = synced || e->synchronized();
    const bool movable = !entries.empty() && !synced;
    if (list == ramList_) {
        menus_->listAdd->setText("Add File(s) to Palm Device");
        menus_->listAdd->setEnabled(menus_->add->isEnabled());
        menus_->listMove->setText(place ? QString("Move File(s) to %1").arg(q(place->name))
                                       : QString("Move File(s) to Card"));
        menus_->listMove->setEnabled(place && movable);
    } else {
        menus_->listAdd->setText(place ? QString("Add File(s) to %1").arg(q(place->name))
                                      : QString("Add File(s) to Card"));
        menus_->listAdd->setEnabled(place && menus_->add->isEnabled());
        menus_->listMove->setText("Move File(s) to Palm Device");
        menus_->listMove->setEnabled(movable);
    }
}

// ---- moves ------------------------------------------------------------------------

void TQVPapyrineMainForm::moveCommand() {
    // From RAM a move needs a selected tab to go to; from the card list it always goes back to
    // RAM.
    if (activeList_ == ramList_) {
        if (const TQVCard *place = currentPlace())
            moveRows(ramList_, AddTarget::of(*place), MoveWay::MoveCommand, cardList_);
    } else {
        moveRows(cardList_, AddTarget::ram(), MoveWay::MoveCommand, ramList_);
    }
}

void TQVPapyrineMainForm::locationChosen(int placeIndex) {
    const auto entries = selectedEntries();
    if (entries.empty()) return;
    const AddTarget place = placeTarget(placeIndex);
    // Only the first selected entry is checked: if it is already at the chosen place, nothing
    // moves.
    if (desktop::isAtPlace(entries.front()->record, place)) return;
    TQVListView *destination = nullptr;
    // Moved rows are selected only in a list that shows the target: the RAM list, or the card list
    // when the target is the selected tab's place; otherwise no list selects them.
    if (place.kind == qv::kLocationRam) destination = ramList_;
    else if (const TQVCard *current = currentPlace(); current && current->kind == place.kind &&
                                                      current->identity == place.identity)
        destination = cardList_;
    moveRows(activeList_, place, MoveWay::LocationChoice, destination);
}

void TQVPapyrineMainForm::moveRows(TQVListView *source, const AddTarget &place, MoveWay way,
                                   TQVListView *destination) {
    if (!commitActiveEdit() || !hasPlugins()) return;
    std::vector<TQVDBRecord *> entries;
    for (int p : source->selectedPositions())
        if (TQVDBRecord *e = source->entries()->row(p).entry) entries.push_back(e);
    if (entries.empty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destination's old selection is cleared so that only the moved rows end up selected; a
    // drop onto a tab keeps the current selection.
    if (destination && way != MoveWay::OntoTab) destination->clearSelection();
    desktop::EntryMover mover(*data_.plugins(), data_.files(), data_.settings(), &nameQuestion_);
    std::vector<desktop::AddFailure> failures;
    for (TQVDBRecord *e : entries) {
        // Entries already at the place are skipped, and they are not reported as failures.
        if (desktop::isAtPlace(e->record, place)) continue;
        const std::string file = desktop::fileNameOf(e->record.desktopPath);
        // A returned code means the move failed; the entry is reported by file name and the other
        // entries are still moved.
        if (const auto code = mover.move(*e, place, way)) {
            failures.push_back({file, *code});
            continue;
        }
        // The lists follow the move themselves; the destination selects it.
        if (destination && way != MoveWay::OntoTab) selectRowOf(destination, *e);
    }
    if (way == MoveWay::BetweenLists) {
        for (TQVListView *list : {ramList_, cardList_}) {
            const auto selected = list->selectedPositions();
            if (!selected.empty()) list->scrollTo(list->entries()->index(selected.front(), 0));
        }
    }
    // Focus follows the rows after a drag between lists even when some fail, but for a command or
    // location choice only when all of them moved.
    if (destination && way != MoveWay::OntoTab && (way == MoveWay::BetweenLists || failures.empty())) {
        destination->setFocus();
        setActiveList(destination);
    }
    // The counts follow every move, a drop on a tab included.
    updateRamInfo();
    updateCardInfo();
    // The wait cursor is restored before the failure list, so a dialog shown there does not keep
    // it.
    QApplication::restoreOverrideCursor();
    showDetails();
    showFailureList(this, desktop::moveFailuresHeading(way), failures);
}

// ---- drags ---------------------------------------------------------------------------

bool TQVPapyrineMainForm::canAcceptFiles(const QMimeData *mime) const {
    // Files need plugins, at least one user in the selector and a non-empty path list from the
    // drop.
    return hasPlugins() && menus_->userSelector->count() > 0 && !droppedPaths(mime).empty();
}

bool TQVPapyrineMainForm::cardDragEvent(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // Other events return false so the lists handle them as usual.
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop && type != QEvent::DragLeave)
        return false;
    const bool ramTarget = watched == ramList_ || watched == ramList_->viewport();
    const bool cardTarget = watched == cardList_ || watched == cardList_->viewport();
    if (!ramTarget && !cardTarget) return false;
    if (type == QEvent::DragLeave) {
        if (cardTarget) activation_->stop();
        // Only the card list's leave is consumed; that is where file drags start the activation
        // timer.
        return cardTarget;
    }
    auto *drag = static_cast<QDropEvent *>(event);
    const QString rows = rowDragSource(drag->mimeData());
    // rowDragSource names the list the rows were dragged from; an empty name means a file drag.
    if (rows.isEmpty() && ramTarget) return false;   // files for RAM: the RAM list's own handling
    const bool fromRam = rows == ramList_->objectName(), fromCards = rows == cardList_->objectName();
    bool accept = false;
    if (rows.isEmpty()) {
        accept = canAcceptFiles(drag->mimeData()) && currentPlace();
        if (type != QEvent::Drop && !activation_->isActive()) activation_->start();
        if (type == QEvent::Drop) activation_->stop();
    } else {
        accept = hasPlugins() && ((ramTarget && fromCards) || (cardTarget && fromRam && currentPlace()));
    }
    // Refused drags are still consumed, so the list's own drop handling cannot accept them.
    if (!accept) {
        drag->ignore();
        return true;
    }
    drag->acceptProposedAction();
    if (type != QEvent::Drop) return true;
    if (rows.isEmpty()) {
        const AddTarget target = AddTarget::of(*currentPlace());
        const auto paths = normalPaths(droppedPaths(drag->mimeData()));
        // Added after the drop has ended, so that the dragging program is free.
        QTimer::singleShot(0, this, [this, target, paths] { addFiles(target, paths); });
    } else {
        const AddTarget target = ramTarget ? AddTarget::ram() : AddTarget::of(*currentPlace());
        TQVListView *source = fromRam ? ramList_ : cardList_;
        TQVListView *destination = ramTarget ? ramList_ : cardList_;
        // Rows from a list onto itself never get here: the accept test above refuses same-list
        // drags.
        QTimer::singleShot(0, this, [this, source, target, destination] {
            moveRows(source, target, MoveWay::BetweenLists, destination);
        });
    }
    return true;
}

bool TQVPapyrineMainForm::acceptsTabDrop(const QMimeData *mime, int tab) const {
    const QString rows = rowDragSource(mime);
    // Files are accepted on any tab; rows from the card list only onto another tab, rows from RAM
    // onto every tab, the current one included.
    if (rows.isEmpty()) return canAcceptFiles(mime);
    if (!hasPlugins()) return false;
    if (rows == cardList_->objectName()) return tab != cardTabs_->currentIndex();
    return rows == ramList_->objectName();
}

void TQVPapyrineMainForm::tabDropped(const QMimeData *mime, int tab) {
    const int index = cardTabs_->tabData(tab).toInt();
    const AddTarget target = placeTarget(index);
    const QString rows = rowDragSource(mime);
    if (rows.isEmpty()) {
        // The files go to the tab they were dropped on, which is selected.
        const auto paths = normalPaths(droppedPaths(mime));
        cardTabs_->setCurrentIndex(tab);
        QTimer::singleShot(0, this, [this, target, paths] { addFiles(target, paths); });
        return;
    }
    TQVListView *source = rows == ramList_->objectName() ? ramList_ : cardList_;
    // A drop on an unselected tab moves rows to a place no list shows, so no destination is given;
    // moveRows then selects nothing and keeps focus.
    TQVListView *destination = tab == cardTabs_->currentIndex() ? cardList_ : nullptr;
    QTimer::singleShot(0, this, [this, source, target, destination] {
        moveRows(source, target, MoveWay::OntoTab, destination);
    });
}

// ---- the card manager ------------------------------------------------------------------

void TQVPapyrineMainForm::manageCardsCommand() {
    if (!commitActiveEdit() || !menus_->manageCards->isEnabled() || !data_.cards()) return;
    TFormCards dialog(this, *data_.cards(), data_.files());
    dialog.exec();
    // When the dialog reports changes, userChanged reloads the user's data, then the tab is
    // selected again by its position when that position still exists.
    if (!dialog.changed()) return;
    const int position = cardTabs_->currentIndex();
    userChanged();
    if (position >= 0 && position < cardTabs_->count()) cardTabs_->setCurrentIndex(position);
}

}  // namespace desk
