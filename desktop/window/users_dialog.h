// "Edit Palm Users": lists the Palm users of the HotSync installation and
// adds, renames (in place) and deletes them through the User Manager.
#pragma once

#include "palm_users.h"

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

namespace desk {

// The name "Add" gives: "New Palm User", else the first free "New Palm User
// (n)" up to 1000 (names compared without regard to case); empty when none.
std::string newPalmUserName(const std::vector<std::string> &taken);

class TFormUsers : public QDialog {
    Q_OBJECT
public:
    TFormUsers(QWidget *parent, desktop::TQVUserManager &users);
    QTreeWidget *list() const { return list_; }

    void deleteClicked();
    void addClicked();
    void editClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    // An in-place edit of a name is open.
    bool editing() const;
    void itemRenamed(QTreeWidgetItem *item);

    desktop::TQVUserManager &users_;
    QTreeWidget *list_;
    QString editStartText_;
    bool renaming_ = false;
};

}  // namespace desk
