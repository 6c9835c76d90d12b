// The File Details panel of the main window: name, full path, size,
// location, card path, category and handheld format of the selected
// entries, and their edits. Each edit asks entry_edits for the rule and only
// shows the outcome; the window says which entries are selected and which
// place a location item stands for.
#pragma once

#include "list_texts.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace desktop {
class DesktopData;
class FileNameQuestion;
struct AddTarget;
struct EditOutcome;
struct TQVDBRecord;
}  // namespace desktop

namespace desk {

class PreviewPanel;

class DetailsPanel : public QWidget {
    Q_OBJECT
public:
    // The entries selected in the window's active list, in list order.
    using Selection = std::function<std::vector<desktop::TQVDBRecord *>()>;
    // The place of a location item's place index (-1: handheld RAM).
    using PlaceTarget = std::function<desktop::AddTarget(int placeIndex)>;

    DetailsPanel(desktop::DesktopData &data, desktop::FileNameQuestion &nameQuestion, Selection selection,
                 PlaceTarget placeTarget, QWidget *parent = nullptr);

    // Shows the selected entries, or "No File Selected" without one.
    void showSelection();
    // The category items, as the toolbar's category selector lists them.
    void setCategories(const std::vector<desktop::CategoryChoice> &choices);
    // The location items: "Palm Device" alone, then one item per place.
    void clearLocations();
    void addLocation(const QIcon &icon, const QString &name, int placeIndex);
    // Stores the edit being changed; false when it was refused, the edit
    // then keeps the focus.
    bool commitActiveEdit();
    // The Palm user whose handheld the preview reads the sent files from.
    void setPreviewUser(const std::string &userName) { previewUser_ = userName; }
    PreviewPanel *preview() const { return preview_; }
    // The name edit takes the focus with its text selected (F2), when it
    // can be edited.
    void focusName();
    // The window's application-wide event filter hands every event here: a
    // click outside the edit being changed commits it first and is dropped
    // when that edit was refused. True when the event was taken.
    bool applicationEvent(QObject *watched, QEvent *event);

Q_SIGNALS:
    void closeClicked();
    void openFileClicked();
    // A location item was chosen for the selected entries.
    void locationChosen(int placeIndex);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildForm();
    // Escape, Return and the focus of the edits, and a click on the full path.
    bool editEvent(QObject *watched, QEvent *event);
    // Marks the edit as the one being changed and remembers the stored text.
    void beginEdit(QLineEdit *edit);
    bool commitNameEdit();
    bool commitCardPathEdit();
    // Shows why the edit was refused; an edit that could not be stored
    // shows the stored text again, another one keeps the text selected.
    void showRefusal(QLineEdit *edit, const desktop::EditOutcome &outcome, const std::string &stored);
    void formatChosen(int index);
    void categoryChosen(int index);

    desktop::DesktopData &data_;
    desktop::FileNameQuestion &nameQuestion_;
    Selection selection_;
    PlaceTarget placeTarget_;
    bool committing_ = false;
    QLineEdit *activeEdit_ = nullptr;
    QString editStartText_;

    QStackedWidget *stack_;
    QLineEdit *nameEdit_, *cardPathEdit_;
    QLabel *fullPath_, *fileSize_, *infoText_, *cardPathLabel_;
    QComboBox *locationSelector_, *category_, *formatSelector_;
    PreviewPanel *preview_;
    std::string previewUser_;
};

}  // namespace desk
