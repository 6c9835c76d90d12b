// The file lists of the main window: EntryListModel holds the rows of one
// list (each row one entry of the user's table, its texts taken when the row
// is built), keeps them sorted and follows the table's change notices; TQVListView is the tree view that shows
// it with the empty-list text, under an EntryListHeader that draws the
// captions, the sort arrow and the sync picture itself.
#pragma once

#include "file_database.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QIcon>
#include <QTreeView>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace desk {

enum EntryColumn { kColumnName, kColumnSize, kColumnType, kColumnDate, kColumnCategory, kColumnStatus, kColumnSync,
                   kColumnCount };

enum SortDirection { kSortDescending = 0, kSortAscending = 1, kSortNone = 2 };

// Rows dragged out of a list carry the desktop files as URLs for other
// programs, and this type for the window itself: the running program's id
// and the object name of the list they come from. The rows moved are the
// list's selected rows.
constexpr char kEntryRowsMimeType[] = "application/x-papyrine-entry-rows";
// The object name of the list that rows dragged in this program come from;
// empty for any other drag.
QString rowDragSource(const QMimeData *mime);
// The local files a drag carries.
std::vector<std::string> droppedPaths(const QMimeData *mime);

// What a row shows; computed by the window from the data layer.
struct EntryRow {
    desktop::TQVDBRecord *entry = nullptr;
    QString name, size, type, date, category, status;
    int64_t sizeValue = 0;
    int32_t statusCode = 0;
    QIcon icon;
};

class EntryListModel : public QAbstractTableModel, public desktop::EntryListener {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    ~EntryListModel() override;

    // Follows the table from now on. The filters of the list apply when it
    // is filled (setRows): an entry that arrives at the list's place, or
    // changes while listed, is shown until the next fill; one that leaves
    // the place or is marked removed goes.
    using Belongs = std::function<bool(const desktop::TQVDBRecord &)>;
    using RowMaker = std::function<EntryRow(desktop::TQVDBRecord &)>;
    void follow(desktop::TQVFileDatabase &table, Belongs atPlace, RowMaker makeRow);

    void entryAdded(desktop::TQVDBRecord &entry) override;
    void entryChanged(desktop::TQVDBRecord &entry) override;
    void entryRemoved(const desktop::TQVDBRecord &entry) override;
    void entriesCleared() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    void setRows(std::vector<EntryRow> rows);
    // Inserts a row where the sort puts it; returns its position.
    int addRow(EntryRow row);
    void replaceRow(int position, EntryRow row);
    void removeRow(int position);
    const EntryRow &row(int position) const { return rows_.at(size_t(position)); }
    int positionOf(const desktop::TQVDBRecord *entry) const;

    int sortColumn() const { return sortColumn_; }
    SortDirection sortDirection() const { return direction_; }
    void setSort(int column, SortDirection direction);
    // A click on a column header: another column starts ascending, the same
    // column toggles.
    void headerClicked(int column);

private:
    bool before(const EntryRow &a, const EntryRow &b) const;
    void resort();

    std::vector<EntryRow> rows_;
    desktop::TQVFileDatabase *table_ = nullptr;
    Belongs atPlace_;
    RowMaker makeRow_;
    int sortColumn_ = -1;
    SortDirection direction_ = kSortNone;
};

// The header of the file lists: button-face sections, raised or pressed,
// the caption cut with an ellipsis, the sort arrow right of the sort
// column's caption, the sync picture in the sync column.
class EntryListHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit EntryListHeader(QWidget *parent = nullptr);
    // The section under a pressed mouse button; -1 when none.
    int pressedSection() const { return pressed_; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int pressed_ = -1;
};

class TQVListView : public QTreeView {
    Q_OBJECT
public:
    explicit TQVListView(const QString &emptyText, QWidget *parent = nullptr);
    EntryListModel *entries() const { return model_; }
    const QString &emptyText() const { return emptyText_; }
    // The rows selected, in list order.
    std::vector<int> selectedPositions() const;

Q_SIGNALS:
    void activatedRow(int position);
    void deletePressed();
    void focusEntered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    EntryListModel *model_;
    QString emptyText_;
};

}  // namespace desk
