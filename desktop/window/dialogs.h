// The small dialogs of the main window: the error and confirmation boxes,
// "Incorrect File Name" (asked while adding), "Errors" (the files an add
// could not take) and "About Tarvoc Papyrine".
#pragma once

#include "file_adder.h"

#include <QDialog>
#include <QString>

#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace desk {

// "Error" with the error icon.
void showError(QWidget *parent, const QString &text);
// A button at the right end of a new row at the bottom of the layout.
QPushButton *addClosingButton(QBoxLayout *layout, const QString &caption);
// The grey bar over a dialog's list: the caption, then the flat buttons
// added with addTitleBarButton.
QWidget *listTitleBar(const QString &name, const QString &caption, QHBoxLayout **row);
QToolButton *addTitleBarButton(QHBoxLayout *row, const QString &text, const QString &hint);
// "Confirmation", question icon, Yes/No with No preselected; true on Yes.
bool confirm(QWidget *parent, const QString &text);
// True while an in-place editor inside the list holds the focus.
bool editorHasFocusIn(const QWidget *list);
// Cancels the in-place edit holding the focus, as Escape in it would.
void cancelFocusedEdit();

class TFormAskUserForFileName : public QDialog {
    Q_OBJECT
public:
    TFormAskUserForFileName(QWidget *parent, const QString &proposed);
    QString fileName() const;
    QLineEdit *edit() const { return edit_; }

private:
    QLineEdit *edit_;
};

// Asks "Incorrect File Name" with the real dialog, owned by the window.
class DialogFileNameQuestion : public desktop::FileNameQuestion {
public:
    explicit DialogFileNameQuestion(QWidget *parent) : parent_(parent) {}
    std::optional<std::string> askFileName(const std::string &proposed) override;

private:
    QWidget *parent_;
};

class TFormAddFilesError : public QDialog {
    Q_OBJECT
public:
    TFormAddFilesError(QWidget *parent, const QString &heading, const std::vector<desktop::AddFailure> &failures);
};

// "Errors" with the heading, under the normal arrow cursor; nothing when
// there is no failure.
void showFailureList(QWidget *parent, const QString &heading, const std::vector<desktop::AddFailure> &failures);

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    TFormAbout(QWidget *parent, const QString &webSite, const QString &support);
};

}  // namespace desk
