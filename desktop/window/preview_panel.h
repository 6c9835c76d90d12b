// The file preview under the File Details: how the selected document looks
// on the handheld, drawn off the window's thread (handheld_page.h says from
// which file and what, handheld_screen.h draws it) and kept for the next
// time the same file is selected. The panel only asks and shows.
#pragma once

#include "sync_records.h"

#include <QImage>
#include <QThreadPool>
#include <QWidget>

#include <cstdint>
#include <map>
#include <string>

class QLabel;

namespace desk {

class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPanel(QWidget *parent = nullptr);
    ~PreviewPanel() override;

    // Shows the entry's preview: at once when it is kept, else "Drawing..."
    // until the drawing comes back. The user's handheld holds the sent copy.
    void showEntry(const qv::SyncFileRecord &entry, const std::string &userName);
    // Nothing to preview (no or several entries selected).
    void clear();

    // What is shown: the screen picture (null while drawing or when there
    // is none) and the text under it.
    QImage shownPicture() const { return shown_; }
    QString shownText() const;
    // Drawings started, for the test of what is kept.
    int drawingsStarted() const { return drawingsStarted_; }

Q_SIGNALS:
    // A drawing came back and is shown (or was kept and shown at once).
    void previewShown();

private:
    struct Drawn {
        QImage picture;
        QString text;
    };
    void show(const Drawn &drawn);
    void drawingDone(uint64_t request, const std::string &key, const Drawn &drawn);

    QLabel *screen_, *caption_;
    QImage shown_;
    QThreadPool pool_;
    uint64_t request_ = 0;
    int drawingsStarted_ = 0;
    std::map<std::string, Drawn> kept_;
};

}  // namespace desk
