/*
 * Runs the Edit Palm Users dialog, a list kept in step with the user manager: add, delete and
 * rename call the manager first and change the list only when it returns 0. Each item holds the
 * user's id under kIdRole, which rename uses, while delete goes by the shown name. editStartText_
 * holds the name as it was before an edit, so a failed or empty rename can put it back, and
 * renaming_ stops that restore from running itemRenamed again. Close and Escape first cancel an
 * open edit, and the Delete key removes the current user only when no edit is open.
 */
#include "users_dialog.h"

#include "desktop_data.h"
#include "desktop_text.h"
#include "dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace desk {

namespace {
// After the plain name, at most 1000 numbered names are tried.
constexpr int kLastNewUserNumber = 1000;
// The result renameUser gives for a name already in use; any other non-zero result is reported as
// an internal error.
constexpr int32_t kUserNameExists = -523;
constexpr int kIdRole = Qt::UserRole;
}  // namespace

// Compares with sameText against every taken name; with "new palm user" and "New Palm User (1)"
// taken, the plain name and (1) fail and "New Palm User (2)" is returned.
std::string newPalmUserName(const std::vector<std::string> &taken) {
    auto isTaken = [&](const std::string &name) {
        for (const std::string &t : taken)
            if (desktop::sameText(t, name)) return true;
        return false;
    };
    if (!isTaken("New Palm User")) return "New Palm User";
    for (int n = 1; n <= kLastNewUserNumber; ++n) {
        const std::string name = "New Palm User (" + std::to_string(n) + ")";
        if (!isTaken(name)) return name;
    }
    // Empty when all 1001 names are taken; addClicked then does nothing.
    return {};
}

TFormUsers::TFormUsers(QWidget *parent, desktop::TQVUserManager &users) : QDialog(parent), users_(users) {
    setObjectName("TFormUsers");
    setWindowTitle("Edit Palm Users");
    auto *layout = new QVBoxLayout(this);
    QHBoxLayout *row = nullptr;
    QWidget *bar = listTitleBar("UsersTitle", "Palm Users:", &row);
    connect(addTitleBarButton(row, "Edit", "Edit Selected Item"), &QToolButton::clicked, this, &TFormUsers::editClicked);
    connect(addTitleBarButton(row, "Add", "Add New Item"), &QToolButton::clicked, this, &TFormUsers::addClicked);
    connect(addTitleBarButton(row, "Delete", "Delete Selected Item"), &QToolButton::clicked, this,
            &TFormUsers::deleteClicked);
    layout->addWidget(bar);
    list_ = new QTreeWidget;
    list_->setObjectName("UserList");
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({"User Name"});
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const desktop::PalmUser &u : users_.users()) {
        auto *item = new QTreeWidgetItem({QString::fromStdString(u.name)});
        item->setData(0, kIdRole, QVariant::fromValue(u.id));
        // Items must be editable for editItem; NoEditTriggers means an edit starts only from Edit
        // or Add.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        list_->addTopLevelItem(item);
    }
    // itemChanged also fires when itemRenamed puts an old name back; renaming_ keeps that from
    // being handled again.
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { itemRenamed(item); });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (current) editStartText_ = current->text(0);
    });
    layout->addWidget(list_);
    connect(addClosingButton(layout, "Close"), &QPushButton::clicked, this, &TFormUsers::reject);
    setFixedSize(310, 318);
}

void TFormUsers::deleteClicked() {
    QTreeWidgetItem *item = list_->currentItem();
    // A current item can exist without being selected; both are required.
    if (!item || !item->isSelected()) {
        showError(this, "Please select a user first.");
        return;
    }
    if (!confirm(this, "Are you sure you want to delete the selected palm user?")) return;
    // The item leaves the list only after the manager has deleted the user.
    if (users_.deleteUser(item->text(0).toStdString()) != 0) {
        showError(this, "Internal error occurred while deleting the selected user.");
        return;
    }
    delete item;
}

void TFormUsers::addClicked() {
    if (!users_.active()) {
        showError(this, desktop::kBadHotSyncInstallation);
        return;
    }
    std::vector<std::string> taken;
    for (const desktop::PalmUser &u : users_.users()) taken.push_back(u.name);
    const std::string name = newPalmUserName(taken);
    if (name.empty()) return;
    if (users_.addUser(name) != 0) {
        showError(this, "Internal error occurred while adding new user.");
        return;
    }
    auto *item = new QTreeWidgetItem({QString::fromStdString(name)});
    // The id is stored only when the manager can find the new name.
    if (const auto id = users_.idFromName(name)) item->setData(0, kIdRole, QVariant::fromValue(*id));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // Signals are blocked while the item is added and made current, which is why editStartText_ is
    // set by hand below.
    QSignalBlocker block(list_);
    list_->addTopLevelItem(item);
    list_->setCurrentItem(item);
    editStartText_ = item->text(0);
    list_->editItem(item);
}

void TFormUsers::editClicked() {
    QTreeWidgetItem *item = list_->currentItem();
    if (!item || !item->isSelected()) {
        showError(this, "Please select a user first.");
        return;
    }
    editStartText_ = item->text(0);
    list_->editItem(item);
}

void TFormUsers::itemRenamed(QTreeWidgetItem *item) {
    if (renaming_) return;
    const QString name = item->text(0);
    // Unchanged text, such as an edit confirmed without changes, is ignored.
    if (name == editStartText_) return;
    QString problem;
    if (name.isEmpty()) {
        problem = "Please enter a user name.";
    } else {
        const int32_t result = users_.renameUser(item->data(0, kIdRole).value<uint32_t>(), name.toStdString());
        if (result == kUserNameExists) problem = "User with such name already exists.";
        else if (result != 0) problem = "Internal error occurred while renaming the selected user.";
    }
    renaming_ = true;
    // On failure the old name is restored while renaming_ is set, and the error is shown only
    // after the flag is cleared.
    if (problem.isEmpty()) editStartText_ = name;
    else item->setText(0, editStartText_);
    renaming_ = false;
    if (!problem.isEmpty()) showError(this, problem);
}

bool TFormUsers::editing() const { return editorHasFocusIn(list_); }

void TFormUsers::keyPressEvent(QKeyEvent *event) {
    // While an edit is open the Delete key goes to the editor instead of deleting the user.
    if (event->key() == Qt::Key_Delete && list_->currentItem() && !editing()) {
        deleteClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormUsers::reject() {
    // An edit in progress is cancelled; the dialog stays.
    if (editing()) {
        cancelFocusedEdit();
        return;
    }
    QDialog::reject();
}

}  // namespace desk
