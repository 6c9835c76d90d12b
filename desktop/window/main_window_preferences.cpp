// The main window's Tools commands on a Palm user's settings: "Preferences"
// and "Backup Folder".
#include "main_window.h"

#include "desktop_shell.h"
#include "preferences_dialog.h"

#include <QComboBox>

namespace desk {

// Returns without a message when commitActiveEdit or hasPlugins fails; only the two user checks
// below tell the user why nothing opened.
void TQVPapyrineMainForm::preferencesCommand() {
    if (!commitActiveEdit() || !hasPlugins()) return;
    if (menus_->userSelector->count() == 0) {
        showError(this, "You don't have any Palm user created. Please create one first.");
        return;
    }
    const auto user = selectedUser();
    if (!user) {
        showError(this, "Please select a Palm user.");
        return;
    }
    // The stores load the values the dialog starts with and save them through the lambda when OK
    // is pressed; the lambda holds stores by reference, which stays valid because dialog.exec runs
    // inside this scope.
    desktop::PreferenceStores stores(*data_.plugins(), data_.palmUsers(), *user, desktop::desktopSettingsPath());
    TFormPreferences dialog(this, menus_->userSelector->currentText(), stores.load(),
                            [&stores](const desktop::Preferences &values) { return stores.save(values); });
    // Entries added from now on take the new modes and card folder.
    if (dialog.exec() == QDialog::Accepted) data_.setSettings(dialog.values().newEntries);
}

// Unlike preferencesCommand, this gives no message when there are no users or plugins, and it
// builds the backup folder from the first plugin's folder.
void TQVPapyrineMainForm::backupFolderCommand() {
    if (menus_->userSelector->count() == 0 || !hasPlugins()) return;
    std::string error;
    const auto folder =
        desktop::makeBackupFolder(data_.userDirectory(), data_.plugins()->first()->pluginFolder(), error);
    // makeBackupFolder signals failure by an empty result and puts the reason in error.
    if (!folder) {
        showError(this, QString::fromStdString(error));
        return;
    }
    if (!openWithDesktop(QString::fromStdString(*folder)))
        showError(this, QString("The backup folder %1 cannot be opened.").arg(QString::fromStdString(*folder)));
}

}  // namespace desk
