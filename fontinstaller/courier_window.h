// FontCourier's window: the Palm users (the last HotSync's user first
// chosen), the list of fonts to send with their styles and destinations,
// and the commands that add, remove, redirect and install them.
#pragma once

#include "font_rows.h"

#include <QComboBox>
#include <QDialog>
#include <QTreeWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace courier {

class FontCourierWindow : public QDialog {
public:
    // `setupHelpers`: the font library's file (by default the one installed
    // with the program).
    explicit FontCourierWindow(std::string setupHelpers = {}, QWidget *parent = nullptr);

    const std::vector<FontRow> &rows() const { return rows_; }
    QComboBox *userBox() const { return users_; }
    QTreeWidget *fontList() const { return list_; }

    // Adds a row, or merges it into the row of its family, as the choosers do.
    void addRow(const FontRow &row);
    void addFont();
    void addGroup();
    void deleteFont();
    void changeDestination();
    void install();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void fillUsers();
    void refreshRow(size_t index);
    void userChanged();
    std::string selectedUserName() const;

    std::string setupHelpers_;
    std::vector<FontRow> rows_;
    QComboBox *users_;
    QTreeWidget *list_;
};

}  // namespace courier
