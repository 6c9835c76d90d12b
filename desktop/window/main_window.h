// TQVPapyrineMainForm: the one window of PapyrineDesk. It shows the chosen
// Palm user's handheld RAM list with the details of the selected entries,
// adds documents (file dialog, drops, files handed over by a second start)
// and edits and removes entries. Every rule it follows lives in the desktop
// data layer; the window only asks it and shows the answers.
#pragma once

#include "card_places.h"
#include "card_tabs.h"
#include "conduit_running_dialog.h"
#include "desktop_data.h"
#include "dialogs.h"
#include "entry_moves.h"
#include "entry_list.h"
#include "image_list_box.h"
#include "file_adder.h"
#include "list_texts.h"
#include "main_menus.h"
#include "window_endpoint.h"

#include <QMainWindow>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QSocketNotifier;
class QSplitter;
class QTabBar;
class QTimer;

namespace desk {

class ApplicationsPanel;
class BalloonHints;
class DetailsPanel;
class CondCommThread;

class TQVPapyrineMainForm : public QMainWindow {
    Q_OBJECT
public:
    TQVPapyrineMainForm(desktop::DesktopData &data, std::vector<std::string> pendingFiles,
                        QWidget *parent = nullptr);
    ~TQVPapyrineMainForm() override;

    // Listens for the window messages of other programs; false with error
    // set when another living program owns the window class.
    bool listenForMessages(std::string &error);
    intptr_t handleMessage(const platform::WindowMessage &message);
    intptr_t handleCopyData(const platform::CopyDataBlock &block);

    // Adds files to handheld RAM as every add command does; the failures are
    // shown in "Errors".
    void addFilesToRam(const std::vector<std::string> &paths);
    // The user selector filled again, the current user kept when listed.
    void refreshUsers(std::optional<uint32_t> select = std::nullopt);
    void restoreDefaultView();

    TQVListView *ramList() const { return ramList_; }
    BalloonHints *balloons() const { return balloons_; }
    TQVListView *cardList() const { return cardList_; }
    TQVCardTabBar *cardTabs() const { return cardTabs_; }
    // The list the details and the file commands work on: the one last
    // focused (the RAM list at first).
    TQVListView *activeList() const { return activeList_; }
    // The entries selected in the active list, in list order.
    std::vector<desktop::TQVDBRecord *> selectedEntries() const;

    desktop::CardView cardView() const { return cardView_; }
    // Rebuilds the location menus, the tabs and the location items, then
    // refills the card list.
    void setCardView(desktop::CardView view);
    // The slot or card of the selected tab; null without one.
    const desktop::TQVCard *currentPlace() const;
    // Selects the tab of the place (same kind and identity); false when the
    // view shows no tab for it.
    bool selectPlaceTab(uint32_t kind, const qv::Guid &identity);
    // Selects the first tab of a card present at the last HotSync.
    void selectFirstPresentCard();
    void manageCardsCommand();
    // Moves the selected rows of the source list to the place; the moved
    // rows go to the destination list, when there is one.
    void moveRows(TQVListView *source, const desktop::AddTarget &place, desktop::MoveWay way,
                  TQVListView *destination);
    bool hasPlugins() const;

    // The handshake with the conduit: the thread is started at the first
    // show and stopped when the window goes; set before showing.
    void attachConduitThread(CondCommThread &thread);
    // The HotSync window while it is up, else null.
    TFormConduitIsRunning *conduitWindow() const { return conduitWindow_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildApplicationsPanel();
    QWidget *buildMainPanel();
    QWidget *buildDetailsPanel();
    // The lists follow the user's table: RAM entries, and those at the place of the selected tab.
    void followTable();
    void connectSignals();
    void firstShow();

    void userChanged();
    void fillUserSelector();
    void fillCategorySelectors();
    // One item per Internet Storage account of the user, else "Tarvoc FTP".
    void fillInternetStorage();
    void addDefaultFtpItem();
    void showWithoutPlugins();
    void fillApplications();
    void reloadLists();
    // Rows for the entries at the place that pass the application and
    // category filters.
    std::vector<EntryRow> rowsAt(const desktop::AddTarget &place);
    EntryRow makeRow(desktop::TQVDBRecord &entry);
    QIcon iconFor(const std::string &path);
    void updateRamInfo();
    void showDetails();
    void updateCommands();
    void setDetailsVisible(bool visible);
    void togglePanel(QWidget *panel, QAction *action, bool visible);

    // Memory cards and moves (main_window_cards.cpp).
    void connectCardSignals();
    void rebuildCardPlaces();
    void fillLocationMenu();
    void fillCardList();
    void updateCardInfo();
    void cardTabChanged();
    void notePlace();
    void setActiveList(TQVListView *list);
    // Adds the entry's row to the list's selection, when the list has it.
    void selectRowOf(TQVListView *list, const desktop::TQVDBRecord &entry);
    void addFilesToPlace(int placeIndex);
    void moveCommand();
    // The details' location item of the place was chosen.
    void locationChosen(int placeIndex);
    void prepareListMenu(TQVListView *list);
    // Drags over and drops on the lists that carry rows or files for a card.
    bool cardDragEvent(QObject *watched, QEvent *event);
    bool acceptsTabDrop(const QMimeData *mime, int tab) const;
    void tabDropped(const QMimeData *mime, int tab);
    desktop::AddTarget placeTarget(int placeIndex) const;
    bool canAcceptFiles(const QMimeData *mime) const;

    void addFilesCommand();
    void addFiles(const desktop::AddTarget &target, const std::vector<std::string> &paths);
    void dropFiles(const std::vector<std::string> &paths);
    void removeCommand();
    void openFileCommand();
    void openFolderCommand();
    void findMissingCommand();
    void editUsersCommand();
    void openGuide();
    void openWebSite();
    void openSupport();
    void showAbout();
    void installDemoFilesCommand();
    void restoreFromOutside();
    void preferencesCommand();
    void backupFolderCommand();

    // A conduit asks to start: unless the window is busy (another modal
    // window, an edit that cannot be committed) it shows the HotSync
    // window until the run ends, then reloads the current user.
    void conduitWantsStart(int attempt = 0);
    void startConduitThread();
    void stopConduitThread();
    void closeConduitWindow();

    // Stores the details' edit being changed; false when it was refused.
    bool commitActiveEdit();

    void handOverLater(std::vector<std::string> paths);
    void addHandedOverFiles();

    void storeWindowState() const;
    void restoreWindowState();
    void applyColumnWidths();

    uint32_t toolbarCategory() const;
    uint32_t applicationFilter() const;
    std::optional<uint32_t> selectedUser() const;
    QString iniValue(const QString &key, const QString &fallback) const;

    desktop::DesktopData &data_;
    std::vector<std::string> pendingFiles_;
    std::vector<std::string> handedOver_;
    std::vector<QVDP_CategorySlot> categories_;
    std::map<std::string, QIcon> iconCache_;
    desktop::FtpAccounts ftpAccounts_;
    DialogFileNameQuestion nameQuestion_;
    std::unique_ptr<platform::WindowEndpoint> endpoint_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *activation_ = nullptr;
    bool shown_ = false;
    bool fillingUsers_ = false;
    bool exiting_ = false;
    CondCommThread *conduitThread_ = nullptr;
    QPointer<TFormConduitIsRunning> conduitWindow_;

    std::unique_ptr<MainMenus> menus_;
    BalloonHints *balloons_ = nullptr;
    QSplitter *columns_, *mainSplitter_;
    ApplicationsPanel *applicationsPanel_;
    DetailsPanel *detailsPanel_;
    QWidget *cardsPanel_, *mainPanel_;
    TQVListView *ramList_, *cardList_;
    QLabel *ramInfo_, *cardInfo_;
    TQVCardTabBar *cardTabs_;
    TQVListView *activeList_ = nullptr;
    desktop::CardView cardView_ = desktop::kDefaultCardView;
    // The place of the selected tab, kept by identity across rebuilds of
    // the card list.
    std::optional<desktop::PlaceKey> shownPlace_;
    QComboBox *cardViewSelector_;
    QLabel *cardsTitle_, *cardsEmpty_;
};

}  // namespace desk
