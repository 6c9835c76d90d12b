/*
 * Builds and drives the side panel that shows and edits the entries the window has selected. The
 * constructor frames the panel, stacks a no-selection label over a scrolling form from buildForm,
 * and puts a preview below it; showSelection refills every control from the selection callback
 * each time the window calls it. The two line edits follow a begin/commit cycle: beginEdit records
 * the stored text in editStartText_ and sets activeEdit_, and commitActiveEdit passes the typed
 * text to desktop's renameEntry or setCardFolder. committing_ stops focus and click events raised
 * by an error box from starting a second commit. Format and category choices are applied at once,
 * while a location choice is signalled back to the window to apply.
 */
#include "details_panel.h"

#include "desktop_data.h"
#include "desktop_text.h"
#include "dialogs.h"
#include "entry_edits.h"
#include "entry_moves.h"
#include "file_adder.h"
#include "panel_frames.h"
#include "preview_panel.h"
#include "status_codes.h"
#include "window_texts.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace desk {

using desktop::TQVDBRecord;

namespace {
// Reads the std::string as UTF-8; every record text the panel shows passes through here.
QString q(const std::string &text) { return QString::fromStdString(text); }

// A field that cannot be typed into looks like one: the button face of the
// platform's palette instead of the white of an edit.
void setEditable(QLineEdit *edit, bool editable) {
    // Read-only alone keeps the white edit background, so the Base colour is swapped as well.
    edit->setReadOnly(!editable);
    // The palette is taken fresh from the application each time, so a field that becomes editable
    // again loses the grey.
    QPalette palette = QApplication::palette(edit);
    if (!editable) palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
}
}  // namespace

// The selection and place callbacks are only stored here; nothing is read from the data until
// showSelection runs.
DetailsPanel::DetailsPanel(desktop::DesktopData &data, desktop::FileNameQuestion &nameQuestion, Selection selection,
                           PlaceTarget placeTarget, QWidget *parent)
    : QWidget(parent), data_(data), nameQuestion_(nameQuestion), selection_(std::move(selection)),
      placeTarget_(std::move(placeTarget)) {
    QToolButton *close = nullptr;
    // close is set through the out-parameter before it is connected on the next line.
    QVBoxLayout *layout = frameSidePanel(this, "PanelFileInfo", "File Details", "FileDetailsTitle", &close);
    connect(close, &QToolButton::clicked, this, &DetailsPanel::closeClicked);
    stack_ = new QStackedWidget;
    auto *none = new QLabel(kNoFileSelected);
    none->setObjectName("NoFileSelected");
    none->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    none->setContentsMargins(0, 12, 0, 0);
    // Page 0 is this label and page 1 the scrolling form; showSelection switches between them by
    // these indices, so the order of the two addWidget calls matters.
    stack_->addWidget(none);
    // The controls scroll when the window is too low for them.
    auto *scroll = new QScrollArea;
    scroll->setObjectName("DetailScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the form resized to the viewport and the horizontal bar off, long texts wrap instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setWidget(buildForm());
    stack_->addWidget(scroll);
    // Stretch 1 gives the stack all spare height, leaving the preview at its natural size.
    layout->addWidget(stack_, 1);
    // The handheld's view of the one selected file stays in sight under the controls.
    preview_ = new PreviewPanel;
    preview_->hide();
    layout->addWidget(preview_, 0, Qt::AlignHCenter);
    // The filter catches focus and keys of both edits; the first keystroke also starts the edit,
    // which covers focus that arrived while committing_ blocked the FocusIn path.
    for (QLineEdit *edit : {nameEdit_, cardPathEdit_}) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { beginEdit(edit); });
    }
    // activated fires only on a user choice, not on setCurrentIndex, so showSelection can set the
    // combo boxes without applying edits.
    connect(formatSelector_, &QComboBox::activated, this, &DetailsPanel::formatChosen);
    connect(category_, &QComboBox::activated, this, &DetailsPanel::categoryChosen);
    connect(locationSelector_, &QComboBox::activated, this, [this](int index) {
        // The item data is the place index given to addLocation; the window carries out the move.
        if (index >= 0) Q_EMIT locationChosen(locationSelector_->itemData(index).toInt());
    });
}

QWidget *DetailsPanel::buildForm() {
    auto *form = new QWidget;
    form->setObjectName("DetailControls");
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(6, 6, 6, 4);
    column->setSpacing(2);
    // Adds a caption directly above its control; showSelection finds a caption as the layout item
    // just before its control, so nothing may be inserted between the two.
    auto labelled = [&](const QString &caption, QWidget *control, QLabel **labelOut = nullptr) {
        if (column->count() > 0) column->addSpacing(2);
        auto *label = new QLabel(caption);
        column->addWidget(label);
        column->addWidget(control);
        if (labelOut) *labelOut = label;
    };
    nameEdit_ = new QLineEdit;
    nameEdit_->setObjectName("NameEdit");
    nameEdit_->setToolTip("File name on the Palm device (F2)");
    labelled("File Name:", nameEdit_);
    fullPath_ = new QLabel;
    fullPath_->setObjectName("FullPathLabel");
    fullPath_->setWordWrap(true);
    fullPath_->setTextFormat(Qt::PlainText);
    fullPath_->setCursor(Qt::PointingHandCursor);
    fullPath_->setToolTip("Click to open the file");
    fullPath_->setStyleSheet("QLabel { color: #0645ad; text-decoration: underline; }");
    // The filter turns a mouse release on this label into openFileClicked.
    fullPath_->installEventFilter(this);
    labelled("Full Path on PC:", fullPath_);
    fileSize_ = new QLabel;
    fileSize_->setObjectName("FileSizeLabel");
    labelled("File Size on PC:", fileSize_);
    locationSelector_ = new QComboBox;
    locationSelector_->setObjectName("LocationSelector");
    labelled("Location:", locationSelector_);
    cardPathEdit_ = new QLineEdit;
    cardPathEdit_->setObjectName("CardPathEdit");
    // The caption is kept so showSelection can hide it together with the edit for RAM entries.
    labelled("Full Path on Card:", cardPathEdit_, &cardPathLabel_);
    category_ = new QComboBox;
    category_->setObjectName("DetailsCategorySelector");
    labelled("Category:", category_);
    formatSelector_ = new QComboBox;
    formatSelector_->setObjectName("FormatSelector");
    labelled("Handheld Format:", formatSelector_);
    column->addSpacing(4);
    infoText_ = new QLabel;
    infoText_->setObjectName("InfoText");
    infoText_->setWordWrap(true);
    infoText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    infoText_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Stretch 1 lets the info text take the leftover height at the bottom of the form.
    column->addWidget(infoText_, 1);
    return form;
}

// ---- what is shown ------------------------------------------------------------

void DetailsPanel::showSelection() {
    // The vector holds pointers to the selected entries; the first one supplies most of the values
    // shown, even when several are selected.
    const auto selected = selection_();
    if (selected.empty()) {
        stack_->setCurrentIndex(0);
        preview_->clear();
        preview_->hide();
        return;
    }
    stack_->setCurrentIndex(1);
    TQVDBRecord &e = *selected.front();
    const qv::SyncFileRecord &r = e.record;
    bool synced = false;
    // synced is true if any selected entry is synchronized, and then the controls become read-only
    // or disabled for the whole selection.
    for (const TQVDBRecord *s : selected) synced = synced || s->synchronized();
    const bool one = selected.size() == 1;
    // The card path rows show only when the first entry's location kind is not handheld RAM.
    const bool card = r.locationKind != qv::kLocationRam;
    cardPathLabel_->setVisible(card);
    cardPathEdit_->setVisible(card);
    // Format items depend on the entry's plugin and desktop format, so they are rebuilt on each
    // refresh.
    formatSelector_->clear();
    if (one) {
        nameEdit_->setText(q(r.handheldName));
        nameEdit_->setCursorPosition(0);
        nameEdit_->setEnabled(true);
        // A synchronized name stays enabled but read-only, so its text can still be selected and
        // copied.
        setEditable(nameEdit_, !synced);
        fullPath_->setText(q(r.desktopPath));
        fileSize_->setText(q(desktop::desktopFileSizeText(r.desktopPath)));
        // Without a plugin of that id the list stays empty, findData gives -1 and no format is
        // shown.
        if (const desktop::TQVPlugin *plugin = data_.plugins()->pluginById(int32_t(r.pluginId)))
            for (const desktop::FormatChoice &c : plugin->handheldFormatChoices(int32_t(r.desktopFormat)))
                formatSelector_->addItem(q(c.name), c.id);
        formatSelector_->setCurrentIndex(formatSelector_->findData(int32_t(r.handheldFormat)));
        formatSelector_->setEnabled(!synced);
    } else {
        nameEdit_->clear();
        nameEdit_->setEnabled(false);
        formatSelector_->setEnabled(false);
    }
    // Path and size make sense only for one file; each is hidden together with its caption, the
    // layout item just before it.
    for (QWidget *w : std::initializer_list<QWidget *>{fullPath_, fileSize_}) {
        w->setVisible(one);
        if (auto *label = w->parentWidget()->layout()->itemAt(
                w->parentWidget()->layout()->indexOf(w) - 1)->widget())
            label->setVisible(one);
    }
    // Item 0 stays selected unless a later item's place matches the record; if several match, the
    // last one wins. With items for the device, card A and card B and a record on card B, location
    // ends as 2.
    int location = 0;
    for (int i = 1; i < locationSelector_->count(); ++i)
        if (desktop::isAtPlace(r, placeTarget_(locationSelector_->itemData(i).toInt()))) location = i;
    locationSelector_->setCurrentIndex(location);
    locationSelector_->setEnabled(!synced);
    category_->setEnabled(!synced);
    int categoryIndex = category_->findData(r.palmCategory);
    // A single entry whose category has no item falls back to the last item.
    if (one && categoryIndex < 0) categoryIndex = category_->count() - 1;
    // With several entries the category shows blank (-1) as soon as any of them differs from the
    // first; categories 3, 3, 5 give -1.
    if (!one)
        for (const TQVDBRecord *s : selected)
            if (s->record.palmCategory != r.palmCategory) categoryIndex = -1;
    category_->setCurrentIndex(categoryIndex);
    // The first entry's card folder is shown even for a multi-selection.
    cardPathEdit_->setText(q(r.cardFolder));
    setEditable(cardPathEdit_, !synced);
    QString info;
    if (!one) {
        info = synced ? "Some of the selected files have already been synchronized. You can modify their "
                        "properties on the Palm device. "
                      : "The files will be uploaded on your Palm device during the next synchronization. ";
    } else {
        info = r.syncMode == 1 ? "Papyrine will keep track of changes made to this file and synchronize the "
                                 "updated file to your PDA or SmartPhone. "
                               : "Changes made to this file will not be synchronized to your Palm PDA. ";
        // The status sentence follows the sync-mode sentence.
        info += qv::fileStatusLongText(desktop::displayStatus(e));
        if (synced) info += QString("\n") + desktop::kAlreadySynchronizedText;
    }
    infoText_->setText(info);
    // The preview only makes sense for a single entry; it reads from the handheld of previewUser_.
    preview_->setVisible(one);
    if (one)
        preview_->showEntry(r, previewUser_);
    else
        preview_->clear();
}

void DetailsPanel::setCategories(const std::vector<desktop::CategoryChoice> &choices) {
    // Clearing resets the current item; the next showSelection selects it again from the record.
    category_->clear();
    for (const desktop::CategoryChoice &c : choices) category_->addItem(q(c.name), c.id);
}

void DetailsPanel::clearLocations() {
    // Item data of each location is its place index, read back by showSelection through
    // placeTarget_ and by locationChosen.
    locationSelector_->clear();
}

void DetailsPanel::addLocation(const QIcon &icon, const QString &name, int placeIndex) {
    locationSelector_->addItem(icon, name, placeIndex);
}

void DetailsPanel::focusName() {
    // The name edit is enabled only for a single selection; a read-only synchronized name still
    // takes the focus.
    if (nameEdit_->isVisible() && nameEdit_->isEnabled()) {
        nameEdit_->setFocus();
        nameEdit_->selectAll();
    }
}

// ---- edits ------------------------------------------------------------------------

void DetailsPanel::beginEdit(QLineEdit *edit) {
    // A second call for the same edit keeps the first start text, so Escape still brings back the
    // stored value.
    if (activeEdit_ == edit) return;
    const auto entries = selection_();
    if (entries.empty()) return;
    activeEdit_ = edit;
    // The remembered text is what is stored, whatever was typed already.
    const qv::SyncFileRecord &r = entries.front()->record;
    // textEdited fires after the first key has already changed the edit, which is why the start
    // text comes from the record and not from the edit.
    editStartText_ = q(edit == nameEdit_ ? r.handheldName : r.cardFolder);
}

bool DetailsPanel::commitActiveEdit() {
    if (activeEdit_ == nameEdit_) return commitNameEdit();
    if (activeEdit_ == cardPathEdit_) return commitCardPathEdit();
    // With no edit active there is nothing to store, and that counts as success.
    return true;
}

bool DetailsPanel::commitNameEdit() {
    const auto entries = selection_();
    const QString text = nameEdit_->text();
    // Unchanged text, a selection of other than one entry or a commit already running ends the
    // edit without storing. The running-commit check stops the error box's focus changes from
    // re-entering here.
    if (text == editStartText_ || entries.size() != 1 || committing_) {
        activeEdit_ = nullptr;
        return true;
    }
    committing_ = true;
    TQVDBRecord &e = *entries.front();
    // renameEntry decides whether the name is allowed; on success the new text becomes the start
    // text, so a later Escape returns to it.
    const desktop::EditOutcome outcome = desktop::renameEntry(data_.files(), e, text.toStdString());
    if (outcome.ok()) {
        editStartText_ = text;
        activeEdit_ = nullptr;
    } else {
        // On refusal activeEdit_ stays set, so the edit is still the one being changed and the
        // caller gets false.
        showRefusal(nameEdit_, outcome, e.record.handheldName);
    }
    committing_ = false;
    return outcome.ok();
}

bool DetailsPanel::commitCardPathEdit() {
    const QString text = cardPathEdit_->text();
    const auto entries = selection_();
    // Unlike the name, the card folder applies to every selected entry.
    if (text == editStartText_ || entries.empty() || committing_) {
        activeEdit_ = nullptr;
        return true;
    }
    committing_ = true;
    const desktop::EditOutcome outcome = desktop::setCardFolder(data_.files(), entries, text.toStdString());
    if (outcome.ok()) {
        activeEdit_ = nullptr;
    } else {
        // outcome.entry is the entry that refused, and its stored folder is what is shown back.
        showRefusal(cardPathEdit_, outcome, outcome.entry->record.cardFolder);
    }
    committing_ = false;
    return outcome.ok();
}

void DetailsPanel::showRefusal(QLineEdit *edit, const desktop::EditOutcome &outcome, const std::string &stored) {
    showError(window(), q(outcome.message));
    // A value that was not stored is replaced by the stored text, which becomes the new start
    // text; any other refusal keeps the typed text selected for correcting.
    if (outcome.problem == desktop::EditProblem::NotStored) {
        edit->setText(q(stored));
        editStartText_ = edit->text();
        edit->setFocus();
    } else {
        edit->setFocus();
        edit->selectAll();
    }
}

void DetailsPanel::formatChosen(int index) {
    const auto entries = selection_();
    // Formats apply to a single entry only, and choosing the current format does nothing.
    if (entries.size() != 1 || index < 0) return;
    TQVDBRecord &e = *entries.front();
    const int32_t format = formatSelector_->itemData(index).toInt();
    if (format == int32_t(e.record.handheldFormat)) return;
    // The adder is built for this call from the panel's data, with the window's name question.
    desktop::FileAdder adder(*data_.plugins(), data_.files(), data_.settings(), &nameQuestion_);
    if (!desktop::changeHandheldFormat(data_.files(), adder, e, format)) {
        showError(window(), desktop::kCannotChangeFormat);
        // On failure the selector returns to the stored format.
        formatSelector_->setCurrentIndex(formatSelector_->findData(int32_t(e.record.handheldFormat)));
        formatSelector_->setFocus();
        return;
    }
    // The name edit is refilled from the record after the change.
    nameEdit_->setText(q(e.record.handheldName));
}

void DetailsPanel::categoryChosen(int index) {
    if (index < 0) return;
    const uint32_t category = category_->itemData(index).toUInt();
    const auto entries = selection_();
    // The category applies to every selected entry; on refusal the selector shows the refusing
    // entry's stored category.
    const desktop::EditOutcome outcome = desktop::setPalmCategory(data_.files(), entries, category);
    if (!outcome.ok()) {
        showError(window(), q(outcome.message));
        category_->setCurrentIndex(category_->findData(outcome.entry->record.palmCategory));
        category_->setFocus();
    }
}

// ---- events -----------------------------------------------------------------------

bool DetailsPanel::eventFilter(QObject *watched, QEvent *event) {
    // Events the edit handling takes are consumed; all others go on to the base class.
    return editEvent(watched, event) || QWidget::eventFilter(watched, event);
}

bool DetailsPanel::editEvent(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (watched == nameEdit_ || watched == cardPathEdit_) {
        auto *edit = static_cast<QLineEdit *>(watched);
        // Focus coming back during a commit does not start a new edit.
        if (type == QEvent::FocusIn && !committing_) {
            beginEdit(edit);
        } else if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Escape brings back the start text and is consumed, so no other handler sees it; the
            // edit stays active, and a later commit finds the text unchanged.
            if (key == Qt::Key_Escape) {
                edit->setText(editStartText_);
                edit->selectAll();
                return true;
            }
            // The result is not needed here, as a refusal has already been shown by showRefusal.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                commitActiveEdit();
                return true;
            }
        } else if (type == QEvent::FocusOut && activeEdit_ == edit && !committing_ &&
                   !QApplication::activeModalWidget()) {
            commitActiveEdit();
        }
    }
    // The release, not the press, opens the file.
    if (watched == fullPath_ && type == QEvent::MouseButtonRelease) {
        Q_EMIT openFileClicked();
        return true;
    }
    return false;
}

bool DetailsPanel::applicationEvent(QObject *watched, QEvent *event) {
    // Edit events are handled first, so the edits behave the same when the window's filter sees an
    // event before the panel's own filter.
    if (editEvent(watched, event)) return true;
    const QEvent::Type type = event->type();
    if (activeEdit_ && !committing_ && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
        watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == window()) {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        // The active edit's rectangle in screen coordinates: an edit at (100, 50) sized 200 by 22
        // contains a click at (150, 60), which then does not commit.
        const QRect rect(activeEdit_->mapToGlobal(QPoint(0, 0)), activeEdit_->size());
        // A press in this window outside the edit commits it; when the commit is refused, the
        // press is swallowed so the click has no other effect while the refused text remains.
        if (!rect.contains(global) && !commitActiveEdit()) return true;
    }
    return false;
}

}  // namespace desk
