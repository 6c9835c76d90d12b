// TQVCardTabBar: the tabs of the memory-cards panel, one per slot or card
// the card view shows. Files and rows can be dropped on a tab; a drag that
// hovers a second over a tab that is not the selected one selects it. What
// a drop may carry is the window's decision (acceptsDrop); the bar only
// finds the tab under the pointer and reports the drop.
#pragma once

#include <QTabBar>
#include <QTimer>

#include <functional>

class QMimeData;

namespace desk {

// The pictures of places: tabs, location items and menu items.
QIcon placeIcon(int picture);

class TQVCardTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TQVCardTabBar(QWidget *parent = nullptr);

    // Whether the data may be dropped on the tab.
    std::function<bool(const QMimeData *mime, int tab)> acceptsDrop;
    // How long a drag hovers over a tab before it is selected.
    static constexpr int kHoverSelectMs = 1000;

Q_SIGNALS:
    void dropped(const QMimeData *mime, int tab);
    // A drag moves over the bar, accepted or not.
    void dragHovering();
    void dragLeft();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void dragOver(QDragMoveEvent *event);

    QTimer hover_;
    QPoint hoverPoint_;
};

}  // namespace desk
