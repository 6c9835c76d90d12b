/*
 * Shows how a sync entry will look on the handheld, drawing it on a one-thread pool and keeping
 * each result under a key that changes with the file, the user and the HotSync. Each showEntry or
 * clear raises request_, so a drawing that comes back after a newer request is still kept but not
 * shown. A finished drawing returns to the panel's thread through a queued call to drawingDone,
 * which stores it and, when still current, passes it to show, which emits previewShown. The
 * destructor drops queued drawings and waits for the running one.
 */
#include "preview_panel.h"

#include "handheld_screen.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <filesystem>

namespace desk {

namespace {

// Drawings kept; the oldest go first when there are more.
constexpr size_t kKeptDrawings = 64;

// What makes a drawing stale: another file or format, the desktop file
// written since, another HotSync.
std::string drawingKey(const qv::SyncFileRecord &e, const std::string &userName) {
    // One error_code serves both calls, so the size part reflects only file_size: it is -1 when
    // that call fails, and a missing desktop file still yields a key.
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(e.desktopPath, ec);
    const auto size = std::filesystem::file_size(e.desktopPath, ec);
    // The parts are joined with newlines, so changing any one of them gives a new key; rewriting
    // the desktop file changes its time part and forces a fresh drawing.
    return e.desktopPath + '\n' + userName + '\n' + e.handheldName + '\n' + e.cardFolder + '\n' +
           std::to_string(e.handheldFormat) + '\n' + std::to_string(e.locationKind) + '\n' +
           std::to_string(e.syncedFileTime) + '\n' +
           std::to_string(written.time_since_epoch().count()) + '\n' + std::to_string(ec ? -1 : int64_t(size));
}

}  // namespace

PreviewPanel::PreviewPanel(QWidget *parent) : QWidget(parent) {
    setObjectName("PanelFilePreview");
    pool_.setMaxThreadCount(1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(2);
    auto *title = new QLabel("Handheld Preview:");
    column->addWidget(title);
    screen_ = new QLabel;
    screen_->setObjectName("PreviewScreen");
    // The label is 4 pixels wider and taller than a kScreenSide picture, leaving 2 on each side.
    screen_->setFixedSize(preview::kScreenSide + 4, preview::kScreenSide + 4);
    screen_->setAlignment(Qt::AlignCenter);
    screen_->setFrameShape(QFrame::Box);
    screen_->setWordWrap(true);
    column->addWidget(screen_, 0, Qt::AlignHCenter);
    caption_ = new QLabel;
    caption_->setObjectName("PreviewCaption");
    caption_->setWordWrap(true);
    caption_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(caption_);
}

PreviewPanel::~PreviewPanel() {
    // Dropping queued drawings and then waiting for the running one keeps this valid inside the
    // worker's lambda until it returns.
    pool_.clear();
    pool_.waitForDone();
}

// With no picture the message (Drawing... or the reason) sits on the screen label itself;
// otherwise the caption holds it.
QString PreviewPanel::shownText() const { return shown_.isNull() ? screen_->text() : caption_->text(); }

void PreviewPanel::clear() {
    // Raising request_ means a drawing still running is stored when it returns but not shown.
    ++request_;
    shown_ = QImage();
    screen_->clear();
    caption_->clear();
}

void PreviewPanel::showEntry(const qv::SyncFileRecord &entry, const std::string &userName) {
    const uint64_t request = ++request_;
    std::string key = drawingKey(entry, userName);
    // A kept drawing is shown at once and starts nothing, so drawingsStarted_ stays the same.
    if (auto kept = kept_.find(key); kept != kept_.end()) {
        show(kept->second);
        return;
    }
    shown_ = QImage();
    screen_->setPixmap(QPixmap());
    screen_->setText("Drawing...");
    caption_->clear();
    ++drawingsStarted_;
    pool_.clear();   // a drawing not yet begun is no longer wanted
    // The entry and user name are captured by value because the worker runs after this call has
    // returned.
    pool_.start([this, request, key = std::move(key), entry, userName] {
        const preview::HandheldPage page = preview::handheldPage(entry, userName);
        Drawn drawn;
        drawn.picture = preview::drawHandheldScreen(page);
        drawn.text = page.kind == preview::HandheldPage::Kind::Nothing ? QString::fromStdString(page.reason)
                     : page.fromHandheld ? QStringLiteral("As sent to the handheld")
                                         : QStringLiteral("As it will be sent to the handheld");
        // The panel waits for this thread before it goes, so it is there.
        QMetaObject::invokeMethod(this, [this, request, key, drawn] { drawingDone(request, key, drawn); },
                                  Qt::QueuedConnection);
    });
}

void PreviewPanel::drawingDone(uint64_t request, const std::string &key, const Drawn &drawn) {
    // At 64 entries the whole store is emptied before the new one is added; drawings for
    // superseded requests are stored too.
    if (kept_.size() >= kKeptDrawings) kept_.clear();
    kept_[key] = drawn;
    // Shown only if no showEntry or clear came after the request that started it.
    if (request == request_) show(drawn);
}

void PreviewPanel::show(const Drawn &drawn) {
    shown_ = drawn.picture;
    if (drawn.picture.isNull()) {
        screen_->setPixmap(QPixmap());
        screen_->setText(drawn.text);
        caption_->clear();
    } else {
        screen_->setPixmap(QPixmap::fromImage(drawn.picture));
        caption_->setText(drawn.text);
    }
    Q_EMIT previewShown();
}

}  // namespace desk
