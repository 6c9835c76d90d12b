// The Applications panel of the main window: one item per desktop category
// of the plug-ins (with its picture) after "All"; the chosen item filters
// the file lists.
#pragma once

#include <QWidget>

#include <cstdint>

namespace desktop {
class TQVPluginsList;
}

namespace desk {

class TQvImageListBox;

class ApplicationsPanel : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationsPanel(QWidget *parent = nullptr);

    // "All" and the categories of the plug-ins, each once, "All" chosen;
    // "All" alone without plug-ins.
    void fill(const desktop::TQVPluginsList *plugins);
    // The desktop category chosen; UINT32_MAX for "All" or none.
    uint32_t filter() const;

Q_SIGNALS:
    void filterChanged();
    void closeClicked();

private:
    TQvImageListBox *list_;
};

}  // namespace desk
