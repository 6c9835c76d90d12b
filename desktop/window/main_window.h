// TQVPapyrineMainForm: the one window of PapyrineDesk. It shows the chosen
// Palm user's handheld RAM list with the details of the selected entries,
// adds documents (file dialog, drops, files handed over by a second start)
// and edits and removes entries. Every rule it follows lives in the desktop
// data layer; the window only asks it and shows the answers.
#pragma once

#include "conduit_running_dialog.h"
#include "desktop_data.h"
#include "dialogs.h"
#include "entry_list.h"
#include "image_list_box.h"
#include "file_adder.h"
#include "list_texts.h"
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
class QLineEdit;
class QMenu;
class QSocketNotifier;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTimer;
class QToolButton;

namespace desk {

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
    // The entries selected in the RAM list, in list order.
    std::vector<desktop::TQVDBRecord *> selectedEntries() const;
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
    void buildActions();
    void buildMenus();
    void buildToolBar();
    QWidget *buildApplicationsPanel();
    QWidget *buildMainPanel();
    QWidget *buildDetailsPanel();
    void connectSignals();
    void firstShow();

    void userChanged();
    void fillUserSelector();
    void fillCategorySelectors();
    // One item per Internet Storage account of the user, else "Tarvoc FTP".
    void fillInternetStorage();
    void fillApplications();
    void reloadLists();
    EntryRow makeRow(desktop::TQVDBRecord &entry);
    QIcon iconFor(const std::string &path);
    void updateRamInfo();
    void showDetails();
    void updateCommands();
    void setDetailsVisible(bool visible);
    void togglePanel(QWidget *panel, QAction *action, bool visible);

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

    // Marks the edit as the one being changed and remembers the stored text.
    void beginEdit(QLineEdit *edit);
    bool commitNameEdit();
    bool commitCardPathEdit();
    bool commitActiveEdit();
    void formatChosen(int index);
    void categoryChosen(int index);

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
    bool committing_ = false;
    bool exiting_ = false;
    CondCommThread *conduitThread_ = nullptr;
    QPointer<TFormConduitIsRunning> conduitWindow_;
    QLineEdit *activeEdit_ = nullptr;
    QString editStartText_;

    QAction *addAction_, *removeAction_, *openAction_, *openFolderAction_, *findMissingAction_, *exitAction_,
        *refreshAction_, *applicationsToggle_, *detailsToggle_, *cardsToggle_, *restoreViewAction_,
        *usersAction_, *preferencesAction_, *backupFolderAction_, *helpAction_, *webAction_, *supportAction_, *aboutAction_, *addToRamAction_;
    QMenu *locationMenu_, *internetMenu_, *listMenu_;
    QToolButton *addButton_;
    QComboBox *userSelector_, *categorySelector_;
    QSplitter *columns_, *mainSplitter_;
    QWidget *applicationsPanel_, *detailsPanel_, *cardsPanel_, *mainPanel_;
    TQvImageListBox *applications_;
    TQVListView *ramList_, *cardList_;
    QLabel *ramInfo_, *cardInfo_;
    QTabBar *cardTabs_;
    QStackedWidget *detailsStack_;
    QLineEdit *nameEdit_, *cardPathEdit_;
    QLabel *fullPath_, *fileSize_, *infoText_, *cardPathLabel_;
    QComboBox *locationSelector_, *detailsCategory_, *formatSelector_;
};

}  // namespace desk
