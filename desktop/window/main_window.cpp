/*
 * Main window: three columns (applications, the Palm device list over the memory-cards panel, file
 * details) fed from one DesktopData. The constructor builds the widgets, connects the menu actions
 * and restores the stored geometry; the first showEvent then selects the user, adds files passed
 * at start and starts the conduit thread. userChanged loads the user's files, categories and FTP
 * accounts, and reloadLists filters the records by place, application and category into rows for
 * the two list views. Selection changes go through showDetails to updateCommands, which enables
 * the menus. Files reach addFiles from the file dialog, from drops, from the command line or from
 * other programs through the window endpoint; handed-over files wait until no modal window is
 * open. The flags shown_ and fillingUsers_ hold back reactions during set-up and while the user
 * selector is refilled.
 */
#include "main_window.h"

#include "applications_panel.h"
#include "balloon_hints.h"
#include "panel_frames.h"

#include "cond_comm_thread.h"
#include "details_panel.h"

#include "demo_files.h"
#include "desktop_paths.h"
#include "desktop_shell.h"
#include "desktop_text.h"
#include "entry_edits.h"
#include "handheld_names.h"
#include "home.h"
#include "icons.h"
#include "registry.h"
#include "hand_over.h"
#include "status_codes.h"
#include "times.h"
#include "users_dialog.h"
#include "window_layout.h"
#include "window_state.h"
#include "window_texts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProgressDialog>
#include <QScreen>
#include <QSettings>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <QFileInfo>

#include <filesystem>

namespace desk {

using desktop::TQVDBRecord;

namespace {

// Adds with more files than this show their progress.
constexpr size_t kProgressThreshold = 20;
// How long a drag hovers before the window comes to the front.
constexpr int kDragActivationMs = 1000;
// How often handed-over files look again whether a modal window went.
constexpr int kModalRetryMs = 100;

// Converts a std::string to a QString through fromStdString, which reads the bytes as UTF-8.
QString q(const std::string &text) { return QString::fromStdString(text); }

// When the OLE date has no civil form, the result is an empty string, so the Date column shows
// blank instead of an invalid date.
QString dateText(double oleDate) {
    const auto civil = platform::civilFromOleDate(oleDate);
    if (!civil) return {};
    return QLocale::system().toString(QDate(civil->year, civil->month, civil->day), QLocale::ShortFormat);
}

}  // namespace

// The order of steps is required: menus_ must exist before the panel builders and connectSignals
// use its actions; the details panel must exist before connectSignals connects F2 to it; the lists
// must exist before followTable. The application-wide event filter is installed last.
TQVPapyrineMainForm::TQVPapyrineMainForm(desktop::DesktopData &data, std::vector<std::string> pendingFiles,
                                         QWidget *parent)
    : QMainWindow(parent), data_(data), pendingFiles_(std::move(pendingFiles)), nameQuestion_(this) {
    setObjectName(qv::protocol::kDesktopWindowClass);
    setWindowTitle(kCaption);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kDesignWidth, kDesignHeight);
    // iniValue returns its fallback "@@@" when the INI file is missing or has no URL/WebSite key,
    // so the Help menu's web item is kept only in that case.
    menus_ = std::make_unique<MainMenus>(*this, iniValue("WebSite", "@@@") == "@@@");
    columns_ = new QSplitter(Qt::Horizontal);
    columns_->setObjectName("Columns");
    columns_->setChildrenCollapsible(false);
    columns_->addWidget(buildApplicationsPanel());
    columns_->addWidget(buildMainPanel());
    columns_->addWidget(buildDetailsPanel());
    // Only the middle column stretches, so resizing the window changes the list width. The initial
    // widths give each side panel its default and the rest of the design width to the middle.
    columns_->setStretchFactor(1, 1);
    columns_->setSizes({kApplicationsDefaultWidth, kDesignWidth - kApplicationsDefaultWidth - kDetailsDefaultWidth,
                        kDetailsDefaultWidth});
    setCentralWidget(columns_);
    statusBar()->setObjectName("StatusBar");
    balloons_ = new BalloonHints(this);
    // Single-shot timer: eventFilter starts it while a drag hovers and stops it on leave or drop;
    // if it runs out, the window comes to the front.
    activation_ = new QTimer(this);
    activation_->setSingleShot(true);
    activation_->setInterval(kDragActivationMs);
    connect(activation_, &QTimer::timeout, this, &TQVPapyrineMainForm::restoreFromOutside);
    followTable();
    connectSignals();
    fillUserSelector();
    fillApplications();
    restoreWindowState();
    // The filter is installed on qApp, so eventFilter sees events for every object. cardDragEvent
    // and detailsPanel_->applicationEvent depend on this. The destructor removes it.
    qApp->installEventFilter(this);
}

TQVPapyrineMainForm::~TQVPapyrineMainForm() {
    // The conduit thread is stopped first, then the application-wide filter that the constructor
    // installed is removed.
    stopConduitThread();
    qApp->removeEventFilter(this);
}

// Both a null plugin set and an empty one count as having no plugins. Listing, adding and drop
// acceptance all depend on this check.
bool TQVPapyrineMainForm::hasPlugins() const { return data_.plugins() && !data_.plugins()->empty(); }

// Commands call this first and stop when it returns false, so an edit in the details panel that
// cannot be committed is not lost behind the command. closeEvent refuses the close in the same
// case.
bool TQVPapyrineMainForm::commitActiveEdit() { return detailsPanel_->commitActiveEdit(); }

// ---- building -------------------------------------------------------------

QWidget *TQVPapyrineMainForm::buildApplicationsPanel() {
    applicationsPanel_ = new ApplicationsPanel;
    connect(applicationsPanel_, &ApplicationsPanel::closeClicked, this,
            [this] { togglePanel(applicationsPanel_, menus_->applicationsToggle, false); });
    return applicationsPanel_;
}

QWidget *TQVPapyrineMainForm::buildMainPanel() {
    mainPanel_ = new QWidget;
    mainPanel_->setObjectName("MainPanel");
    mainPanel_->setMinimumWidth(kMainPanelMinimum);
    auto *layout = new QVBoxLayout(mainPanel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar("Palm Device", "PalmDeviceTitle"));
    mainSplitter_ = new QSplitter(Qt::Vertical);
    mainSplitter_->setObjectName("MainSplitter");
    mainSplitter_->setChildrenCollapsible(false);
    auto *ramArea = new QWidget;
    ramArea->setMinimumHeight(kRamAreaMinimum);
    auto *ramLayout = new QVBoxLayout(ramArea);
    ramLayout->setContentsMargins(0, 0, 0, 0);
    ramLayout->setSpacing(0);
    // The RAM list starts as activeList_, so selectedEntries and updateCommands have a list to
    // read before any card is chosen.
    ramList_ = new TQVListView(kRamEmptyText);
    ramList_->setObjectName("QVListViewPalmFiles");
    activeList_ = ramList_;
    ramList_->setAcceptDrops(true);
    ramList_->viewport()->setAcceptDrops(true);
    ramList_->setContextMenuPolicy(Qt::CustomContextMenu);
    ramLayout->addWidget(ramList_);
    ramInfo_ = infoLine("RamInfo");
    ramLayout->addWidget(ramInfo_);
    mainSplitter_->addWidget(ramArea);

    cardsPanel_ = new QWidget;
    cardsPanel_->setObjectName("PanelMemoryCards");
    cardsPanel_->setMinimumHeight(kCardsPanelMinimum);
    cardsPanel_->setAutoFillBackground(true);
    auto *cardsLayout = new QVBoxLayout(cardsPanel_);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(0);
    QToolButton *close = nullptr;
    QWidget *cardsBar = titleBar("Memory Cards", "MemoryCardsTitle", &close);
    // Takes the first QLabel inside the title bar, which holds the "Memory Cards" title text.
    cardsTitle_ = cardsBar->findChild<QLabel *>();
    cardsLayout->addWidget(cardsBar);
    // titleBar fills close through its pointer argument; the button hides the panel and unchecks
    // cardsToggle.
    connect(close, &QToolButton::clicked, this, [this] { togglePanel(cardsPanel_, menus_->cardsToggle, false); });
    // The card view is kept with the window state; its selector stays hidden.
    cardViewSelector_ = new QComboBox(cardsPanel_);
    cardViewSelector_->setObjectName("ComboBoxCardView");
    // One item is added per CardView value, so an item's index equals the enum value. Both this
    // setCurrentIndex and restoreWindowState's setCurrentIndex(s.cardView) rely on that.
    for (int v = 0; v < desktop::kCardViewCount; ++v) cardViewSelector_->addItem(desktop::cardViewName(desktop::CardView(v)));
    cardViewSelector_->setCurrentIndex(int(cardView_));
    cardViewSelector_->hide();
    cardTabs_ = new TQVCardTabBar;
    cardTabs_->setObjectName("CardTabs");
    cardTabs_->setFixedHeight(22);
    cardTabs_->setDrawBase(true);
    cardTabs_->setExpanding(false);
    cardsLayout->addWidget(cardTabs_);
    cardList_ = new TQVListView(kCardEmptyText);
    cardList_->setObjectName("QVListViewCardFiles");
    cardList_->setAcceptDrops(true);
    cardList_->viewport()->setAcceptDrops(true);
    cardList_->setContextMenuPolicy(Qt::CustomContextMenu);
    cardsLayout->addWidget(cardList_);
    cardsEmpty_ = new QLabel;
    cardsEmpty_->setObjectName("CardsEmptyText");
    cardsEmpty_->setAlignment(Qt::AlignCenter);
    cardsEmpty_->setWordWrap(true);
    // The empty-state label gets stretch 1, so it takes the spare height of the cards panel.
    cardsLayout->addWidget(cardsEmpty_, 1);
    cardInfo_ = infoLine("CardInfo");
    cardsLayout->addWidget(cardInfo_);
    mainSplitter_->addWidget(cardsPanel_);
    mainSplitter_->setStretchFactor(0, 1);
    // These are initial sizes only; restoreWindowState replaces them when a stored state exists.
    mainSplitter_->setSizes({400, 180});
    layout->addWidget(mainSplitter_);
    return mainPanel_;
}

QWidget *TQVPapyrineMainForm::buildDetailsPanel() {
    // The panel gets callbacks instead of list pointers, so each time it needs them it asks the
    // window for the current selection and place. It therefore follows whichever list is active.
    detailsPanel_ = new DetailsPanel(
        data_, nameQuestion_, [this] { return selectedEntries(); },
        [this](int placeIndex) { return placeTarget(placeIndex); });
    connect(detailsPanel_, &DetailsPanel::closeClicked, this,
            [this] { togglePanel(detailsPanel_, menus_->detailsToggle, false); });
    connect(detailsPanel_, &DetailsPanel::openFileClicked, this, &TQVPapyrineMainForm::openFileCommand);
    return detailsPanel_;
}

void TQVPapyrineMainForm::connectSignals() {
    // add and addToRam go to the same slot; addFilesCommand uses sender() to tell the toolbar's
    // add from the menu's addToRam.
    connect(menus_->add, &QAction::triggered, this, &TQVPapyrineMainForm::addFilesCommand);
    connect(menus_->addToRam, &QAction::triggered, this, &TQVPapyrineMainForm::addFilesCommand);
    connect(menus_->remove, &QAction::triggered, this, &TQVPapyrineMainForm::removeCommand);
    connect(menus_->open, &QAction::triggered, this, &TQVPapyrineMainForm::openFileCommand);
    connect(menus_->openFolder, &QAction::triggered, this, &TQVPapyrineMainForm::openFolderCommand);
    connect(menus_->findMissing, &QAction::triggered, this, &TQVPapyrineMainForm::findMissingCommand);
    connect(menus_->exit, &QAction::triggered, this, &QWidget::close);
    // Called without a user, refreshUsers keeps the user selected at the time, if that user still
    // exists.
    connect(menus_->refresh, &QAction::triggered, this, [this] { refreshUsers(); });
    connect(menus_->applicationsToggle, &QAction::toggled, this,
            [this](bool on) { togglePanel(applicationsPanel_, menus_->applicationsToggle, on); });
    connect(menus_->detailsToggle, &QAction::toggled, this,
            [this](bool on) { togglePanel(detailsPanel_, menus_->detailsToggle, on); });
    connect(menus_->cardsToggle, &QAction::toggled, this, [this](bool on) { togglePanel(cardsPanel_, menus_->cardsToggle, on); });
    connect(menus_->restoreView, &QAction::triggered, this, &TQVPapyrineMainForm::restoreDefaultView);
    connect(menus_->users, &QAction::triggered, this, &TQVPapyrineMainForm::editUsersCommand);
    connect(menus_->preferences, &QAction::triggered, this, &TQVPapyrineMainForm::preferencesCommand);
    connect(menus_->backupFolder, &QAction::triggered, this, &TQVPapyrineMainForm::backupFolderCommand);
    connect(menus_->help, &QAction::triggered, this, &TQVPapyrineMainForm::openGuide);
    connect(menus_->web, &QAction::triggered, this, &TQVPapyrineMainForm::openWebSite);
    connect(menus_->support, &QAction::triggered, this, &TQVPapyrineMainForm::openSupport);
    connect(menus_->about, &QAction::triggered, this, &TQVPapyrineMainForm::showAbout);
    connect(menus_->logo, &QToolButton::clicked, this, &TQVPapyrineMainForm::openWebSite);
    connect(menus_->listRemove, &QAction::triggered, this, &TQVPapyrineMainForm::removeCommand);
    connect(menus_->listOpen, &QAction::triggered, this, &TQVPapyrineMainForm::openFileCommand);
    connect(menus_->listOpenFolder, &QAction::triggered, this, &TQVPapyrineMainForm::openFolderCommand);
    connect(menus_->listFindMissing, &QAction::triggered, this, &TQVPapyrineMainForm::findMissingCommand);
    // aboutToShow counts the selection of activeList_ at the moment the menu opens, so the enabled
    // state matches the list the right-click was on.
    connect(menus_->listMenu, &QMenu::aboutToShow, this, [this] {
        prepareListMenu(activeList_);
        menus_->enableListMenu(activeList_->selectedPositions().size());
    });
    // The F2 action has no menu entry; added to the window, its shortcut works anywhere in it and
    // moves focus to the name field of the details panel.
    auto *rename = new QAction(this);
    rename->setShortcut(Qt::Key_F2);
    addAction(rename);
    connect(rename, &QAction::triggered, detailsPanel_, &DetailsPanel::focusName);
    // fillingUsers_ is set while the selector is refilled or set in code, so clearing and
    // refilling the box does not run userChanged once per item.
    connect(menus_->userSelector, &QComboBox::currentIndexChanged, this, [this] {
        if (!fillingUsers_) userChanged();
    });
    // activated fires only on a user's choice, not when fillCategorySelectors resets the index to
    // 0, so a refill does not reload the lists twice.
    connect(menus_->categorySelector, &QComboBox::activated, this, [this] { reloadLists(); });
    connect(applicationsPanel_, &ApplicationsPanel::filterChanged, this, [this] {
        // Before the first show the lists are not reloaded here; firstShow's userChanged loads
        // them.
        if (shown_) reloadLists();
    });
    connect(ramList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { showDetails(); });
    connect(ramList_, &TQVListView::activatedRow, this, [this] { openFileCommand(); });
    connect(ramList_, &TQVListView::deletePressed, this, &TQVPapyrineMainForm::removeCommand);
    // A right-click first makes the RAM list active, so the pop-up acts on it and counts its
    // selection.
    connect(ramList_, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        setActiveList(ramList_);
        menus_->listMenu->popup(ramList_->viewport()->mapToGlobal(p));
    });
    connectCardSignals();
    // The viewport needs the filter too, because drag and drop events reach a list view's
    // viewport, not the view itself.
    for (QObject *target : {static_cast<QObject *>(ramList_->viewport()), static_cast<QObject *>(ramList_),
                            static_cast<QObject *>(applicationsPanel_), static_cast<QObject *>(detailsPanel_)})
        target->installEventFilter(this);
}

// Each list follows the files table: a record appears when the predicate holds, shown as the row
// makeRow builds.
void TQVPapyrineMainForm::followTable() {
    const auto makeRow = [this](TQVDBRecord &e) { return this->makeRow(e); };
    ramList_->entries()->follow(
        data_.files(),
        [](const TQVDBRecord &e) { return e.record.removed != 1 && e.record.locationKind == qv::kLocationRam; },
        makeRow);
    cardList_->entries()->follow(
        data_.files(),
        [this](const TQVDBRecord &e) {
            // The card predicate reads currentPlace each time it runs, so with no place selected
            // no record matches.
            const desktop::TQVCard *place = currentPlace();
            return place && e.record.removed != 1 && desktop::isAtPlace(e.record, desktop::AddTarget::of(*place));
        },
        makeRow);
}

// ---- start ----------------------------------------------------------------

bool TQVPapyrineMainForm::listenForMessages(std::string &error) {
    // On failure the endpoint is null, error holds the reason and false is returned; main prints
    // it and the window still runs.
    endpoint_ = platform::WindowEndpoint::create(
        qv::protocol::kDesktopWindowClass, [this](const platform::WindowMessage &m) { return handleMessage(m); },
        [this](const platform::CopyDataBlock &b) { return handleCopyData(b); }, &error);
    if (!endpoint_) return false;
    // The endpoint's descriptor becomes readable when messages wait; processPending then runs on
    // the GUI thread and calls handleMessage or handleCopyData.
    notifier_ = new QSocketNotifier(endpoint_->notifyFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { endpoint_->processPending(); });
    return true;
}

void TQVPapyrineMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // shown_ makes firstShow run only once; later show() calls, as from restoreFromOutside, do not
    // repeat it.
    if (!shown_) {
        shown_ = true;
        firstShow();
    }
}

void TQVPapyrineMainForm::firstShow() {
    // The default user is preselected with fillingUsers_ set, so userChanged runs just once,
    // further down. A user not found in the selector falls back to the first item.
    if (const auto user = data_.defaultUser()) {
        const int index = menus_->userSelector->findData(QVariant::fromValue(*user));
        fillingUsers_ = true;
        menus_->userSelector->setCurrentIndex(index >= 0 ? index : 0);
        fillingUsers_ = false;
    }
    if (!hasPlugins()) {
        for (QWidget *w : std::initializer_list<QWidget *>{applicationsPanel_, mainPanel_, detailsPanel_})
            w->setEnabled(false);
        menus_->users->setEnabled(false);
        // The error is queued with a zero timeout, so it appears after the window is on screen and
        // not in the middle of showEvent.
        QTimer::singleShot(0, this, [this] {
            showError(this, QString(kDamagedInstallation).arg(kProductName));
        });
    }
    if (!pendingFiles_.empty())
        QTimer::singleShot(0, this, [this] {
            // The list is moved out and cleared before the add, so the files are added only once
            // even if this lambda ran again.
            auto files = std::move(pendingFiles_);
            pendingFiles_.clear();
            addFilesToRam(files);
        });
    updateCommands();
    userChanged();
    const auto stored = loadWindowState();
    const auto place = stored ? desktop::parsePlace(stored->cardTab) : std::nullopt;
    // A stored tab that is missing or cannot be parsed, or whose place is gone, falls back to the
    // first present card.
    if (!place || !selectPlaceTab(place->kind, place->identity)) selectFirstPresentCard();
    startConduitThread();
    // Queued after the lists are filled: if nothing is selected, the first RAM row becomes
    // current, so the details panel has something to show.
    QTimer::singleShot(0, this, [this] {
        if (ramList_->entries()->rowCount() > 0 && ramList_->selectedPositions().empty())
            ramList_->setCurrentIndex(ramList_->entries()->index(0, 0));
    });
}

// ---- messages from other programs ------------------------------------------

intptr_t TQVPapyrineMainForm::handleMessage(const platform::WindowMessage &message) {
    // Every case returns 0. The work is done here, or queued for those that may take long.
    switch (message.message) {
    case qv::protocol::kRestoreMessage: restoreFromOutside(); return 0;
    case qv::protocol::kInstallDemoFilesMessage:
        // Answered first: the installation may take a while.
        QTimer::singleShot(0, this, &TQVPapyrineMainForm::installDemoFilesCommand);
        return 0;
    case kShowConduitWindowMessage: conduitWantsStart(); return 0;
    case qv::protocol::kReloadUserMessage:
        // Only values from 0 to UINT32_MAX are taken as a user id; -1, for example, is ignored,
        // and neither the users nor the card are refreshed.
        if (message.lParam >= 0 && message.lParam <= intptr_t(UINT32_MAX)) {
            refreshUsers(uint32_t(message.lParam));
            selectFirstPresentCard();
        }
        return 0;
    default:
        // The list of WM_USER+16 is an address in the sender; the others
        // are the window's own.
        return 0;
    }
}

intptr_t TQVPapyrineMainForm::handleCopyData(const platform::CopyDataBlock &block) {
    // Only blocks with dwData 0 and decodable paths are taken, and they answer 1; anything else
    // answers 0. The files are added later, so the sender is not held up by the add.
    if (block.dwData != 0) return 0;
    auto paths = decodeHandOver(block.bytes);
    if (!paths) return 0;
    handOverLater(std::move(*paths));
    return 1;
}

void TQVPapyrineMainForm::handOverLater(std::vector<std::string> paths) {
    for (std::string &p : paths) {
        std::error_code ec;
        // The sender's folder is unknown: a relative path is taken as it is.
        const auto absolute = std::filesystem::path(p).is_absolute() ? std::filesystem::path(p)
                                                                    : std::filesystem::absolute(p, ec);
        handedOver_.push_back(absolute.lexically_normal().string());
    }
    // Each handover queues a call, but the first call adds everything collected; later calls find
    // handedOver_ empty and return.
    QTimer::singleShot(0, this, &TQVPapyrineMainForm::addHandedOverFiles);
}

void TQVPapyrineMainForm::addHandedOverFiles() {
    if (handedOver_.empty()) return;
    // While a modal dialog is open, or before the first show, the add is retried every 100 ms, so
    // it never starts beneath another dialog.
    if (QApplication::activeModalWidget() || !shown_) {
        QTimer::singleShot(kModalRetryMs, this, &TQVPapyrineMainForm::addHandedOverFiles);
        return;
    }
    // Moved out before the add, so files handed over during the add collect in a fresh list for
    // the next call.
    auto paths = std::move(handedOver_);
    handedOver_.clear();
    addFilesToRam(paths);
}

void TQVPapyrineMainForm::restoreFromOutside() {
    // showNormal first, because show() alone does not restore a minimized window; raise and
    // activateWindow then bring it to the front.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void TQVPapyrineMainForm::installDemoFilesCommand() {
    // Any exception is caught here, so a failed install started by another program's message does
    // not leave the Qt event loop.
    try {
        desktop::installDemoFiles(data_);
        // The last stored user is selected again when it is set (zero or more); otherwise
        // refreshUsers keeps the current choice.
        refreshUsers(data_.lastUser() >= 0 ? std::optional<uint32_t>(uint32_t(data_.lastUser())) : std::nullopt);
    } catch (...) {
    }
}

// ---- users and lists ---------------------------------------------------------

std::optional<uint32_t> TQVPapyrineMainForm::selectedUser() const {
    // With an empty selector, or no item selected, there is no user; otherwise the user's id is
    // the item's data.
    if (menus_->userSelector->currentIndex() < 0) return std::nullopt;
    return menus_->userSelector->currentData().value<uint32_t>();
}

void TQVPapyrineMainForm::fillUserSelector() {
    fillingUsers_ = true;
    menus_->userSelector->clear();
    // Users are listed only when the user list is active. Otherwise the selector stays empty and
    // userChanged reports a broken HotSync installation.
    if (data_.palmUsers().active())
        for (const desktop::PalmUser &u : data_.palmUsers().users())
            menus_->userSelector->addItem(q(u.name), QVariant::fromValue(u.id));
    fillingUsers_ = false;
}

// The user is chosen in this order: the requested one, the current one, then the registry's
// LastUserName. If none is found the index is -1, so no user is selected and userChanged clears
// the files. For example, deleting the selected user in the users dialog falls through to the
// registry name.
void TQVPapyrineMainForm::refreshUsers(std::optional<uint32_t> select) {
    if (!select) select = selectedUser();
    fillUserSelector();
    if (menus_->userSelector->count() > 0) {
        int index = select ? menus_->userSelector->findData(QVariant::fromValue(*select)) : -1;
        if (index < 0) {
            const auto last = platform::Registry::readString(platform::Hive::CurrentUser,
                                                             desktop::kPalmPreferencesKey, "LastUserName");
            const auto id = last ? data_.palmUsers().idFromName(*last) : std::nullopt;
            index = id ? menus_->userSelector->findData(QVariant::fromValue(*id)) : -1;
        }
        fillingUsers_ = true;
        menus_->userSelector->setCurrentIndex(index);
        fillingUsers_ = false;
    }
    userChanged();
}

// categories_ is cleared first, so no row is built with the previous user's categories. All paths
// end by refilling the lists and details so the window matches the new user.
void TQVPapyrineMainForm::userChanged() {
    categories_.clear();
    if (!hasPlugins()) {
        showWithoutPlugins();
        reloadLists();
        showDetails();
        return;
    }
    const auto user = selectedUser();
    if (!user) {
        // With no user the files table is emptied, so both followed lists show nothing.
        data_.files().clear();
        rebuildCardPlaces();
        fillCategorySelectors();
        reloadLists();
        showDetails();
        updateCommands();
        if (!data_.palmUsers().active()) showError(this, desktop::kBadHotSyncInstallation);
        return;
    }
    std::string problem;
    // The panels are refilled even when loading fails; the problem is reported last, over a
    // consistent window.
    const bool loaded = data_.selectUser(*user, problem);
    detailsPanel_->setPreviewUser(menus_->userSelector->currentText().toStdString());
    rebuildCardPlaces();
    // The categories must be loaded before the selectors and the lists, because makeRow and the
    // category filter both read categories_.
    categories_ = data_.plugins()->palmCategories(data_.userDirectory());
    fillCategorySelectors();
    fillInternetStorage();
    reloadLists();
    showDetails();
    updateCommands();
    if (!loaded) showError(this, q(problem));
}

// Without a plug-in nothing can be listed, yet every part of the window
// shows what it would hold, disabled: "All" categories, the memory-cards
// panel's own text and the Internet Storage menu's default server.
void TQVPapyrineMainForm::showWithoutPlugins() {
    rebuildCardPlaces();
    fillCategorySelectors();
    menus_->categorySelector->setEnabled(false);
    menus_->internetMenu->clear();
    addDefaultFtpItem();
    menus_->internetMenu->menuAction()->setEnabled(false);
}

void TQVPapyrineMainForm::addDefaultFtpItem() {
    QAction *ftp = menus_->internetMenu->addAction("Tarvoc FTP");
    ftp->setStatusTip("Connect to Tarvoc FTP");
    // The default entry connects to kDefaultFtpHost on port 21 with no user name or password.
    connect(ftp, &QAction::triggered, this, [] { openWithDesktop(ftpAddress(kDefaultFtpHost, 21, {}, {})); });
}

void TQVPapyrineMainForm::fillInternetStorage() {
    menus_->internetMenu->clear();
    ftpAccounts_ = desktop::FtpAccounts();
    ftpAccounts_ = data_.plugins()->loadFtpAccounts(data_.userDirectory());
    const QVDP_FtpAccounts &list = ftpAccounts_.list();
    auto text = [](const char *t) { return t ? QString::fromUtf8(t) : QString(); };
    // A null items array or a count of 0 yields no accounts and the default entry is added. Null
    // strings become empty text.
    for (uint32_t i = 0; list.items && i < list.count; ++i) {
        const QVDP_FtpAccount &account = list.items[i];
        QAction *item = menus_->internetMenu->addAction(text(account.accountName));
        item->setStatusTip(QString("Connect to %1").arg(item->text()));
        const QString address =
            ftpAddress(text(account.host), account.port, text(account.userName), text(account.password));
        // Each item captures its own address by value, so it stays valid after the loop and the
        // account list change.
        connect(item, &QAction::triggered, this, [address] { openWithDesktop(address); });
    }
    if (menus_->internetMenu->isEmpty()) addDefaultFtpItem();
}

void TQVPapyrineMainForm::fillCategorySelectors() {
    const auto choices = desktop::categoryChoices(categories_);
    menus_->categorySelector->clear();
    // "All" always comes first with kAllCategories. The details panel gets the same choices
    // without it.
    menus_->categorySelector->addItem("All", desktop::kAllCategories);
    for (const desktop::CategoryChoice &c : choices) menus_->categorySelector->addItem(q(c.name), c.id);
    menus_->categorySelector->setCurrentIndex(0);
    detailsPanel_->setCategories(choices);
}

void TQVPapyrineMainForm::fillApplications() { applicationsPanel_->fill(hasPlugins() ? data_.plugins() : nullptr); }

uint32_t TQVPapyrineMainForm::toolbarCategory() const {
    // When no item is selected, the filter means all categories.
    return menus_->categorySelector->currentIndex() < 0 ? desktop::kAllCategories
                                                 : menus_->categorySelector->currentData().toUInt();
}

uint32_t TQVPapyrineMainForm::applicationFilter() const { return applicationsPanel_->filter(); }

QIcon TQVPapyrineMainForm::iconFor(const std::string &path) {
    // The cache key is the lowercased extension, so "A.PDF" and "b.pdf" share one lookup. Files
    // without an extension share the empty key.
    const std::string ext = desktop::lowerAscii(desktop::extensionOf(desktop::fileNameOf(path)));
    auto it = iconCache_.find(ext);
    if (it != iconCache_.end()) return it->second;
    static QMimeDatabase mimes;
    // MatchExtension decides the type from the name alone, without reading the file, so the icon
    // works for missing desktop files too.
    const QMimeType type = mimes.mimeTypeForFile(q(path), QMimeDatabase::MatchExtension);
    // The theme icon is tried first, then the type's generic icon, then the style's plain file
    // icon.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_FileIcon);
    return iconCache_[ext] = icon;
}

EntryRow TQVPapyrineMainForm::makeRow(TQVDBRecord &entry) {
    const qv::SyncFileRecord &r = entry.record;
    EntryRow row;
    // The row keeps a pointer into the files table, and selectedEntries reads it back from here.
    row.entry = &entry;
    row.name = q(r.handheldName);
    row.size = q(desktop::entrySizeText(entry));
    row.sizeValue = desktop::entrySizeValue(entry);
    row.type = q(data_.plugins()->formatName(int32_t(r.pluginId), int32_t(r.desktopFormat)));
    row.date = dateText(r.dateAdded);
    row.category = q(desktop::categoryName(categories_, r.palmCategory));
    row.statusCode = desktop::displayStatus(entry);
    row.status = qv::fileStatusShortText(row.statusCode);
    row.icon = iconFor(r.desktopPath);
    return row;
}

std::vector<EntryRow> TQVPapyrineMainForm::rowsAt(const desktop::AddTarget &place) {
    std::vector<EntryRow> rows;
    // Without plugins or a user there are no rows, matching the disabled state of the window.
    if (!hasPlugins() || !selectedUser()) return rows;
    const uint32_t category = toolbarCategory(), application = applicationFilter();
    desktop::TQVFileDatabase &files = data_.files();
    for (size_t i = 0; i < files.count(); ++i) {
        TQVDBRecord &e = files.at(i);
        const qv::SyncFileRecord &r = e.record;
        if (r.removed == 1 || !desktop::isAtPlace(r, place)) continue;
        // An application filter of UINT32_MAX lets every application through; any other value
        // keeps only that desktop category.
        if (application != UINT32_MAX && r.desktopCategory != application) continue;
        if (!desktop::passesCategoryFilter(categories_, category, r.palmCategory)) continue;
        rows.push_back(makeRow(e));
    }
    return rows;
}

void TQVPapyrineMainForm::reloadLists() {
    ramList_->entries()->setRows(rowsAt(desktop::AddTarget::ram()));
    // Rows are replaced first, then the RAM info line and the card list follow, and showDetails
    // runs last on the new selection.
    if (ramList_->entries()->rowCount() > 0) ramList_->scrollToTop();
    updateRamInfo();
    fillCardList();
    showDetails();
}

void TQVPapyrineMainForm::updateRamInfo() {
    QString text = QString::number(ramList_->entries()->rowCount()) + " file(s)";
    // For example, with no value from the last HotSync the line reads just "12 file(s)".
    if (data_.handheldFreeMemory() != desktop::kNoMemoryValue)
        text += ", " + q(desktop::memorySizeText(data_.handheldFreeMemory())) +
                " free memory left after last hotsync";
    ramInfo_->setText(text);
}

std::vector<TQVDBRecord *> TQVPapyrineMainForm::selectedEntries() const {
    std::vector<TQVDBRecord *> entries;
    for (int p : activeList_->selectedPositions())
        if (TQVDBRecord *e = activeList_->entries()->row(p).entry) entries.push_back(e);
    return entries;
}

// ---- details -------------------------------------------------------------------

void TQVPapyrineMainForm::showDetails() {
    // A hidden panel is filled again when it is shown.
    if (detailsPanel_->isVisible() || !shown_) detailsPanel_->showSelection();
    updateCommands();
}

// The Find Missing label applies only when exactly one entry is selected and it is missing its
// desktop file. Adding needs plugins and at least one user in the selector.
void TQVPapyrineMainForm::updateCommands() {
    const auto entries = selectedEntries();
    menus_->enableForSelection(activeList_->selectedPositions().size(),
                               entries.size() == 1 && desktop::displayStatus(*entries.front()) == qv::kMissingDesktopFile);
    menus_->enableAdding(hasPlugins() && menus_->userSelector->count() > 0);
}

void TQVPapyrineMainForm::togglePanel(QWidget *panel, QAction *action, bool visible) {
    panel->setVisible(visible);
    // The blocker keeps setChecked from emitting toggled, which would call togglePanel again.
    QSignalBlocker block(action);
    action->setChecked(visible);
    // The details panel is not refilled while hidden, so showing it refills it.
    if (panel == detailsPanel_ && visible) showDetails();
}

void TQVPapyrineMainForm::restoreDefaultView() {
    using Panel = std::pair<QWidget *, QAction *>;
    // Only hidden panels are shown; panels already visible keep their sizes.
    for (auto [panel, action] : {Panel{applicationsPanel_, menus_->applicationsToggle}, Panel{detailsPanel_, menus_->detailsToggle},
                                 Panel{cardsPanel_, menus_->cardsToggle}})
        if (!panel->isVisible()) togglePanel(panel, action, true);
}

// ---- adding --------------------------------------------------------------------

void TQVPapyrineMainForm::addFilesCommand() {
    // The Insert shortcut still arrives here, so the enabled check also stops it when adding is
    // not allowed.
    if (!commitActiveEdit() || !menus_->add->isEnabled()) return;
    // With places besides the handheld, the button asks where to.
    if (sender() == menus_->add && menus_->locationMenu->actions().size() > 1) {
        menus_->locationMenu->popup(menus_->addButton->mapToGlobal(QPoint(0, menus_->addButton->height())));
        return;
    }
    const QStringList files = QFileDialog::getOpenFileNames(this, "Select Files to Add", QString(), "All Files (*)");
    std::vector<std::string> paths;
    for (const QString &f : files) paths.push_back(f.toStdString());
    // A cancelled dialog gives no files and nothing is added; focus still returns to the RAM list.
    if (!paths.empty()) addFiles(desktop::AddTarget::ram(), paths);
    ramList_->setFocus();
}

void TQVPapyrineMainForm::addFilesToRam(const std::vector<std::string> &paths) {
    // Command-line and handed-over files do not pass the add action's enabled check, so this
    // repeats its conditions.
    if (!hasPlugins() || !selectedUser() || paths.empty()) return;
    addFiles(desktop::AddTarget::ram(), paths);
}

void TQVPapyrineMainForm::addFiles(const desktop::AddTarget &target, const std::vector<std::string> &paths) {
    desktop::FileAdder adder(*data_.plugins(), data_.files(), data_.settings(), &nameQuestion_);
    const uint32_t category = toolbarCategory();
    // "All" in the toolbar adds files with Palm category 0; any other choice becomes the new
    // files' category.
    adder.setPalmCategory(category == desktop::kAllCategories ? 0 : category);
    std::unique_ptr<QProgressDialog> progress;
    // Only batches larger than 20 files show progress: 21 files do, 20 do not. The dialog is
    // window-modal and its Cancel ends the batch because the callback then returns false.
    if (paths.size() > kProgressThreshold) {
        progress = std::make_unique<QProgressDialog>("Adding files...", "Cancel", 0, int(paths.size()), this);
        progress->setObjectName("AddProgress");
        progress->setWindowTitle(kProductName);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TQVListView *list = target.kind == qv::kLocationRam ? ramList_ : cardList_;
    // The selection is cleared so that only the added entries end up selected; the view then
    // scrolls to the last one.
    list->clearSelection();
    const desktop::AddReport report = desktop::addBatch(adder, target, paths, [&](size_t done) {
        if (!progress) return true;
        progress->setValue(int(done));
        return !progress->wasCanceled();
    });
    for (TQVDBRecord *entry : report.added) selectRowOf(list, *entry);
    progress.reset();
    const auto selected = list->selectedPositions();
    if (!selected.empty()) list->scrollTo(list->entries()->index(selected.back(), 0));
    updateRamInfo();
    updateCardInfo();
    // The wait cursor is restored before the failure list shows, so that message appears with the
    // normal cursor.
    QApplication::restoreOverrideCursor();
    showDetails();
    showFailureList(this, desktop::kAddFailuresHeading, report.failures);
}

void TQVPapyrineMainForm::dropFiles(const std::vector<std::string> &paths) {
    std::vector<std::string> absolute;
    // lexically_normal works on the text only, without touching the disk: "/a/./b/../c.pdf"
    // becomes "/a/c.pdf".
    for (const std::string &p : paths) absolute.push_back(std::filesystem::path(p).lexically_normal().string());
    addFiles(desktop::AddTarget::ram(), absolute);
}

// ---- file commands ---------------------------------------------------------------

void TQVPapyrineMainForm::removeCommand() {
    if (!commitActiveEdit()) return;
    TQVListView *list = activeList_;
    const auto positions = list->selectedPositions();
    if (positions.empty()) return;
    if (!confirm(this, "Are you sure you want to remove the selected file(s) from the list?")) return;
    std::vector<TQVDBRecord *> entries;
    // The entries are collected before removal, since the positions refer to rows that the removal
    // changes.
    for (int p : positions) entries.push_back(list->entries()->row(p).entry);
    // A non-empty result is a message about entries that were kept; it is shown after the info
    // lines and details are updated.
    const std::string kept = desktop::removeEntries(data_.files(), entries);
    updateRamInfo();
    updateCardInfo();
    showDetails();
    if (!kept.empty()) showError(this, q(kept));
}

void TQVPapyrineMainForm::openFileCommand() {
    if (!commitActiveEdit()) return;
    const auto entries = selectedEntries();
    if (entries.size() != 1) return;
    const QString path = q(entries.front()->record.desktopPath);
    // A missing file and a failed open produce the same error.
    if (!QFileInfo::exists(path) || !openWithDesktop(path)) showError(this, "Cannot open document.");
}

void TQVPapyrineMainForm::openFolderCommand() {
    if (!commitActiveEdit()) return;
    const auto entries = selectedEntries();
    // Nothing happens unless exactly one row is selected.
    if (entries.empty() || activeList_->selectedPositions().size() > 1) return;
    showInFolder(q(entries.front()->record.desktopPath));
}

void TQVPapyrineMainForm::findMissingCommand() {
    if (!commitActiveEdit()) return;
    const auto entries = selectedEntries();
    if (entries.size() != 1) return;
    TQVDBRecord &e = *entries.front();
    // The dialog starts at the entry's old path, so the user begins near the place the file was
    // before.
    const QString chosen = QFileDialog::getOpenFileName(this, "Select Files to Add", q(e.record.desktopPath),
                                                        "All Files (*)");
    if (chosen.isEmpty()) return;
    const std::string path = std::filesystem::path(chosen.toStdString()).lexically_normal().string();
    const desktop::EditOutcome outcome = desktop::relinkEntry(*data_.plugins(), data_.files(), e, path);
    if (!outcome.ok()) {
        showError(this, q(outcome.message));
        return;
    }
    // Details are refreshed only after a successful relink; on failure the message is shown and
    // nothing else changes.
    showDetails();
}

// ---- other commands -------------------------------------------------------------

void TQVPapyrineMainForm::editUsersCommand() {
    if (!commitActiveEdit()) return;
    TFormUsers dialog(this, data_.palmUsers());
    dialog.exec();
    // refreshUsers keeps the selected user if the dialog left it in place, else it falls back as
    // described there.
    refreshUsers();
}

QString TQVPapyrineMainForm::iniValue(const QString &key, const QString &fallback) const {
    // Values come from the [URL] group of PapyrineDesk.INI in the program folder; the fallback is
    // used when the file or the key is missing.
    const auto ini = platform::programFolder() / "PapyrineDesk.INI";
    if (!std::filesystem::exists(ini)) return fallback;
    QSettings settings(q(ini.string()), QSettings::IniFormat);
    return settings.value("URL/" + key, fallback).toString();
}

void TQVPapyrineMainForm::openGuide() {
    const QString guide = QApplication::applicationDirPath() + "/../share/doc/papyrine/" + kGuideFile;
    const QString beside = QApplication::applicationDirPath() + "/" + kGuideFile;
    // A guide beside the executable wins over the one under ../share/doc/papyrine;
    // canonicalFilePath resolves the ".." before it is opened.
    const QString found = QFileInfo::exists(beside) ? beside : guide;
    if (!QFileInfo::exists(found) || !openWithDesktop(QFileInfo(found).canonicalFilePath()))
        showError(this, kGuideMissing);
}

void TQVPapyrineMainForm::openWebSite() { openWithDesktop(iniValue("WebSite", kDefaultWebSite)); }
void TQVPapyrineMainForm::openSupport() { openWithDesktop("mailto:" + iniValue("Support", kDefaultSupport)); }

void TQVPapyrineMainForm::showAbout() {
    TFormAbout about(this, iniValue("WebSite", kDefaultWebSite), iniValue("Support", kDefaultSupport));
    // Both links are routed through openWithDesktop, the same opener the menu commands use.
    connect(about.findChild<QLabel *>("WebSiteLink"), &QLabel::linkActivated, this,
            [](const QString &link) { openWithDesktop(link); });
    connect(about.findChild<QLabel *>("SupportLink"), &QLabel::linkActivated, this,
            [](const QString &link) { openWithDesktop(link); });
    about.exec();
}

// ---- events ----------------------------------------------------------------------

bool TQVPapyrineMainForm::eventFilter(QObject *watched, QEvent *event) {
    // The card drags and the details panel get the event first, and each can consume it. Only then
    // are the RAM list's drags handled here.
    if (cardDragEvent(watched, event)) return true;
    if (detailsPanel_->applicationEvent(watched, event)) return true;
    const QEvent::Type type = event->type();
    const bool listTarget = watched == ramList_->viewport() || watched == ramList_;
    const bool sidePanel = watched == applicationsPanel_ || watched == detailsPanel_;
    if ((listTarget || sidePanel) && type == QEvent::DragLeave) activation_->stop();
    // Enter and move events on these targets are always consumed. Only external drags (no source
    // in this program) carrying paths over the RAM list, with plugins and a user, are accepted.
    // Side panels refuse the drop but still start the timer that brings the window to the front.
    if ((listTarget || sidePanel) && (type == QEvent::DragEnter || type == QEvent::DragMove)) {
        // A drag that stays a second brings the window to the front.
        if (!activation_->isActive()) activation_->start();
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const bool accept = listTarget && hasPlugins() && menus_->userSelector->count() > 0 &&
                            drag->source() == nullptr && !droppedPaths(drag->mimeData()).empty();
        if (accept) drag->acceptProposedAction();
        else drag->ignore();
        return true;
    }
    if (listTarget && type == QEvent::Drop) {
        activation_->stop();
        auto *drop = static_cast<QDropEvent *>(event);
        const auto paths = droppedPaths(drop->mimeData());
        // The same conditions as on enter are checked again at the drop.
        if (drop->source() == nullptr && !paths.empty() && hasPlugins() && menus_->userSelector->count() > 0) {
            drop->acceptProposedAction();
            // Added after the drop has ended, so that the dragging program is free.
            QTimer::singleShot(0, this, [this, paths] { dropFiles(paths); });
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TQVPapyrineMainForm::closeEvent(QCloseEvent *event) {
    // The conduit window is finished and exiting_ is set before the edit check.
    if (conduitWindow_) {
        // Leaving during a HotSync: the run goes on without the window.
        exiting_ = true;
        conduitWindow_->finish();
    }
    if (!commitActiveEdit()) {
        event->ignore();
        return;
    }
    // The window state is stored only when the close goes ahead.
    storeWindowState();
    QMainWindow::closeEvent(event);
}

// ---- stored window state ------------------------------------------------------------

void TQVPapyrineMainForm::storeWindowState() const {
    WindowState s;
    s.maximized = isMaximized();
    // normalGeometry keeps the restored size of a maximized window; geometry is used when
    // normalGeometry is not valid.
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    s.geometry = {g.x(), g.y(), g.width(), g.height()};
    const auto sizes = columns_->sizes();
    // A hidden panel keeps its last width, so the stored width stays useful for when it is shown
    // again.
    s.applicationsWidth = applicationsPanel_->isVisible() ? sizes.value(0) : applicationsPanel_->width();
    s.detailsWidth = detailsPanel_->isVisible() ? sizes.value(2) : detailsPanel_->width();
    s.cardsHeight = cardsPanel_->isVisible() ? mainSplitter_->sizes().value(1) : cardsPanel_->height();
    // isHidden reflects an explicit hide, so it stays right even while the whole window is not
    // visible.
    s.applicationsVisible = !applicationsPanel_->isHidden();
    s.detailsVisible = !detailsPanel_->isHidden();
    s.cardsVisible = !cardsPanel_->isHidden();
    s.sortColumn = ramList_->entries()->sortColumn();
    s.sortDirection = ramList_->entries()->sortDirection();
    for (int c = 0; c < kColumnCount; ++c) s.columnWidths.push_back(ramList_->header()->sectionSize(c));
    s.cardView = int(cardView_);
    // cardTab is written only when a place is current; firstShow then falls back to the first
    // present card.
    if (const desktop::TQVCard *place = currentPlace()) s.cardTab = desktop::formatPlace(place->kind, place->identity);
    s.cardSortColumn = cardList_->entries()->sortColumn();
    s.cardSortDirection = cardList_->entries()->sortDirection();
    for (int c = 0; c < kColumnCount; ++c) s.cardColumnWidths.push_back(cardList_->header()->sectionSize(c));
    saveWindowState(s);
}

void TQVPapyrineMainForm::restoreWindowState() {
    const auto stored = loadWindowState();
    // With no stored state, the design size is centred on the primary screen's available area.
    if (!stored) {
        if (QScreen *screen = QApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), QSize(kDesignWidth, kDesignHeight));
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        return;
    }
    const WindowState &s = *stored;
    // The stored size is raised to the minimum, then cut to the screen: for example 3000x2000 on a
    // 1920x1040 area becomes 1920x1040. A window whose centre lies on no screen is centred on the
    // chosen one.
    QRect g(s.geometry[0], s.geometry[1], std::max(kMinimumWidth, s.geometry[2]),
            std::max(kMinimumHeight, s.geometry[3]));
    QScreen *screen = QApplication::screenAt(g.center());
    if (!screen) screen = QApplication::primaryScreen();
    if (screen) {
        const QRect visible = screen->availableGeometry();
        g.setSize(g.size().boundedTo(visible.size().expandedTo(QSize(kMinimumWidth, kMinimumHeight))));
        if (!visible.intersects(g) || !QApplication::screenAt(g.center())) g.moveCenter(visible.center());
    }
    setGeometry(g);
    if (s.maximized) setWindowState(windowState() | Qt::WindowMaximized);
    togglePanel(applicationsPanel_, menus_->applicationsToggle, s.applicationsVisible);
    togglePanel(detailsPanel_, menus_->detailsToggle, s.detailsVisible);
    togglePanel(cardsPanel_, menus_->cardsToggle, s.cardsVisible);
    // The side widths are fitted into the window width minus the two splitter handles.
    const ColumnWidths widths = columnWidths(g.width() - 2 * columns_->handleWidth(), true, s.applicationsWidth,
                                             true, s.detailsWidth);
    columns_->setSizes({widths.applications, widths.main, widths.details});
    // 38 is the toolbar's fixed height from MainMenus.
    const int mainHeight = g.height() - 38 - 27 - 60;
    const int cards = cardsPanelHeight(mainHeight, true, s.cardsHeight);
    mainSplitter_->setSizes({mainHeight - cards, cards});
    // Widths apply only when exactly kColumnCount are stored; the first and the last column are
    // not restored, and zero widths are skipped.
    if (s.columnWidths.size() == size_t(kColumnCount))
        for (int c = 1; c < kColumnCount - 1; ++c)
            if (s.columnWidths[size_t(c)] > 0) ramList_->header()->resizeSection(c, s.columnWidths[size_t(c)]);
    if (s.cardColumnWidths.size() == size_t(kColumnCount))
        for (int c = 1; c < kColumnCount - 1; ++c)
            if (s.cardColumnWidths[size_t(c)] > 0)
                cardList_->header()->resizeSection(c, s.cardColumnWidths[size_t(c)]);
    ramList_->entries()->setSort(s.sortColumn, SortDirection(s.sortDirection));
    cardList_->entries()->setSort(s.cardSortColumn, SortDirection(s.cardSortDirection));
    // The stored int is used both as the enum value and as the selector index, matching the
    // one-item-per-value fill in buildMainPanel.
    cardView_ = desktop::CardView(s.cardView);
    cardViewSelector_->setCurrentIndex(s.cardView);
}

}  // namespace desk
