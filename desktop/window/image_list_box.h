// TQvImageListBox: the picture-and-text list of the Applications panel. Each
// item has a text, a picture, an indent (a quarter of the picture's width)
// and an ID; all items share one height, the largest of the set height, the
// tallest picture and the font's height + 4. Selected items are painted in
// the highlight colours.
#pragma once

#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

class QStandardItemModel;

namespace desk {

class TQvImageListBox : public QListView {
    Q_OBJECT
public:
    explicit TQvImageListBox(QWidget *parent = nullptr);

    void addItem(const QString &text, int id, const QPixmap &picture = {});
    void clear();
    int count() const;
    QString text(int row) const;
    int id(int row) const;
    QPixmap picture(int row) const;
    // -1 when no item is current.
    int currentRow() const;
    void setCurrentRow(int row);

    void setItemHeight(int height);
    int itemHeight() const { return itemHeight_; }
    // The picture size taken for items without a picture.
    void setImageSize(QSize size);
    void setHighlightColours(const QColor &background, const QColor &text);

Q_SIGNALS:
    // The current item changed, by the user or by the program.
    void currentRowChanged(int row);

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class ImageItemDelegate;
    void updateRowHeight();

    QStandardItemModel *items_;
    int itemHeight_ = 0;
    int rowHeight_ = 0;
    QSize imageSize_{32, 32};
    QColor highlight_, highlightText_;
};

}  // namespace desk
