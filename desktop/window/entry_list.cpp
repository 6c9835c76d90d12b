/*
 * Implements the entry list: a table model over rows built from file table entries, a header drawn
 * with its own frames and sort arrow, and the tree view that joins them. The model listens to one
 * file table; add, change, remove and clear notices insert, replace, drop or reset rows. Inserts
 * and full sorts order rows by before(), which lets addRow find its place by binary search. The
 * sort column and direction live in the model; a header click advances the direction and resorts,
 * and the header paints its arrow from that state. Drags carry the files' paths as URLs plus a
 * marker of the process and the source list's object name, which rowDragSource reads back.
 */
#include "entry_list.h"

#include "desktop_text.h"
#include "icons.h"

#include <QCoreApplication>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace desk {

namespace {

// Indexed by the column constants; the last column shows the sync icon instead of text.
const char *const kHeaders[kColumnCount] = {"File Name", "Palm Size", "Type", "Date Added", "Category", "Status", ""};
// Design widths in pixels, used by the view as minimum section widths.
const int kWidths[kColumnCount] = {110, 60, 85, 80, 80, 100, 26};

int compareText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive); }

// A three-way result built from operator< alone.
template <typename T> int compareValues(T a, T b) { return a < b ? -1 : b < a ? 1 : 0; }

// Header metrics: the margin left and right of a caption, the room the sort
// arrow takes and the arrow's size.
constexpr int kCaptionMargin = 6;
constexpr int kArrowRoom = 10;
constexpr int kArrowSize = 10;

// The sort arrow: pointing up for ascending, down for descending.
QPixmap sortArrow(bool ascending) {
    QPixmap arrow(kArrowSize, kArrowSize);
    arrow.fill(Qt::transparent);
    QPainter g(&arrow);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(96, 96, 96));
    // Both triangles fit inside the 10 by 10 pixmap with a margin.
    const QPolygonF up({QPointF(1, 7.5), QPointF(9, 7.5), QPointF(5, 2.5)});
    const QPolygonF down({QPointF(1, 2.5), QPointF(9, 2.5), QPointF(5, 7.5)});
    g.drawPolygon(ascending ? up : down);
    return arrow;
}

}  // namespace

// A flat table: any valid parent has no children.
int EntryListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int EntryListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant EntryListModel::data(const QModelIndex &index, int role) const {
    // Rows out of range give an empty value rather than reading past the vector.
    if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const EntryRow &r = rows_[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case kColumnName: return r.name;
        case kColumnSize: return r.size;
        case kColumnType: return r.type;
        case kColumnDate: return r.date;
        case kColumnCategory: return r.category;
        case kColumnStatus: return r.status;
        // The sync column shows no text, only a tooltip naming the mode; a row without an entry
        // shows nothing there.
        default: return role == Qt::ToolTipRole && r.entry
                            ? QVariant(r.entry->record.syncMode ? "Synchronize" : "Copy only") : QVariant();
        }
    }
    if (role == Qt::DecorationRole) {
        if (index.column() == kColumnName) return r.icon;
        if (index.column() == kColumnSync && r.entry)
            return syncModeIcon(r.entry->record.syncMode != 0);
    }
    // Sizes and dates are right-aligned, matching their header captions.
    if (role == Qt::TextAlignmentRole && (index.column() == kColumnSize || index.column() == kColumnDate))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    if (role == Qt::DisplayRole) return QString(kHeaders[section]);
    if (role == Qt::DecorationRole && section == kColumnSync) return syncModeIcon(true);
    if (role == Qt::ToolTipRole && section == kColumnSync) return QString("Sync mode");
    // Header size hints use the design widths and a height of 22.
    if (role == Qt::SizeHintRole) return QSize(kWidths[section], 22);
    if (role == Qt::TextAlignmentRole && (section == kColumnSize || section == kColumnDate))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex &index) const {
    // Every valid cell can start a drag.
    return QAbstractTableModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

QString rowDragSource(const QMimeData *mime) {
    // Returns the source list name only for a marker from this same process: "4321:LocalList" in
    // the process with id 4321 gives "LocalList", while another process id, a missing marker or a
    // name containing ':' gives an empty string.
    if (!mime || !mime->hasFormat(kEntryRowsMimeType)) return {};
    const QStringList parts = QString::fromUtf8(mime->data(kEntryRowsMimeType)).split(':');
    if (parts.size() != 2 || parts[0] != QString::number(QCoreApplication::applicationPid())) return {};
    return parts[1];
}

std::vector<std::string> droppedPaths(const QMimeData *mime) {
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

QStringList EntryListModel::mimeTypes() const { return {"text/uri-list", kEntryRowsMimeType}; }

QMimeData *EntryListModel::mimeData(const QModelIndexList &indexes) const {
    QList<QUrl> urls;
    for (const QModelIndex &i : indexes)
        if (i.column() == 0 && rows_[size_t(i.row())].entry)
            urls << QUrl::fromLocalFile(QString::fromStdString(rows_[size_t(i.row())].entry->record.desktopPath));
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    // The list name is the object name of the model's parent, the view that owns it.
    const QString list = parent() ? parent()->objectName() : QString();
    mime->setData(kEntryRowsMimeType, (QString::number(QCoreApplication::applicationPid()) + ":" + list).toUtf8());
    return mime;
}

bool EntryListModel::before(const EntryRow &a, const EntryRow &b) const {
    // Rows without an entry sort before all others, and two such rows compare equal.
    if (!a.entry || !b.entry) return !a.entry && b.entry;
    int c = 0;
    // With no sort chosen, rows follow the date added, oldest first.
    if (direction_ == kSortNone) {
        c = compareValues(a.entry->record.dateAdded, b.entry->record.dateAdded);
    } else {
        switch (sortColumn_) {
        case kColumnName: c = compareText(a.name, b.name); break;
        case kColumnSize: c = compareValues(a.sizeValue, b.sizeValue); break;
        case kColumnDate: c = compareValues(a.entry->record.dateAdded, b.entry->record.dateAdded); break;
        case kColumnSync: c = compareValues(a.entry->record.syncMode, b.entry->record.syncMode); break;
        case kColumnType: c = compareText(a.type, b.type); break;
        case kColumnCategory: c = compareText(a.category, b.category); break;
        case kColumnStatus: c = compareText(a.status, b.status); break;
        default: break;
        }
        // Descending only negates the result, so equal rows stay equal and the stable sort keeps
        // their order.
        if (direction_ == kSortDescending) c = -c;
    }
    return c < 0;
}

EntryListModel::~EntryListModel() {
    // The table must not call a model that no longer exists.
    if (table_) table_->removeListener(this);
}

void EntryListModel::follow(desktop::TQVFileDatabase &table, Belongs atPlace, RowMaker makeRow) {
    // The old table is left first, so notices come from one table only; existing rows stay until
    // setRows or a clear.
    if (table_) table_->removeListener(this);
    table_ = &table;
    atPlace_ = std::move(atPlace);
    makeRow_ = std::move(makeRow);
    table.addListener(this);
}

void EntryListModel::entryAdded(desktop::TQVDBRecord &entry) {
    // Only entries the place filter accepts become rows.
    if (atPlace_(entry)) addRow(makeRow_(entry));
}

void EntryListModel::entryChanged(desktop::TQVDBRecord &entry) {
    const int position = positionOf(&entry);
    const bool belongs = atPlace_(entry);
    // A listed entry that still belongs is replaced at its current position; one that no longer
    // belongs is removed; an unlisted one that now belongs is inserted at its sorted place.
    if (position >= 0 && belongs) replaceRow(position, makeRow_(entry));
    else if (position >= 0) removeRow(position);
    else if (belongs) addRow(makeRow_(entry));
}

void EntryListModel::entryRemoved(const desktop::TQVDBRecord &entry) {
    if (const int position = positionOf(&entry); position >= 0) removeRow(position);
}

void EntryListModel::entriesCleared() { setRows({}); }

void EntryListModel::resort() {
    // The signals bracket the reorder so attached views refresh; the row count does not change.
    Q_EMIT layoutAboutToBeChanged();
    std::stable_sort(rows_.begin(), rows_.end(), [this](const EntryRow &a, const EntryRow &b) { return before(a, b); });
    Q_EMIT layoutChanged();
}

void EntryListModel::setRows(std::vector<EntryRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    std::stable_sort(rows_.begin(), rows_.end(), [this](const EntryRow &a, const EntryRow &b) { return before(a, b); });
    endResetModel();
}

int EntryListModel::addRow(EntryRow row) {
    // upper_bound places the row after all equal rows, as a stable sort would: in date order with
    // dates 1, 2, 2, 3, a new row dated 2 goes to position 3.
    const auto at = std::upper_bound(rows_.begin(), rows_.end(), row,
                                     [this](const EntryRow &a, const EntryRow &b) { return before(a, b); });
    const int position = int(at - rows_.begin());
    beginInsertRows({}, position, position);
    rows_.insert(at, std::move(row));
    endInsertRows();
    return position;
}

void EntryListModel::replaceRow(int position, EntryRow row) {
    rows_.at(size_t(position)) = std::move(row);
    // The whole row is reported as changed so every column repaints.
    Q_EMIT dataChanged(index(position, 0), index(position, kColumnCount - 1));
}

void EntryListModel::removeRow(int position) {
    // The entry may already be deleted, and the view still asks for the
    // row's data while it is being removed.
    rows_.at(size_t(position)).entry = nullptr;
    beginRemoveRows({}, position, position);
    rows_.erase(rows_.begin() + position);
    endRemoveRows();
}

int EntryListModel::positionOf(const desktop::TQVDBRecord *entry) const {
    // A linear search by pointer identity; -1 when the entry has no row.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].entry == entry) return int(i);
    return -1;
}

void EntryListModel::setSort(int column, SortDirection direction) {
    // An out-of-range column or direction falls back to no sort. Column -1 with another direction
    // compares every pair equal, so the order stays as it is.
    if (column < -1 || column >= kColumnCount || direction < kSortDescending || direction > kSortNone) {
        column = -1;
        direction = kSortNone;
    }
    sortColumn_ = column;
    direction_ = direction;
    resort();
}

void EntryListModel::headerClicked(int column) {
    // A click on the sorted column turns ascending into descending and anything else into
    // ascending; a new column always starts ascending.
    SortDirection direction = column == sortColumn_ ? direction_ : kSortNone;
    direction = direction == kSortAscending ? kSortDescending : kSortAscending;
    setSort(column, direction);
}

EntryListHeader::EntryListHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

void EntryListHeader::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && sectionsClickable()) {
        // The section under the press is drawn sunk until release; -1 means none is pressed.
        pressed_ = logicalIndexAt(event->position().toPoint());
        viewport()->update();
    }
    QHeaderView::mousePressEvent(event);
}

void EntryListHeader::mouseReleaseEvent(QMouseEvent *event) {
    // The base handling runs first, so the click is reported before the sunk look is cleared.
    QHeaderView::mouseReleaseEvent(event);
    if (pressed_ >= 0) {
        pressed_ = -1;
        viewport()->update();
    }
}

void EntryListHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    painter->save();
    const QPalette &colours = palette();
    // The section's bevel is drawn here from the palette instead of by the style: light top and
    // left edges normally, a dark frame when pressed.
    painter->fillRect(rect, colours.color(QPalette::Button));
    const bool pressed = logicalIndex == pressed_;
    const QRect frame = rect.adjusted(0, 0, -1, -1);
    if (pressed) {
        painter->setPen(colours.color(QPalette::Dark));
        painter->drawLine(frame.topLeft(), frame.topRight());
        painter->setPen(colours.color(QPalette::Shadow));
        painter->drawRect(frame);
    } else {
        painter->setPen(colours.color(QPalette::Dark));
        painter->drawLine(frame.bottomLeft(), frame.bottomRight());
        painter->drawLine(frame.topRight(), frame.bottomRight());
        painter->setPen(colours.color(QPalette::Light));
        painter->drawLine(frame.topLeft(), frame.topRight());
        painter->drawLine(frame.topLeft(), frame.bottomLeft());
    }
    // A pressed section's content moves down one pixel.
    const QRect content = rect.translated(0, pressed ? 1 : 0);
    const auto *entries = qobject_cast<const EntryListModel *>(model());
    if (logicalIndex == kColumnSync) {
        // The sync column shows only the icon, centred: in a 26-pixel section it starts 5 pixels
        // in, and it is drawn greyed when the header is disabled.
        const QPixmap picture = syncModeIcon(true).pixmap(QSize(16, 16), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        painter->drawPixmap(content.left() + (content.width() - 16) / 2, content.top() + (content.height() - 16) / 2,
                            picture);
    } else if (model()) {
        const bool sorted = entries && entries->sortColumn() == logicalIndex &&
                            entries->sortDirection() != kSortNone;
        // The caption keeps a 6-pixel margin on each side, plus 10 pixels for the arrow on the
        // sorted column.
        QRect textRect = content.adjusted(kCaptionMargin, 0, -kCaptionMargin - (sorted ? kArrowRoom : 0), 0);
        const QVariant alignment = model()->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole);
        const Qt::Alignment horizontal =
            alignment.isValid() ? Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
        // A caption too long for its room is cut with an ellipsis.
        const QString caption = fontMetrics().elidedText(
            model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString(), Qt::ElideRight,
            std::max(0, textRect.width()));
        painter->setPen(colours.color(QPalette::ButtonText));
        painter->setFont(font());
        painter->drawText(textRect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), caption);
        if (sorted) {
            const int textWidth = std::min(textRect.width(), fontMetrics().horizontalAdvance(caption));
            // The arrow follows the caption's end, or the arrow room for a right-aligned caption,
            // and never passes the section's right edge. In a section from 0 to 79, a left-aligned
            // sorted caption 30 wide ends at 36 and the arrow starts at 39; a right-aligned one
            // puts the arrow at 67.
            const int textEnd = horizontal & Qt::AlignRight ? textRect.right() + 1 : textRect.left() + textWidth;
            const int arrowLeft = std::min(textEnd + 3, content.right() - kArrowSize);
            painter->drawPixmap(arrowLeft, content.top() + (content.height() - kArrowSize) / 2,
                                sortArrow(entries->sortDirection() == kSortAscending));
        }
    }
    painter->restore();
}

TQVListView::TQVListView(const QString &emptyText, QWidget *parent)
    : QTreeView(parent), model_(new EntryListModel(this)), emptyText_(emptyText) {
    // The own header is set before the model, and it reads the sort state by casting the model to
    // EntryListModel.
    setHeader(new EntryListHeader(this));
    setModel(model_);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectRows);
    // Rows cannot be edited in place and the view only starts drags, it never accepts drops
    // itself.
    setEditTriggers(NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    // The design widths, widened where the font needs more for the usual texts.
    const QFontMetrics metrics(font());
    // Sample texts for the size and date columns make room for their usual widest values, with 16
    // pixels of padding.
    const QString samples[kColumnCount] = {"", "Unknown", "", QLocale::system().toString(QDate(2026, 12, 28),
                                           QLocale::ShortFormat), "", "", ""};
    for (int c = 0; c < kColumnCount; ++c)
        header()->resizeSection(c, std::max(kWidths[c], metrics.horizontalAdvance(samples[c]) + 16));
    // The sync column keeps its width, and the name column absorbs any change in the view's width.
    header()->setSectionResizeMode(kColumnSync, QHeaderView::Fixed);
    // The name takes what the other columns leave.
    header()->setSectionResizeMode(kColumnName, QHeaderView::Stretch);
    header()->setMinimumSectionSize(26);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { model_->headerClicked(column); });
    // The header repaints after each reorder so the arrow follows the sort.
    connect(model_, &QAbstractItemModel::layoutChanged, header()->viewport(), [this] { header()->viewport()->update(); });
    // A double click and Return both report the row as activated.
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex &i) { Q_EMIT activatedRow(i.row()); });
}

std::vector<int> TQVListView::selectedPositions() const {
    std::vector<int> rows;
    for (const QModelIndex &i : selectionModel()->selectedRows()) rows.push_back(i.row());
    // selectedRows lists rows in selection order; they are sorted so callers get them top to
    // bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TQVListView::paintEvent(QPaintEvent *event) {
    QTreeView::paintEvent(event);
    // The hint text appears only in an empty, enabled list.
    if (model_->rowCount() > 0 || !isEnabled()) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
}

void TQVListView::keyPressEvent(QKeyEvent *event) {
    // Delete is reported to the window instead of being handled by the tree.
    if (event->key() == Qt::Key_Delete) {
        Q_EMIT deletePressed();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT activatedRow(currentIndex().row());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TQVListView::focusInEvent(QFocusEvent *event) {
    QTreeView::focusInEvent(event);
    // The signal follows the base handling, so the view already has the focus when it is sent.
    Q_EMIT focusEntered();
}

}  // namespace desk
