// TFormPreferences: the "Preferences" dialog of a Palm user, with the pages
// "Synchronization", "Backup" and "General". It shows the values it is
// given; OK checks what was typed (desktop/preferences.h), hands the values
// to the saver and closes only when all were stored, naming the store that
// failed otherwise. Cancel stores nothing.
#pragma once

#include "preferences.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace desk {

class TFormPreferences : public QDialog {
    Q_OBJECT
public:
    // Answers the error of the store that failed, nothing when all were written.
    using Saver = std::function<std::optional<std::string>(const desktop::Preferences &)>;

    TFormPreferences(QWidget *parent, const QString &userName, desktop::Preferences values, Saver save);

    // The values as last taken from the dialog (those stored after OK).
    const desktop::Preferences &values() const { return values_; }
    QTabWidget *pages() const { return pages_; }

    void accept() override;

private:
    QWidget *buildSynchronizationPage(const QString &userName);
    QWidget *buildBackupPage(const QString &userName);
    QWidget *buildGeneralPage();
    void browseForFolder();
    void updateDaysEdit();
    void showProblem(QLineEdit *edit, const QString &message);

    desktop::Preferences values_;
    Saver save_;
    QTabWidget *pages_;
    QLineEdit *syncFolder_ = nullptr, *freeSpace_ = nullptr, *backupDays_ = nullptr, *cardFolder_ = nullptr;
    QButtonGroup *nextAction_ = nullptr, *backupMode_ = nullptr, *ramSync_ = nullptr, *cardSync_ = nullptr;
    QCheckBox *setAsDefault_ = nullptr;
    QCheckBox *keepFormatting_ = nullptr;
};

}  // namespace desk
