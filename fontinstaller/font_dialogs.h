// The font installer's dialogs: the font chooser (TrueType families and,
// for a single font, the family's faces by weight and slant), the
// destination dialog that moves rows between handheld RAM and a card slot,
// and "About".
#pragma once

#include "font_faces.h"
#include "font_rows.h"
#include "user_manager.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>

#include <optional>
#include <vector>

namespace courier {

// What the chooser answers: the family, and the face for a single font.
struct ChosenFont {
    std::string family;
    std::optional<platform::fonts::FontFace> face;
};

// The face a family is shown with first: upright, normal width, the weight
// nearest to regular (400). 0 for an empty list.
size_t regularFace(const std::vector<platform::fonts::FontFace> &faces);

class FontChooser : public QDialog {
public:
    enum class Mode { Font, Group };
    FontChooser(QWidget *parent, Mode mode);
    std::optional<ChosenFont> chosen() const;

private:
    void familyChanged();
    void showSample();

    Mode mode_;
    QListWidget *families_;
    QListWidget *faces_ = nullptr;
    QLabel *sample_;
    std::vector<platform::fonts::FontFace> shownFaces_;
};

// The face as the chooser lists it: "Regular", "Bold Italic", "Weight 200",
// with the width when it is not normal.
QString faceText(const platform::fonts::FontFace &face);

class DestinationDialog : public QDialog {
public:
    DestinationDialog(QWidget *parent, const std::vector<FontRow> &rows, const std::vector<palm::users::Slot> &slots);
    // The rows' destinations as the dialog leaves them.
    const std::vector<int64_t> &destinations() const { return destinations_; }

private:
    void fill();
    void move(bool toCard, bool all);
    int64_t currentSlot() const;

    const std::vector<FontRow> &rows_;
    std::vector<palm::users::Slot> slots_;
    std::vector<int64_t> destinations_;
    QListWidget *handheld_;
    QComboBox *slotBox_;
    QListWidget *card_;
};

void showAbout(QWidget *parent);

}  // namespace courier
