/*
 * Builds the Applications side panel: a framed panel with a close button around an image list box
 * showing "All" followed by each distinct desktop category of the plug-ins with its picture.
 * fill() rebuilds the rows, a change of current row is passed on as filterChanged, and filter()
 * turns the current row back into the category id stored with it.
 */
#include "applications_panel.h"

#include "image_list_box.h"
#include "panel_frames.h"
#include "plugin_host.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace desk {

namespace {
constexpr int kApplicationItemHeight = 44;
QString q(const std::string &text) { return QString::fromStdString(text); }
}  // namespace

ApplicationsPanel::ApplicationsPanel(QWidget *parent) : QWidget(parent) {
    QToolButton *close = nullptr;
    // The frame helper returns the layout for the panel's content and sets close to the panel's
    // close button, which is then wired to closeClicked.
    QVBoxLayout *layout = frameSidePanel(this, "PanelApplications", "Applications", "ApplicationsTitle", &close);
    connect(close, &QToolButton::clicked, this, &ApplicationsPanel::closeClicked);
    list_ = new TQvImageListBox;
    list_->setObjectName("ApplicationsList");
    list_->setFrameShape(QFrame::NoFrame);
    QFont font("Arial", 10);
    font.setBold(true);
    list_->setFont(font);
    QPalette colours = list_->palette();
    colours.setColor(QPalette::Base, QColor(132, 130, 132));
    colours.setColor(QPalette::Text, Qt::white);
    list_->setPalette(colours);
    list_->setHighlightColours(QColor(192, 192, 192), Qt::black);
    list_->setItemHeight(kApplicationItemHeight);
    layout->addWidget(list_);
    // Listeners are told of every move of the current row and read the new choice through
    // filter().
    connect(list_, &TQvImageListBox::currentRowChanged, this, &ApplicationsPanel::filterChanged);
}

void ApplicationsPanel::fill(const desktop::TQVPluginsList *plugins) {
    list_->clear();
    // "All" goes first with id -1, so the list has it even when there are no plug-ins.
    list_->addItem("All", -1);
    if (!plugins) return;
    std::set<int32_t> seen;
    for (size_t i = 0; i < plugins->size(); ++i) {
        const desktop::TQVPlugin &plugin = plugins->at(i);
        for (const desktop::DesktopCategory &c : plugin.desktopCategories()) {
            // insert() answers false for an id already seen, so a category listed by two plug-ins
            // shows once, with the name and picture of the first plug-in that lists it.
            if (!seen.insert(c.id).second) continue;
            // A missing or unreadable picture leaves the item without one.
            list_->addItem(q(c.name), c.id, QPixmap(q(plugin.bitmapPath(c.bitmap))));
        }
    }
    list_->setCurrentRow(0);
}

uint32_t ApplicationsPanel::filter() const {
    const int row = list_->currentRow();
    // "All" stores -1, and uint32_t(-1) is 4294967295, which is UINT32_MAX; a row below zero gives
    // the same value, so "All" and no choice both mean no filter.
    return row >= 0 ? uint32_t(list_->id(row)) : UINT32_MAX;
}

}  // namespace desk
