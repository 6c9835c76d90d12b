/*
 * The font chooser and destination dialogs, plus the helpers that format and rank faces.
 * FontChooser lists the installed TrueType families; in Font mode it also lists the current
 * family's faces, preselecting the one regularFace picks and previewing it in the sample.
 * DestinationDialog works on a copy of the rows' destinations, indexed like the rows, and rebuilds
 * its two lists from that copy after each move or slot change.
 */
#include "font_dialogs.h"

#include "courier_texts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <tuple>

namespace courier {

using platform::fonts::FontFace;

// Weights 400 and 700 use the platform's style words; any other weight is shown as a number. For
// example, 300 italic at width 75 gives "Weight 300 Italic (75% width)".
QString faceText(const FontFace &face) {
    QString text;
    if (face.weight == 400 || face.weight == 700)
        text = QString::fromStdString(platform::fonts::styleText(face.weight == 700, face.italic));
    else
        text = QString("Weight %1%2").arg(face.weight).arg(face.italic ? " Italic" : "");
    if (face.width != 100) text += QString(" (%1% width)").arg(face.width);
    return text;
}

// Tuples compare left to right, so being upright outranks width, and width outranks weight. Ties
// keep the earlier face: for an upright 300 and an upright 500, both at width 100, both are 100
// away from 400, so the first one listed wins.
size_t regularFace(const std::vector<FontFace> &faces) {
    const auto distance = [](const FontFace &f) {
        return std::tuple(f.italic, std::abs(f.width - 100), std::abs(f.weight - 400));
    };
    size_t best = 0;
    for (size_t i = 1; i < faces.size(); ++i)
        if (distance(faces[i]) < distance(faces[best])) best = i;
    return best;
}

FontChooser::FontChooser(QWidget *parent, Mode mode) : QDialog(parent), mode_(mode) {
    setWindowTitle(mode == Mode::Font ? "Add Font" : "Add Group");
    families_ = new QListWidget(this);
    families_->setObjectName("FamilyList");
    for (const std::string &f : platform::fonts::trueTypeFamilies()) families_->addItem(QString::fromStdString(f));
    auto *lists = new QHBoxLayout;
    auto *familyColumn = new QVBoxLayout;
    auto *familyLabel = new QLabel("&Font:", this);
    familyLabel->setBuddy(families_);
    familyColumn->addWidget(familyLabel);
    familyColumn->addWidget(families_);
    lists->addLayout(familyColumn, 3);
    // faces_ exists only in Font mode and stays null in Group mode, which is why the other methods
    // check it first.
    if (mode == Mode::Font) {
        faces_ = new QListWidget(this);
        faces_->setObjectName("FaceList");
        auto *faceColumn = new QVBoxLayout;
        auto *faceLabel = new QLabel("Font st&yle:", this);
        faceLabel->setBuddy(faces_);
        faceColumn->addWidget(faceLabel);
        faceColumn->addWidget(faces_);
        lists->addLayout(faceColumn, 2);
        connect(faces_, &QListWidget::currentRowChanged, this, [this] { showSample(); });
    }
    sample_ = new QLabel("AaBbYyZz 0123", this);
    sample_->setObjectName("Sample");
    sample_->setMinimumHeight(60);
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setFrameShape(QFrame::StyledPanel);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addWidget(new QLabel("Sample:", this));
    layout->addWidget(sample_);
    layout->addWidget(buttons);
    // Connected before the first row is made current, so selecting row 0 fills the faces and
    // sample at once.
    connect(families_, &QListWidget::currentRowChanged, this, [this] { familyChanged(); });
    connect(families_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    if (families_->count() > 0) families_->setCurrentRow(0);
    resize(460, 360);
}

// shownFaces_ and the faces list are rebuilt together so that row numbers in faces_ index
// shownFaces_.
void FontChooser::familyChanged() {
    shownFaces_.clear();
    if (faces_) faces_->clear();
    if (QListWidgetItem *item = families_->currentItem())
        shownFaces_ = platform::fonts::facesOf(item->text().toStdString());
    if (faces_) {
        for (const FontFace &f : shownFaces_) faces_->addItem(faceText(f));
        if (faces_->count() > 0) faces_->setCurrentRow(int(regularFace(shownFaces_)));
    }
    showSample();
}

// Always shows the family at 16 points. The weight and slant of the selected face are applied only
// when a valid row is current, and the weight is passed straight through as a Qt weight value.
void FontChooser::showSample() {
    QFont font = sample_->font();
    if (QListWidgetItem *item = families_->currentItem()) font.setFamily(item->text());
    font.setPointSize(16);
    const int row = faces_ ? faces_->currentRow() : -1;
    if (row >= 0 && row < int(shownFaces_.size())) {
        font.setWeight(QFont::Weight(shownFaces_[size_t(row)].weight));
        font.setItalic(shownFaces_[size_t(row)].italic);
    }
    sample_->setFont(font);
}

// In Font mode, having no valid face row gives no answer at all. In Group mode the answer has only
// the family and face stays empty.
std::optional<ChosenFont> FontChooser::chosen() const {
    QListWidgetItem *item = families_->currentItem();
    if (!item) return std::nullopt;
    ChosenFont c;
    c.family = item->text().toStdString();
    if (mode_ == Mode::Font) {
        const int row = faces_->currentRow();
        if (row < 0 || row >= int(shownFaces_.size())) return std::nullopt;
        c.face = shownFaces_[size_t(row)];
    }
    return c;
}

// rows_ is a reference, so the caller's rows must outlive the dialog. destinations_ starts as a
// copy of each row's destination and is the only thing the buttons change.
DestinationDialog::DestinationDialog(QWidget *parent, const std::vector<FontRow> &rows,
                                     const std::vector<palm::users::Slot> &slots)
    : QDialog(parent), rows_(rows), slots_(slots) {
    setWindowTitle("Change Destination");
    for (const FontRow &r : rows) destinations_.push_back(r.destination);
    handheld_ = new QListWidget(this);
    handheld_->setObjectName("HandheldList");
    handheld_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    card_ = new QListWidget(this);
    card_->setObjectName("CardList");
    card_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    slotBox_ = new QComboBox(this);
    slotBox_->setObjectName("SlotBox");
    for (const auto &s : slots_) slotBox_->addItem(QString::fromStdString(s.displayName));
    auto button = [this](const char *text, const char *name, bool toCard, bool all) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, toCard, all] { move(toCard, all); });
        return b;
    };
    auto *moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(button(">>", "AllToCard", true, true));
    moves->addWidget(button(">", "ToCard", true, false));
    moves->addWidget(button("<", "ToHandheld", false, false));
    moves->addWidget(button("<<", "AllToHandheld", false, true));
    moves->addStretch();
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel("Install to Handheld:", this), 0, 0);
    auto *cardHead = new QHBoxLayout;
    cardHead->addWidget(new QLabel("Install to", this));
    cardHead->addWidget(slotBox_, 1);
    grid->addLayout(cardHead, 0, 2);
    grid->addWidget(handheld_, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(card_, 1, 2);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // Connected after the slots are added, so fill is called once explicitly for the initial view.
    connect(slotBox_, &QComboBox::currentIndexChanged, this, [this] { fill(); });
    fill();
    resize(520, 300);
}

// With no slots, or no current entry, the handheld value is returned, and moves to a card then do
// nothing.
int64_t DestinationDialog::currentSlot() const {
    const int i = slotBox_->currentIndex();
    return i >= 0 && i < int(slots_.size()) ? int64_t(slots_[size_t(i)].slotRef) : kHandheldDestination;
}

// Each item stores its row index. Rows assigned to a slot other than the one shown appear in
// neither list, and their items are discarded.
void DestinationDialog::fill() {
    handheld_->clear();
    card_->clear();
    const int64_t slot = currentSlot();
    for (size_t i = 0; i < rows_.size(); ++i) {
        auto *item = new QListWidgetItem(QString::fromStdString(rows_[i].faceName));
        item->setData(Qt::UserRole, qulonglong(i));
        if (destinations_[i] == kHandheldDestination) handheld_->addItem(item);
        else if (destinations_[i] == slot) card_->addItem(item);
        else delete item;
    }
}

// With all set, every item in the source list moves. Otherwise only the selected ones move: with
// rows 0 and 2 selected on the handheld side and slot S shown, both get S and the lists are
// rebuilt.
void DestinationDialog::move(bool toCard, bool all) {
    const int64_t slot = currentSlot();
    if (toCard && slot == kHandheldDestination) return;
    QListWidget *from = toCard ? handheld_ : card_;
    for (int i = 0; i < from->count(); ++i) {
        QListWidgetItem *item = from->item(i);
        if (all || item->isSelected()) destinations_[item->data(Qt::UserRole).toULongLong()] = toCard ? slot : kHandheldDestination;
    }
    fill();
}

// A modal box with the title and version; its object name lets it be found while it is open.
void showAbout(QWidget *parent) {
    QMessageBox box(QMessageBox::Information, QString("About %1").arg(kTitle),
                    QString("%1\nVersion %2").arg(kTitle, kVersion), QMessageBox::Ok, parent);
    box.setObjectName("AboutBox");
    box.exec();
}

}  // namespace courier
