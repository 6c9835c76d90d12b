// "Manage Memory Cards": the memory cards of the user's cards table with
// their size, free memory and last HotSync; a card can be given a new name
// (in place; the next HotSync writes it to the card) or forgotten together
// with the entries that live on it. The changes are the data layer's
// (renameCard, forgetCard); the dialog shows the list as the table holds it.
#pragma once

#include "card_list.h"

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

namespace desktop {
class TQVFileDatabase;
}

namespace desk {

class TFormCards : public QDialog {
    Q_OBJECT
public:
    TFormCards(QWidget *parent, desktop::TQVCardList &cards, desktop::TQVFileDatabase &files);
    QTreeWidget *list() const { return list_; }
    // A card was renamed or deleted.
    bool changed() const { return changed_; }

    void editClicked();
    void deleteClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void fillRows();
    bool editing() const;
    void itemRenamed(QTreeWidgetItem *item);
    // The list position of the card of the current row; -1 without one.
    int currentCard() const;

    desktop::TQVCardList &cards_;
    desktop::TQVFileDatabase &files_;
    QTreeWidget *list_;
    bool changed_ = false;
    bool filling_ = false;
};

}  // namespace desk
