/*
 * Shows a user's preferences on three tabs and hands the edited values to a save callback. The
 * constructor moves the loaded Preferences into values_, and each page builder fills its widgets
 * from values_ and keeps pointers to them. accept collects the text fields into PreferenceEdits
 * for takeEdits to check and convert, then adds the radio choices and check boxes and calls save_.
 * values_ is replaced and the dialog closes only when both steps succeed, so values() after
 * Accepted holds what was saved. A rejected field or a failed save keeps the dialog open with the
 * user's edits.
 */
#include "preferences_dialog.h"

#include "dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace desk {

namespace {

constexpr int kWidth = 386;
constexpr int kHeight = 393;

QString q(const std::string &text) { return QString::fromStdString(text); }

// Radio buttons in a group box, each standing for a value.
QButtonGroup *radioChoice(QWidget *owner, QVBoxLayout *column, const QString &objectName,
                          std::initializer_list<std::pair<QString, int>> choices) {
    // Each button's id in the group is its value, so checkedId returns the chosen value; the group
    // belongs to owner.
    auto *group = new QButtonGroup(owner);
    group->setObjectName(objectName);
    for (const auto &[caption, value] : choices) {
        auto *button = new QRadioButton(caption);
        group->addButton(button, value);
        column->addWidget(button);
    }
    return group;
}

// Checks the button for value, or the one for fallback when no button has that id. For example, a
// stored next action with no matching button selects Synchronize. If neither id exists, nothing is
// checked.
void check(QButtonGroup *group, int value, int fallback) {
    QAbstractButton *button = group->button(value);
    if (!button) button = group->button(fallback);
    if (button) button->setChecked(true);
}

}  // namespace

TFormPreferences::TFormPreferences(QWidget *parent, const QString &userName, desktop::Preferences values,
                                   Saver save)
    : QDialog(parent), values_(std::move(values)), save_(std::move(save)) {
    setObjectName("FormPreferences");
    setWindowTitle("Preferences");
    auto *layout = new QVBoxLayout(this);
    pages_ = new QTabWidget;
    pages_->setObjectName("PreferencePages");
    pages_->addTab(buildSynchronizationPage(userName), "Synchronization");
    pages_->addTab(buildBackupPage(userName), "Backup");
    pages_->addTab(buildGeneralPage(), "General");
    layout->addWidget(pages_);
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("OkButton");
    ok->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("CancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &TFormPreferences::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFormPreferences::reject);
    layout->addWidget(buttons);
    // The designed size, or more where this system's fonts need it.
    setFixedSize(QSize(kWidth, kHeight).expandedTo(sizeHint()));
    // Centres the dialog on the parent's frame; without a parent, its position is left to the
    // window system.
    if (parent) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(parent->frameGeometry().center());
        move(frame.topLeft());
    }
}

QWidget *TFormPreferences::buildSynchronizationPage(const QString &userName) {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *settings = new QGroupBox(QString("Synchronization settings for %1").arg(userName));
    settings->setObjectName("SynchronizationGroup");
    auto *grid = new QVBoxLayout(settings);
    grid->addWidget(new QLabel("Default desktop folder for synchronization:"));
    auto *folderRow = new QHBoxLayout;
    syncFolder_ = new QLineEdit(q(values_.syncFolder));
    syncFolder_->setObjectName("SyncFolderEdit");
    // Read-only, so the folder changes only through browseForFolder, which checks the choice
    // first.
    syncFolder_->setReadOnly(true);
    // The cursor at 0 shows the start of a long path instead of its end.
    syncFolder_->setCursorPosition(0);
    folderRow->addWidget(syncFolder_, 1);
    auto *browse = new QPushButton("...");
    browse->setObjectName("BrowseButton");
    browse->setFixedWidth(28);
    connect(browse, &QPushButton::clicked, this, &TFormPreferences::browseForFolder);
    folderRow->addWidget(browse);
    grid->addLayout(folderRow);
    auto *freeRow = new QHBoxLayout;
    freeRow->addWidget(new QLabel("Leave at least"));
    // Free space is edited as text; it becomes a number only when takeEdits accepts it on OK.
    freeSpace_ = new QLineEdit(QString::number(values_.minFreeSpace));
    freeSpace_->setObjectName("FreeSpaceEdit");
    freeSpace_->setFixedWidth(70);
    freeRow->addWidget(freeSpace_);
    freeRow->addWidget(new QLabel("KB Free memory on Palm device"));
    freeRow->addStretch(1);
    grid->addLayout(freeRow);
    keepFormatting_ = new QCheckBox("Keep the desktop document's formatting");
    keepFormatting_->setObjectName("KeepFormattingCheck");
    keepFormatting_->setToolTip("A document edited on the handheld changes only where it was edited: headers, "
                                "footnotes, comments and tracked changes of .doc, .docx, .odt and .rtf files stay");
    keepFormatting_->setChecked(values_.keepDesktopFormatting);
    grid->addWidget(keepFormatting_);
    column->addWidget(settings);

    auto *next = new QGroupBox("Next Hotsync Action");
    next->setObjectName("NextHotSyncGroup");
    auto *choices = new QVBoxLayout(next);
    nextAction_ = radioChoice(this, choices, "NextActionChoice",
                              {{"&Synchronize the files", desktop::kActionSynchronize},
                               {"&Desktop overwrites handheld", desktop::kActionDesktopOverwrites},
                               {"&Handheld overwrites Desktop", desktop::kActionHandheldOverwrites},
                               {"Do &nothing", desktop::kActionDoNothing}});
    check(nextAction_, values_.nextAction, desktop::kActionSynchronize);
    // Set as default starts unchecked on every opening; only accept reads it.
    setAsDefault_ = new QCheckBox("Set as default");
    setAsDefault_->setObjectName("SetAsDefaultCheck");
    choices->addSpacing(4);
    choices->addWidget(setAsDefault_);
    column->addWidget(next);
    column->addStretch(1);
    return page;
}

QWidget *TFormPreferences::buildBackupPage(const QString &userName) {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *group = new QGroupBox(QString("Desktop files backup settings (%1)").arg(userName));
    group->setObjectName("BackupGroup");
    auto *grid = new QVBoxLayout(group);
    // Built by hand instead of with radioChoice, because the autodelete button shares its row with
    // the days field.
    backupMode_ = new QButtonGroup(this);
    backupMode_->setObjectName("BackupChoice");
    auto *keep = new QRadioButton("Backup modified files");
    auto *autodelete = new QRadioButton("Backup modified files and autodelete after");
    auto *none = new QRadioButton("Do not backup files");
    backupMode_->addButton(keep, desktop::kBackupModified);
    backupMode_->addButton(autodelete, desktop::kBackupAndAutodelete);
    backupMode_->addButton(none, desktop::kNoBackup);
    backupDays_ = new QLineEdit(QString::number(values_.backupDays));
    backupDays_->setObjectName("BackupDaysEdit");
    backupDays_->setFixedWidth(44);
    grid->addWidget(keep);
    auto *autodeleteRow = new QHBoxLayout;
    autodeleteRow->addWidget(autodelete);
    autodeleteRow->addWidget(backupDays_);
    autodeleteRow->addWidget(new QLabel("days"));
    autodeleteRow->addStretch(1);
    grid->addLayout(autodeleteRow);
    grid->addWidget(none);
    // A stored mode with no matching button falls back to backup with autodelete.
    check(backupMode_, values_.backupMode, desktop::kBackupAndAutodelete);
    // The direct call below sets the days field's starting state, since the group signals only on
    // clicks.
    connect(backupMode_, &QButtonGroup::idClicked, this, &TFormPreferences::updateDaysEdit);
    updateDaysEdit();
    column->addWidget(group);
    column->addStretch(1);
    return page;
}

QWidget *TFormPreferences::buildGeneralPage() {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *ram = new QGroupBox("Synchronization Action for Files Added to Palm Device");
    ram->setObjectName("RamSyncGroup");
    auto *ramColumn = new QVBoxLayout(ram);
    // The ids 1 and 0 are the palmSyncType values stored for each choice; cardSync_ below uses the
    // same pair.
    ramSync_ = radioChoice(this, ramColumn, "RamSyncChoice",
                           {{"Always synchronize", 1}, {"Copy to the Palm device but do not synchronize later", 0}});
    check(ramSync_, values_.newEntries.palmSyncType, 1);
    column->addWidget(ram);
    auto *card = new QGroupBox("Synchronization Action for Files Added to Memory Cards");
    card->setObjectName("CardSyncGroup");
    auto *cardColumn = new QVBoxLayout(card);
    cardSync_ = radioChoice(this, cardColumn, "CardSyncChoice",
                            {{"Always synchronize", 1}, {"Copy to memory card but do not synchronize later", 0}});
    check(cardSync_, values_.newEntries.cardSyncType, 1);
    cardColumn->addSpacing(6);
    cardColumn->addWidget(new QLabel("Default Memory Card Folder"));
    cardFolder_ = new QLineEdit(q(values_.newEntries.defCardDir));
    cardFolder_->setObjectName("CardFolderEdit");
    cardColumn->addWidget(cardFolder_);
    column->addWidget(card);
    column->addStretch(1);
    return page;
}

void TFormPreferences::updateDaysEdit() {
    // The days field is enabled only for autodelete, but accept still sends its text to takeEdits
    // in every mode.
    backupDays_->setEnabled(backupMode_->checkedId() == desktop::kBackupAndAutodelete);
}

void TFormPreferences::browseForFolder() {
    QFileDialog picker(this, "Select Default Folder for Synchronization", syncFolder_->text());
    picker.setObjectName("SyncFolderPicker");
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly);
    // Centres the picker on the available area of this dialog's screen, not over the dialog.
    if (QScreen *screen = this->screen()) {
        QRect frame(QPoint(0, 0), picker.sizeHint());
        frame.moveCenter(screen->availableGeometry().center());
        picker.move(frame.topLeft());
    }
    // Cancel or an empty selection leaves the folder as it was.
    if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty()) return;
    const QString chosen = picker.selectedFiles().front();
    const std::string folder = chosen.toStdString();
    // A folder that does not fit the setting is refused, never cut.
    if (chosen.isEmpty() || !desktop::fitsSyncFolder(folder)) {
        showError(this, desktop::kInvalidSelection);
        return;
    }
    syncFolder_->setText(chosen);
    syncFolder_->setCursorPosition(0);
}

void TFormPreferences::showProblem(QLineEdit *edit, const QString &message) {
    // Switches to the tab that holds the field, so the selection and focus are visible behind the
    // message.
    for (int i = 0; i < pages_->count(); ++i)
        if (pages_->widget(i)->isAncestorOf(edit)) pages_->setCurrentIndex(i);
    edit->selectAll();
    edit->setFocus();
    showError(this, message);
}

void TFormPreferences::accept() {
    desktop::PreferenceEdits edits;
    edits.cardFolder = cardFolder_->text().toStdString();
    edits.minFreeSpace = freeSpace_->text().toStdString();
    edits.backupMode = backupMode_->checkedId();
    edits.backupDays = backupDays_->text().toStdString();
    // Works on a copy, so a rejected field or a failed save leaves values_ as it was loaded.
    desktop::Preferences taken = values_;
    if (const auto problem = desktop::takeEdits(edits, taken)) {
        // Any field other than the card folder or free space is taken to be the days field.
        QLineEdit *edit = problem->field == desktop::PreferenceField::CardFolder  ? cardFolder_
                          : problem->field == desktop::PreferenceField::FreeSpace ? freeSpace_
                                                                                  : backupDays_;
        showProblem(edit, q(problem->message));
        return;
    }
    taken.syncFolder = syncFolder_->text().toStdString();
    taken.newEntries.palmSyncType = ramSync_->checkedId();
    taken.newEntries.cardSyncType = cardSync_->checkedId();
    taken.nextAction = nextAction_->checkedId();
    taken.setAsDefault = setAsDefault_->isChecked();
    taken.keepDesktopFormatting = keepFormatting_->isChecked();
    // save_ returns a message when saving fails and nothing when it succeeds; on failure, the
    // dialog stays open with the edits.
    if (const auto failed = save_(taken)) {
        showError(this, q(*failed));
        return;
    }
    // values_ now holds exactly what was saved; the caller reads it through values() once exec
    // returns Accepted.
    values_ = taken;
    QDialog::accept();
}

}  // namespace desk
