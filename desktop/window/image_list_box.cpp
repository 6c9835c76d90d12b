#include "image_list_box.h"

#include <QEvent>
#include <QPainter>
#include <QStandardItemModel>

#include <algorithm>

namespace desk {

namespace {

enum ItemRole { kPictureRole = Qt::UserRole + 1, kIdRole, kIndentRole };

}  // namespace

class ImageItemDelegate : public QStyledItemDelegate {
public:
    explicit ImageItemDelegate(TQvImageListBox *box) : QStyledItemDelegate(box), box_(box) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        return {box_->viewport()->width(), box_->rowHeight_};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = box_->palette();
        painter->save();
        painter->fillRect(option.rect, selected ? box_->highlight_ : palette.color(QPalette::Base));
        const QPixmap picture = index.data(kPictureRole).value<QPixmap>();
        const int indent = index.data(kIndentRole).toInt();
        const QRect &r = option.rect;
        const int pictureWidth = picture.isNull() ? box_->imageSize_.width() : picture.width();
        if (!picture.isNull())
            painter->drawPixmap(r.left() + indent + 2, r.top() + (r.height() - picture.height()) / 2, picture);
        const QRect textRect(r.left() + pictureWidth + indent + 10, r.top(),
                             std::max(0, r.width() - pictureWidth - indent - 12), r.height());
        painter->setFont(box_->font());
        painter->setPen(selected ? box_->highlightText_ : palette.color(QPalette::Text));
        const QString text = box_->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                            textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }

private:
    TQvImageListBox *box_;
};

TQvImageListBox::TQvImageListBox(QWidget *parent)
    : QListView(parent), items_(new QStandardItemModel(this)),
      highlight_(palette().color(QPalette::Highlight)), highlightText_(palette().color(QPalette::HighlightedText)) {
    setModel(items_);
    setItemDelegate(new ImageItemDelegate(this));
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { Q_EMIT currentRowChanged(current.isValid() ? current.row() : -1); });
    updateRowHeight();
}

void TQvImageListBox::addItem(const QString &text, int id, const QPixmap &picture) {
    auto *item = new QStandardItem(text);
    item->setData(picture, kPictureRole);
    item->setData(id, kIdRole);
    item->setData(picture.width() / 4, kIndentRole);
    item->setToolTip(text);
    items_->appendRow(item);
    updateRowHeight();
}

void TQvImageListBox::clear() {
    items_->clear();
    updateRowHeight();
}

int TQvImageListBox::count() const { return items_->rowCount(); }
QString TQvImageListBox::text(int row) const { return items_->index(row, 0).data().toString(); }
int TQvImageListBox::id(int row) const { return items_->index(row, 0).data(kIdRole).toInt(); }
QPixmap TQvImageListBox::picture(int row) const { return items_->index(row, 0).data(kPictureRole).value<QPixmap>(); }
int TQvImageListBox::currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void TQvImageListBox::setCurrentRow(int row) {
    setCurrentIndex(items_->index(row, 0));
}

void TQvImageListBox::setItemHeight(int height) {
    itemHeight_ = height;
    updateRowHeight();
}

void TQvImageListBox::setImageSize(QSize size) {
    imageSize_ = size;
    updateRowHeight();
}

void TQvImageListBox::setHighlightColours(const QColor &background, const QColor &text) {
    highlight_ = background;
    highlightText_ = text;
    viewport()->update();
}

void TQvImageListBox::changeEvent(QEvent *event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateRowHeight();
}

void TQvImageListBox::updateRowHeight() {
    int height = std::max(itemHeight_, fontMetrics().height() + 4);
    for (int row = 0; row < items_->rowCount(); ++row) {
        const QPixmap picture = items_->index(row, 0).data(kPictureRole).value<QPixmap>();
        height = std::max(height, picture.isNull() ? imageSize_.height() : picture.height());
    }
    rowHeight_ = height;
    // The delegate's size hint changed for every row.
    doItemsLayout();
}

}  // namespace desk
