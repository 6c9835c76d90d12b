/*
 * Small modal helpers and dialogs of the main window. showError, confirm, showFailureList and
 * DialogFileNameQuestion each build their dialog on the stack and run it with exec, so they return
 * only after it is closed; the last two push the arrow cursor for the run and pop it afterwards.
 * listTitleBar and addTitleBarButton build a styled bar whose row the caller fills, and
 * addClosingButton puts a button at the right of a new bottom row, used by the error list and
 * about dialogs.
 */
#include "dialogs.h"

#include "window_texts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace desk {

bool editorHasFocusIn(const QWidget *list) {
    const QWidget *focus = QApplication::focusWidget();
    // True only for a descendant of the list, not the list itself; with no focus widget at all it
    // is false.
    return focus && focus != list && list->isAncestorOf(focus);
}

void cancelFocusedEdit() {
    if (QWidget *editor = QApplication::focusWidget()) {
        // A synthetic Escape is delivered synchronously to the focused widget, which handles it
        // like a real key; with no focus widget nothing happens.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(editor, &escape);
    }
}

void showError(QWidget *parent, const QString &text) {
    QMessageBox box(QMessageBox::Critical, "Error", text, QMessageBox::Ok, parent);
    box.exec();
}

bool confirm(QWidget *parent, const QString &text) {
    QMessageBox box(QMessageBox::Question, "Confirmation", text, QMessageBox::Yes | QMessageBox::No, parent);
    // No is preselected, so Enter alone does not confirm.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QWidget *listTitleBar(const QString &name, const QString &caption, QHBoxLayout **row) {
    auto *bar = new QFrame;
    bar->setObjectName(name);
    // The QFrame#name selector keeps the grey background on the bar itself, not on frames inside
    // it.
    bar->setStyleSheet("QFrame#" + name + " { background: rgb(132,130,132); } QLabel { color: white; font: bold "
                       "10pt Arial; } QToolButton { color: white; font: bold 9pt Arial; border: none; "
                       "padding: 2px 6px; } QToolButton:hover { background: rgb(160,158,160); }");
    *row = new QHBoxLayout(bar);
    (*row)->setContentsMargins(6, 2, 2, 2);
    (*row)->addWidget(new QLabel(caption), 1);
    // The caption's stretch of 1 pushes buttons added later to the right end of the row.
    return bar;
}

QToolButton *addTitleBarButton(QHBoxLayout *row, const QString &text, const QString &hint) {
    auto *button = new QToolButton;
    // The object name is derived from the button text, so each bar button can be found by name.
    button->setObjectName(text + "Button");
    button->setText(text);
    button->setToolTip(hint);
    row->addWidget(button);
    return button;
}

void showFailureList(QWidget *parent, const QString &heading, const std::vector<desktop::AddFailure> &failures) {
    // An empty list shows no dialog at all.
    if (failures.empty()) return;
    TFormAddFilesError errors(parent, heading, failures);
    // The arrow replaces whatever override cursor the caller set; restoreOverrideCursor pops only
    // the one pushed here.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    errors.exec();
    QApplication::restoreOverrideCursor();
}

QPushButton *addClosingButton(QBoxLayout *layout, const QString &caption) {
    auto *button = new QPushButton(caption);
    button->setObjectName(caption + "Button");
    auto *row = new QHBoxLayout;
    // The stretch pushes the button to the right end of the row.
    row->addStretch();
    row->addWidget(button);
    layout->addLayout(row);
    return button;
}

TFormAskUserForFileName::TFormAskUserForFileName(QWidget *parent, const QString &proposed) : QDialog(parent) {
    setObjectName("TFormAskUserForFileName");
    setWindowTitle("Incorrect File Name");
    auto *layout = new QVBoxLayout(this);
    // Any CR LF pair in the text becomes a single newline for the label.
    auto *text = new QLabel(QString(desktop::kIncorrectFileNameText).replace("\r\n", "\n"));
    text->setWordWrap(true);
    layout->addWidget(text);
    edit_ = new QLineEdit(proposed);
    edit_->setObjectName("FileNameEdit");
    // The proposed name is selected, so typing replaces it.
    edit_->selectAll();
    layout->addWidget(edit_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The design size is a minimum; the dialog grows when its contents need more.
    setFixedWidth(std::max(296, sizeHint().width()));
    setFixedHeight(std::max(121, sizeHint().height()));
}

QString TFormAskUserForFileName::fileName() const { return edit_->text(); }

std::optional<std::string> DialogFileNameQuestion::askFileName(const std::string &proposed) {
    TFormAskUserForFileName dialog(parent_, QString::fromStdString(proposed));
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = dialog.exec();
    QApplication::restoreOverrideCursor();
    // Any answer but OK, including closing the dialog, gives no name.
    if (answer != QDialog::Accepted) return std::nullopt;
    return dialog.fileName().toStdString();
}

TFormAddFilesError::TFormAddFilesError(QWidget *parent, const QString &heading,
                                       const std::vector<desktop::AddFailure> &failures)
    : QDialog(parent) {
    setObjectName("TFormAddFilesError");
    setWindowTitle("Errors");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(heading));
    auto *list = new QTreeWidget;
    list->setObjectName("ErrorList");
    list->setRootIsDecorated(false);
    list->setHeaderLabels({"File", "Error"});
    // The reasons are short and must be read whole: the dialog widens for
    // the longest one; a long file name is cut and shown whole on hover.
    constexpr int kFileColumn = 150;
    int reasonColumn = 180;
    for (const desktop::AddFailure &f : failures) {
        const QString file = QString::fromStdString(f.fileName);
        const QString reason = desktop::addResultText(f.code);
        auto *item = new QTreeWidgetItem({file, reason});
        item->setToolTip(0, file);
        item->setToolTip(1, reason);
        list->addTopLevelItem(item);
        // The reason column grows to the widest reason plus 16 pixels of padding: a reason 250
        // pixels wide makes it 266.
        reasonColumn = std::max(reasonColumn, list->fontMetrics().horizontalAdvance(reason) + 16);
    }
    list->header()->resizeSection(0, kFileColumn);
    list->header()->resizeSection(1, reasonColumn);
    layout->addWidget(list);
    connect(addClosingButton(layout, "Close"), &QPushButton::clicked, this, &QDialog::accept);
    setMinimumSize(368, 301);
    // frame is the width the dialog needs beyond its list's own width; added to the column sum it
    // gives the window width, for example 150 + 266 + frame, but never less than 368.
    const int frame = sizeHint().width() - list->sizeHint().width() + 2 * list->frameWidth() + 4;
    resize(std::max(368, kFileColumn + reasonColumn + frame), 301);
}

TFormAbout::TFormAbout(QWidget *parent, const QString &webSite, const QString &support) : QDialog(parent) {
    setObjectName("TFormAbout");
    setWindowTitle("About Tarvoc Papyrine");
    auto *layout = new QVBoxLayout(this);
    auto *banner = new QLabel("Tarvoc Papyrine");
    banner->setAlignment(Qt::AlignCenter);
    banner->setStyleSheet("background: rgb(132,130,132); color: white; font: bold 18px Arial; padding: 14px;");
    layout->addWidget(banner);
    layout->addWidget(new QLabel("Tarvoc Papyrine for Windows"));
    layout->addWidget(new QLabel(QString("Version %1").arg(kVersion)));
    auto *legal = new QLabel(kLegalNotice);
    legal->setWordWrap(true);
    layout->addWidget(legal);
    layout->addWidget(new QLabel(QString("Developer: %1").arg(kMakerName)));
    // Target and shown text are HTML-escaped, the caption is not; with external links off, a click
    // only raises the label's linkActivated signal.
    auto link = [&](const QString &caption, const QString &href, const QString &shown) {
        auto *label = new QLabel(QString("%1 <a href=\"%2\"><b>%3</b></a>")
                                     .arg(caption, href.toHtmlEscaped(), shown.toHtmlEscaped()));
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        layout->addWidget(label);
        return label;
    };
    link("Web Site:", webSite, webSite)->setObjectName("WebSiteLink");
    // The support address becomes a mailto link while showing the bare address.
    link("Technical Support:", "mailto:" + support, support)->setObjectName("SupportLink");
    layout->addStretch();
    QPushButton *ok = addClosingButton(layout, "OK");
    // OK is the default button, so Enter closes the dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(413, 335);
}

}  // namespace desk
