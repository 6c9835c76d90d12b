/*
 * Builds the main window's shared QAction objects once, then places the same objects in the menu
 * bar and the toolbar, so enabling or renaming an action changes it everywhere it appears. The
 * constructor's order matters: the actions must exist before the menus, and buildMenus creates
 * locationMenu, which buildToolBar then attaches to the Add button. The list pop-up has its own
 * actions, enabled separately by enableListMenu. enableListMenu copies the Find Missing label from
 * the main action, so enableForSelection sets the label it copies.
 */
#include "main_menus.h"

#include "icons.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace desk {

namespace {
// Used by the File menu action, by the list pop-up item, and by enableForSelection when it
// switches the label back from "Change File Source".
constexpr char kFindMissingText[] = "Find Missing Desktop File";

// The box is created without a parent; the toolbar row's layout in buildToolBar reparents it.
// AdjustToContents lets it grow past minimumWidth to fit the longest user or category name.
QComboBox *selector(const QString &name, const QString &tip, int minimumWidth) {
    auto *box = new QComboBox;
    box->setObjectName(name);
    box->setToolTip(tip);
    box->setStatusTip(tip);
    box->setMinimumWidth(minimumWidth);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}
}  // namespace

// The order is required: the menus reference the actions, and the toolbar's Add button uses
// locationMenu, which buildMenus creates.
MainMenus::MainMenus(QMainWindow &window, bool webSiteShown) {
    buildActions(window);
    buildMenus(window, webSiteShown);
    buildListMenu(window);
    buildToolBar(window);
}

void MainMenus::buildActions(QMainWindow &window) {
    // Each action is owned by the window. Its tool tip comes from the menu text with the mnemonic
    // '&' and any "..." removed, so "&Preferences..." gets the tip "Preferences".
    auto action = [&window](const QString &text, const QString &tip, const QKeySequence &key = {}) {
        auto *a = new QAction(text, &window);
        a->setStatusTip(tip);
        a->setToolTip(QString(text).remove('&').remove("..."));
        if (!key.isEmpty()) a->setShortcut(key);
        return a;
    };
    QStyle *style = window.style();
    // This is also the default action of the toolbar's Add button, so Insert and a click on the
    // button both trigger the same action.
    add = action("&Add File(s)", "Add files to your Palm device", QKeySequence(Qt::Key_Insert));
    add->setIcon(style->standardIcon(QStyle::SP_FileDialogNewFolder));
    // This starts as the only entry in locationMenu. The window's addFilesCommand pops up the menu
    // only when locationMenu holds more than one action.
    addToRam = action("Palm Device", "Add file(s) to Palm device");
    remove = action("&Remove File(s)", "Remove the selected files from the list");
    remove->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
    open = action("&Open Selected File", "Open the selected file");
    openFolder = action("Open Co&ntaining Folder", "Open the folder of the selected file");
    findMissing = action(kFindMissingText, "Locate the desktop file of the selected entry");
    exit = action("E&xit", "Exit Tarvoc Papyrine", QKeySequence(Qt::CTRL | Qt::Key_Q));
    refresh = action("Refresh", "Refresh file statuses", QKeySequence(Qt::Key_F5));
    applicationsToggle = action("Applications", "Show or hide the Applications panel");
    detailsToggle = action("File Details", "Show or hide the File Details panel");
    cardsToggle = action("Memory Cards", "Show or hide the Memory Cards panel");
    // The three panel toggles start checked because the panels start visible. The window keeps
    // them in step through togglePanel, which blocks their signals while it sets the checked
    // state.
    for (QAction *t : {applicationsToggle, detailsToggle, cardsToggle}) {
        t->setCheckable(true);
        t->setChecked(true);
    }
    applicationsToggle->setIcon(style->standardIcon(QStyle::SP_FileDialogListView));
    detailsToggle->setIcon(style->standardIcon(QStyle::SP_FileDialogInfoView));
    cardsToggle->setIcon(style->standardIcon(QStyle::SP_DriveFDIcon));
    restoreView = action("Restore Default View", "Show every panel");
    users = action("Edit Palm &Users", "Add, rename and delete Palm users");
    users->setIcon(usersIcon());
    manageCards = action("Manage &Memory Cards", "Rename or delete memory cards");
    preferences = action("&Preferences...", "Change the synchronization settings of the Palm user");
    preferences->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
    backupFolder = action("Backup Folder", "Open the folder of the desktop files' backups");
    help = action("Tarvoc Papyrine Help", "Open the user's guide", QKeySequence(Qt::Key_F1));
    web = action("Tarvoc &Web Site", "Go to Tarvoc Web Site");
    support = action("Technical &Support", "Write to Technical Support");
    about = action("&About...", "About Tarvoc Papyrine");
}

void MainMenus::buildMenus(QMainWindow &window, bool webSiteShown) {
    QMenuBar *bar = window.menuBar();
    QMenu *file = bar->addMenu("&File");
    // This menu is both a File submenu and, through buildToolBar, the drop-down of the Add button.
    // The same QMenu object serves both places.
    locationMenu = new QMenu("&Add File(s)", &window);
    locationMenu->setObjectName("LocationMenu");
    locationMenu->addAction(addToRam);
    file->addMenu(locationMenu);
    file->addAction(remove);
    file->addSeparator();
    file->addAction(open);
    file->addAction(openFolder);
    file->addAction(findMissing);
    file->addSeparator();
    file->addAction(exit);
    QMenu *view = bar->addMenu("&View");
    view->addAction(refresh);
    view->addSeparator();
    view->addAction(applicationsToggle);
    view->addAction(detailsToggle);
    view->addAction(cardsToggle);
    view->addSeparator();
    view->addAction(restoreView);
    // The menu starts empty. The window fills it with FTP accounts or with a single default server
    // entry.
    internetMenu = bar->addMenu("Internet Storage");
    internetMenu->setObjectName("InternetStorageMenu");
    QMenu *tools = bar->addMenu("&Tools");
    tools->addAction(users);
    tools->addAction(manageCards);
    tools->addAction(preferences);
    tools->addAction(backupFolder);
    QMenu *helpMenu = bar->addMenu("&Help");
    helpMenu->addAction(help);
    helpMenu->addAction(web);
    helpMenu->addAction(support);
    helpMenu->addSeparator();
    helpMenu->addAction(about);
    // The action is hidden rather than removed, so it still exists for the window's connection to
    // openWebSite.
    if (!webSiteShown) web->setVisible(false);
}

void MainMenus::buildListMenu(QMainWindow &window) {
    // The menu is not attached to any bar. The window pops it up on a list's context-menu request.
    listMenu = new QMenu(&window);
    listMenu->setObjectName("ListMenu");
    // enableListMenu does not touch listAdd or listMove, so they stay in whatever state they were
    // created in.
    listAdd = listMenu->addAction("Add File(s) to Palm Device");
    listMove = listMenu->addAction("Move File(s) to Card");
    listMenu->addSeparator();
    // Only the icon is shared with remove. listRemove is a separate action with its own enabled
    // state.
    listRemove = listMenu->addAction(remove->icon(), "Remove");
    listMenu->addSeparator();
    listOpen = listMenu->addAction("Open File");
    listOpenFolder = listMenu->addAction("Open Containing Folder");
    listMenu->addSeparator();
    listFindMissing = listMenu->addAction(kFindMissingText);
}

void MainMenus::buildToolBar(QMainWindow &window) {
    QToolBar *bar = window.addToolBar("Main");
    bar->setObjectName("MainToolBar");
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(24, 24));
    // The window's restoreWindowState subtracts this same height, 38, when it computes the middle
    // panel's height.
    bar->setFixedHeight(38);
    addButton = new QToolButton;
    addButton->setObjectName("AddButton");
    addButton->setDefaultAction(add);
    addButton->setMenu(locationMenu);
    // With MenuButtonPopup, a click on the button's face triggers add and a click on its arrow
    // opens locationMenu.
    addButton->setPopupMode(QToolButton::MenuButtonPopup);
    bar->addWidget(addButton);
    bar->addAction(remove);
    bar->addSeparator();
    bar->addAction(applicationsToggle);
    bar->addAction(cardsToggle);
    bar->addAction(detailsToggle);
    bar->addSeparator();
    bar->addAction(users);
    bar->addAction(preferences);
    bar->addSeparator();
    auto *selectors = new QWidget;
    auto *row = new QHBoxLayout(selectors);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    row->addWidget(new QLabel("Users:"));
    userSelector = selector("UserSelector", "Palm User", 150);
    row->addWidget(userSelector);
    row->addSpacing(2);
    row->addWidget(new QLabel("Category:"));
    categorySelector = selector("CategorySelector", "Category", 120);
    row->addWidget(categorySelector);
    bar->addWidget(selectors);
    auto *spacer = new QWidget;
    // The expanding spacer takes the spare width, which pushes the logo button to the right end of
    // the toolbar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    logo = new QToolButton;
    logo->setObjectName("LogoButton");
    logo->setText("Tarvoc");
    logo->setToolTip("Go to Tarvoc Web Site");
    logo->setStatusTip("Go to Tarvoc Web Site");
    logo->setAutoRaise(true);
    logo->setStyleSheet("QToolButton { font: bold italic 13pt Arial; color: rgb(82,80,82); }");
    bar->addWidget(logo);
}

// For example, with three rows selected Remove is enabled while Open, Open Containing Folder and
// Find Missing are disabled. The label is set whatever the count.
void MainMenus::enableForSelection(size_t selectedRows, bool missingDesktopFile) {
    remove->setEnabled(selectedRows > 0);
    for (QAction *a : {open, openFolder, findMissing}) a->setEnabled(selectedRows == 1);
    findMissing->setText(missingDesktopFile ? kFindMissingText : "Change File Source");
}

// The Add button and locationMenu are disabled along with the actions, so neither the arrow nor
// the menu can add files.
void MainMenus::enableAdding(bool canAdd) {
    add->setEnabled(canAdd);
    addToRam->setEnabled(canAdd);
    locationMenu->setEnabled(canAdd);
    addButton->setEnabled(canAdd);
    manageCards->setEnabled(canAdd);
    preferences->setEnabled(canAdd);
}

// The label is copied from findMissing, so it reflects the last enableForSelection call, which the
// window makes from updateCommands.
void MainMenus::enableListMenu(size_t selectedRows) {
    listRemove->setEnabled(selectedRows > 0);
    for (QAction *a : {listOpen, listOpenFolder, listFindMissing}) a->setEnabled(selectedRows == 1);
    listFindMissing->setText(findMissing->text());
}

}  // namespace desk
