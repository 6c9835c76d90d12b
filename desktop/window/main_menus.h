// The main window's menu bar, toolbar and list pop-up: their actions, built
// onto the window, and which of them a selection allows. The window
// connects the actions to its commands; the user and category selectors
// sit in the toolbar, the window fills them.
#pragma once

#include <cstddef>

class QAction;
class QComboBox;
class QMainWindow;
class QMenu;
class QToolButton;

namespace desk {

class MainMenus {
public:
    // webSiteShown: "Tarvoc Web Site" is in the Help menu.
    MainMenus(QMainWindow &window, bool webSiteShown);

    // Remove, Open, Open Containing Folder and Find Missing Desktop File
    // (so named while the one selected entry misses its file, else
    // "Change File Source") follow the selected rows.
    void enableForSelection(size_t selectedRows, bool missingDesktopFile);
    // Adding and the commands that need a Palm user with plug-ins.
    void enableAdding(bool canAdd);
    // The list pop-up's commands for the selected rows, as it opens.
    void enableListMenu(size_t selectedRows);

    QAction *add, *addToRam, *remove, *open, *openFolder, *findMissing, *exit, *refresh;
    QAction *applicationsToggle, *detailsToggle, *cardsToggle, *restoreView;
    QAction *users, *manageCards, *preferences, *backupFolder, *help, *web, *support, *about;
    // The places to add to: the handheld, then the slots and cards.
    QMenu *locationMenu;
    QMenu *internetMenu;
    QToolButton *addButton, *logo;
    QComboBox *userSelector, *categorySelector;

    // The pop-up of the file lists.
    QMenu *listMenu;
    QAction *listAdd, *listMove, *listRemove, *listOpen, *listOpenFolder, *listFindMissing;

private:
    void buildActions(QMainWindow &window);
    void buildMenus(QMainWindow &window, bool webSiteShown);
    void buildListMenu(QMainWindow &window);
    void buildToolBar(QMainWindow &window);
};

}  // namespace desk
