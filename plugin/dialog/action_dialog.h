// The HotSync action dialog: shows a Palm user's default and next HotSync
// action for our files, lets the user choose the next (or every) HotSync's
// action, and edits the folder for documents new on the handheld and the
// memory to keep free on it. OK checks the two edits, saves the settings
// and only then writes the chosen action into the configuration record;
// Cancel, Esc and closing change nothing.
#pragma once

#include "action_dialog_api.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace qvdialog {

// Saves settings; an empty answer when saved, else the reason they were not.
using SettingsSaver = std::function<std::optional<QString>(const QVDP_Settings &)>;

class ActionDialog : public QDialog {
    Q_OBJECT
public:
    ActionDialog(HotSyncConfig &config, const QVDP_Settings &settings, SettingsSaver save, QString helpPage,
                 QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildCurrentSettings();
    QWidget *buildSyncSettings();
    QWidget *buildActionChoice();
    QWidget *buildButtons();
    void showPictures();
    void okClicked();
    void browseClicked();
    void helpRequested();
    bool readEdits(QVDP_Settings &settings);
    void showError(const QString &text);

    HotSyncConfig &config_;
    QVDP_Settings settings_;
    SettingsSaver save_;
    QString helpPage_;
    QLineEdit *folderEdit_ = nullptr;
    QLineEdit *freeMemoryEdit_ = nullptr;
    QButtonGroup *actions_ = nullptr;
    QCheckBox *setAsDefault_ = nullptr;
    std::array<QLabel *, 4> pictures_{};
    std::array<QImage, 4> drawings_{};
};

}  // namespace qvdialog
