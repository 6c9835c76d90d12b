/*
 * Builds and runs the HotSync action dialog. The constructor stacks four parts (current settings,
 * synchronization settings, action radio buttons and the button row) and draws the four action
 * pictures. showPictures repaints those pictures on the palette's button colour whenever the
 * palette changes. Every control found by id carries an object name from controlName. OK checks
 * the two edits into a copy of the settings and calls the saver; only after a successful save are
 * settings_, the next action and the preference updated and the dialog accepted.
 */
#include "action_dialog.h"

#include "action_pictures.h"
#include "dialog_texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QUrl>
#include <QVBoxLayout>

#include <cstring>

namespace qvdialog {

namespace {

constexpr char kTitle[] = "Tarvoc Papyrine 7.0";
constexpr char kHelpAnchor[] = "131471";
// Folder limit in bytes, counted with its terminator, so a path may take at most 259 bytes.
constexpr int kFolderBytes = 260;          // with its terminator
// Ten digits hold 2147483647. The validator also lets larger ten-digit numbers through, and
// readEdits rejects those.
constexpr int kFreeMemoryDigits = 10;
// INT32_MAX, the largest value that survives the int32_t cast in readEdits.
constexpr qint64 kLargestFreeMemory = 2147483647;

// A label shows the radio button's text without its mnemonic marker.
QString withoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// Names a widget with its control id and returns it, so building, naming and adding the widget fit
// in one expression.
template <typename W>
W *named(W *widget, int id) {
    widget->setObjectName(controlName(id));
    return widget;
}

}  // namespace

ActionDialog::ActionDialog(HotSyncConfig &config, const QVDP_Settings &settings, SettingsSaver save,
                           QString helpPage, QWidget *parent)
    : QDialog(parent), config_(config), settings_(settings), save_(std::move(save)), helpPage_(std::move(helpPage)) {
    setObjectName(QStringLiteral("dlg101"));
    setWindowTitle(QString::fromLatin1(kTitle));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildCurrentSettings());
    layout->addWidget(buildSyncSettings());
    layout->addWidget(buildActionChoice());
    layout->addWidget(buildButtons());
    // SetFixedSize holds the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The pictures are drawn once; a palette change only redoes their conversion onto the button
    // face.
    for (int i = 0; i < 4; ++i) drawings_[size_t(i)] = actionPicture(i);
    showPictures();
}

QWidget *ActionDialog::buildCurrentSettings() {
    // userName need not be NUL-terminated: strnlen stops at the array's end.
    const QString user =
        QString::fromUtf8(config_.userName, qsizetype(::strnlen(config_.userName, sizeof config_.userName)));
    // The %s in the group title's text is replaced by the user name.
    auto *group = named(new QGroupBox(dialogText(kTextCurrentSettings).replace(QLatin1String("%s"), user)),
                        kGroupCurrentSettings);
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Default HotSync Action:")), 0, 0);
    // Both labels show the radio button text for the action with its '&' mnemonic removed, so
    // actions that map to the same button show the same text.
    grid->addWidget(named(new QLabel(withoutMnemonic(actionText(config_.permanentAction))), kLabelDefaultAction), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Next HotSync Action:")), 1, 0);
    grid->addWidget(named(new QLabel(withoutMnemonic(actionText(config_.newAction))), kLabelNextAction), 1, 1);
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget *ActionDialog::buildSyncSettings() {
    auto *group = new QGroupBox(QStringLiteral("Synchronization Settings"));
    auto *column = new QVBoxLayout(group);
    column->addWidget(new QLabel(QStringLiteral("Default Folder for Synchronization:")));
    auto *folderRow = new QHBoxLayout;
    folderEdit_ = named(new QLineEdit(QString::fromUtf8(settings_.syncDir,
                                                        qsizetype(::strnlen(settings_.syncDir, sizeof settings_.syncDir)))),
                        kEditSyncFolder);
    auto *browse = named(new QPushButton(QStringLiteral("...")), kButtonBrowse);
    // The button is wide enough for the three dots plus 16 pixels of padding.
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    connect(browse, &QPushButton::clicked, this, &ActionDialog::browseClicked);
    folderRow->addWidget(folderEdit_, 1);
    folderRow->addWidget(browse);
    column->addLayout(folderRow);
    auto *memoryRow = new QHBoxLayout;
    freeMemoryEdit_ = named(new QLineEdit(QString::number(settings_.minFreeSpaceOnDevice)), kEditFreeMemory);
    // The validator accepts digits only, at most ten of them; empty text is allowed and readEdits
    // reads it as 0.
    freeMemoryEdit_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kFreeMemoryDigits)), freeMemoryEdit_));
    freeMemoryEdit_->setMaxLength(kFreeMemoryDigits);
    freeMemoryEdit_->setFixedWidth(freeMemoryEdit_->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
    memoryRow->addWidget(new QLabel(QStringLiteral("Leave at least")));
    memoryRow->addWidget(freeMemoryEdit_);
    memoryRow->addWidget(new QLabel(QStringLiteral("KB Free Memory on Palm Device")));
    memoryRow->addStretch(1);
    column->addLayout(memoryRow);
    return group;
}

QWidget *ActionDialog::buildActionChoice() {
    auto *group = named(new QGroupBox(dialogText(kTextActionGroup)), kGroupActionTitle);
    auto *grid = new QGridLayout(group);
    actions_ = new QButtonGroup(this);
    // The next action chooses the checked button. An action without a button of its own checks Do
    // nothing, as radioOfAction decides.
    const int selected = radioOfAction(config_.newAction);
    for (int i = 0; i < 4; ++i) {
        auto *picture = named(new QLabel, kPictureFirst + i);
        pictures_[size_t(i)] = picture;
        // The button ids are the control ids, so checkedId() in okClicked yields a control id that
        // actionOfRadio maps back to an action.
        const int id = kRadioButtons[i];
        // kTextSynchronize + i relies on the texts and kRadioButtons sharing one order.
        auto *radio = named(new QRadioButton(dialogText(kTextSynchronize + i)), id);
        radio->setChecked(id == selected);
        actions_->addButton(radio, id);
        grid->addWidget(picture, i, 0);
        grid->addWidget(radio, i, 1);
    }
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget *ActionDialog::buildButtons() {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    setAsDefault_ = named(new QCheckBox(QStringLiteral("Set &as default")), kCheckSetAsDefault);
    // OK, Cancel and Help get the object names ctl1, ctl2 and ctl9.
    auto *ok = named(new QPushButton(QStringLiteral("OK")), 1);
    auto *cancel = named(new QPushButton(QStringLiteral("Cancel")), 2);
    auto *help = named(new QPushButton(QStringLiteral("Help")), 9);
    // As the default button, OK is pressed by Enter in either edit.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &ActionDialog::okClicked);
    // Cancel rejects without touching config_ or settings_.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &ActionDialog::helpRequested);
    row->addWidget(setAsDefault_);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    return box;
}

void ActionDialog::showPictures() {
    // Each picture's light grey background becomes the current button colour.
    const QColor face = palette().color(QPalette::Button);
    for (size_t i = 0; i < pictures_.size(); ++i)
        pictures_[i]->setPixmap(QPixmap::fromImage(onButtonFace(drawings_[i], face)));
}

void ActionDialog::changeEvent(QEvent *event) {
    // A change to the widget's palette or to the application's palette both recolour the pictures.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) showPictures();
    QDialog::changeEvent(event);
}

void ActionDialog::keyPressEvent(QKeyEvent *event) {
    // F1 opens help just like the Help button. Other keys, such as Esc, which rejects, go to
    // QDialog.
    if (event->key() == Qt::Key_F1) {
        helpRequested();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ActionDialog::showError(const QString &text) { QMessageBox::critical(this, QStringLiteral("Error"), text); }

// The folder must be a full path on one line that fits its 260 bytes; the
// number must fit 32 bits (an empty one is 0).
bool ActionDialog::readEdits(QVDP_Settings &settings) {
    // The check uses UTF-8 bytes because the limit is in bytes, so a non-ASCII path reaches it
    // with fewer characters.
    const QByteArray folder = folderEdit_->text().toUtf8();
    // For example, "/home/a" passes and "home/a" fails for the missing leading slash. A 260-byte
    // path also fails, because its terminator would not fit.
    if (folder.isEmpty() || !folder.startsWith('/') || folder.size() >= kFolderBytes || folder.contains('\n') ||
        folder.contains('\r')) {
        showError(QStringLiteral("The folder for synchronization must be a full path on one line, "
                                 "shorter than %1 bytes.").arg(kFolderBytes));
        return false;
    }
    const QString digits = freeMemoryEdit_->text();
    bool isNumber = true;
    // Empty text counts as 0. A ten-digit value such as 9999999999 passes the validator but is
    // over kLargestFreeMemory, so it is refused below.
    const qint64 freeMemory = digits.isEmpty() ? 0 : digits.toLongLong(&isNumber);
    if (!isNumber || freeMemory < 0 || freeMemory > kLargestFreeMemory) {
        showError(QStringLiteral("The free memory to leave on the Palm device must be a number of "
                                 "kilobytes from 0 to %1.").arg(kLargestFreeMemory));
        return false;
    }
    // Zeroing first leaves the rest of the buffer as terminator bytes after the copy; the copied
    // length was checked against kFolderBytes above.
    std::memset(settings.syncDir, 0, sizeof settings.syncDir);
    std::memcpy(settings.syncDir, folder.constData(), size_t(folder.size()));
    settings.minFreeSpaceOnDevice = int32_t(freeMemory);
    return true;
}

void ActionDialog::okClicked() {
    // The edits go into a copy, so a failed check or a failed save leaves settings_ and config_ as
    // they were.
    QVDP_Settings edited = settings_;
    if (!readEdits(edited)) return;
    // The saver returns a reason only when saving failed. The dialog then stays open, so the user
    // can correct the edits or cancel.
    if (const auto failure = save_(edited)) {
        showError(*failure);
        return;
    }
    settings_ = edited;
    config_.newAction = actionOfRadio(actions_->checkedId());
    // The preference is stored as 1 when Set as default is checked and as 2 otherwise.
    config_.preference = setAsDefault_->isChecked() ? 1 : 2;
    accept();
}

void ActionDialog::browseClicked() {
    // The chooser starts in the folder currently typed in the edit.
    QFileDialog chooser(this, QStringLiteral("Select sync folder"), folderEdit_->text());
    chooser.setObjectName(QStringLiteral("selectSyncFolder"));
    // The chooser is Qt's own dialog rather than the platform's, and it shows only directories.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setFileMode(QFileDialog::Directory);
    if (chooser.exec() != QDialog::Accepted) return;
    const QStringList chosen = chooser.selectedFiles();
    // cleanPath removes redundant separators and any trailing slash before the path goes into the
    // edit.
    if (!chosen.isEmpty()) folderEdit_->setText(QDir::cleanPath(chosen.first()));
}

// The help page is opened by the desktop's handler for web pages, at this
// dialog's topic.
void ActionDialog::helpRequested() {
    // An empty path, or one that is not a file, gives a warning instead of starting a viewer.
    if (helpPage_.isEmpty() || !QFileInfo(helpPage_).isFile()) {
        QMessageBox::warning(this, QStringLiteral("Error"),
                             QStringLiteral("The help page \"%1\" is missing.").arg(helpPage_));
        return;
    }
    QUrl url = QUrl::fromLocalFile(helpPage_);
    // The fragment selects this dialog's topic within the page.
    url.setFragment(QString::fromLatin1(kHelpAnchor));
    // startDetached only reports whether xdg-open started, not whether the page was shown.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()}))
        QMessageBox::warning(this, QStringLiteral("Error"),
                             QStringLiteral("The help page \"%1\" could not be opened: xdg-open did not start.")
                                 .arg(helpPage_));
}

}  // namespace qvdialog
