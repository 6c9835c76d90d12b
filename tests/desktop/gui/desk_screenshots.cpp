// Pictures of the desktop window for review: the main window as it stands
// in the machine folder given by PAPYRINE_HOME, and, with --dialogs, each
// dialog it opens; with --cards, the card tabs with a card's files,
// "Manage Memory Cards" and the "Errors" of a move; with --preview, each
// RAM entry selected in turn with its handheld preview (PREFIX-N), and an
// "Information" balloon on the screen (PREFIX-balloon).
// Usage: desk_screenshots OUTDIR PREFIX [--dialogs | --cards | --preview]
#include "conduit_running_dialog.h"
#include "desktop_paths.h"
#include "dialogs.h"
#include "entry_moves.h"
#include "main_window.h"
#include "manage_cards_dialog.h"
#include "balloon_hints.h"
#include "preferences_dialog.h"
#include "preview_panel.h"
#include "users_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHelpEvent>
#include <QMessageBox>
#include <QScreen>
#include <QToolButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Set from the first argument in main before any picture is taken; save and shoot build every
// output path from it.
QString g_out;

// Renders the widget alone to OUTDIR/name.png with grab(), then prints that path on stdout so a
// caller can collect the files it made.
void save(QWidget &widget, const QString &name) {
    widget.grab().save(g_out + "/" + name + ".png");
    std::printf("%s/%s.png\n", qPrintable(g_out), qPrintable(name));
}

// Shows a dialog, lets it lay itself out, saves its picture and closes it.
void shoot(QDialog &dialog, const QString &name) {
    // The timer is armed before exec() because exec() blocks in the dialog's own event loop. 200
    // ms later, inside that loop, the laid-out dialog is saved and done(0) makes exec() return.
    // Because the dialog is the context object, the timer is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(200, &dialog, [&] {
        save(dialog, name);
        dialog.done(0);
    });
    dialog.exec();
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Without both OUTDIR and PREFIX it prints the usage and exits with 2.
    if (argc < 3) {
        std::fprintf(stderr, "usage: desk_screenshots OUTDIR PREFIX [--dialogs | --cards | --preview]\n");
        return 2;
    }
    g_out = argv[1];
    const QString prefix = argv[2];
    // Only the third argument is read, and only an exact match picks a mode. The modes are checked
    // as preview, then cards, then the default, so any other value or none gives just the main
    // window's picture.
    const bool dialogs = argc > 3 && QString(argv[3]) == "--dialogs";
    const bool cards = argc > 3 && QString(argv[3]) == "--cards";
    const bool previews = argc > 3 && QString(argv[3]) == "--preview";
    // mkpath also creates any missing parent folders of OUTDIR.
    QDir().mkpath(g_out);
    desktop::DesktopData data;
    desk::TQVPapyrineMainForm window(data, {});
    // The box about a damaged installation is pictured as well.
    QTimer::singleShot(300, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            save(*box, prefix + "-message");
            static_cast<QDialog *>(box)->done(0);
        }
    });
    window.show();
    if (previews) {
        auto *panel = window.findChild<desk::PreviewPanel *>("PanelFilePreview");
        int row = 0;
        // Each row in turn, pictured once its preview is shown.
        std::function<void()> next = [&] {
            if (row >= window.ramList()->entries()->rowCount()) {
                // A hint as its balloon, on the screen as a whole.
                auto *logo = window.findChild<QToolButton *>("LogoButton");
                // A ToolTip help event at (8, 8) inside the logo button, with the matching global
                // position, makes the button show its hint.
                QHelpEvent help(QEvent::ToolTip, QPoint(8, 8), logo->mapToGlobal(QPoint(8, 8)));
                QApplication::sendEvent(logo, &help);
                QTimer::singleShot(300, [&] {
                    // The balloon is a window of its own outside the main window, so the screen
                    // itself is grabbed over the union of the window's frame and the balloon's
                    // geometry.
                    const QRect area = window.frameGeometry().united(window.balloons()->balloon()->geometry());
                    window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                        .save(g_out + "/" + prefix + "-balloon.png");
                    std::printf("%s/%s-balloon.png\n", qPrintable(g_out), qPrintable(prefix));
                    // Closing the only window ends QApplication::exec() and with it the program;
                    // the default and cards paths end the same way.
                    window.close();
                });
                return;
            }
            // Connected before the selection changes, so this row's signal cannot be missed. The
            // handler disconnects itself at once, so it runs only once per row and the connections
            // do not pile up across rows.
            QObject::connect(panel, &desk::PreviewPanel::previewShown, &window, [&] {
                QObject::disconnect(panel, &desk::PreviewPanel::previewShown, &window, nullptr);
                QTimer::singleShot(100, [&] {
                    // ++row comes before the name is built, so pictures are numbered from 1 while
                    // the row just shown was row - 1.
                    save(window, prefix + "-" + QString::number(++row));
                    next();
                });
            });
            // Together with ClearAndSelect over whole rows, this leaves the new row as the only
            // selection.
            window.ramList()->clearSelection();
            window.ramList()->selectionModel()->select(
                window.ramList()->entries()->index(row, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        };
        // 600 ms gives the window time to fill its lists, and it comes after the 300 ms
        // message-box check.
        QTimer::singleShot(600, next);
        return QApplication::exec();
    }
    if (cards) {
        QTimer::singleShot(600, [&] {
            // The first card's files, one of them selected, with its details.
            desk::TQVListView *list = window.cardList();
            // With no card files, the picture shows the card tab with nothing selected.
            if (list->entries()->rowCount() > 0) {
                list->setFocus();
                list->selectionModel()->select(list->entries()->index(0, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            QTimer::singleShot(200, [&] {
                save(window, prefix);
                // The Manage Memory Cards dialog is pictured only when the data has cards.
                if (data.cards()) {
                    desk::TFormCards manage(&window, *data.cards(), data.files());
                    shoot(manage, "dialog-manage-memory-cards");
                }
                // Fixed sample failures, each with a different reason, including a long name to
                // show how the list handles width.
                desk::TFormAddFilesError moves(&window, desktop::moveFailuresHeading(desktop::MoveWay::BetweenLists),
                                               {{"Quarterly Report.txt", desktop::kAddAlreadyTransferred},
                                                {"Meeting Notes.txt", desktop::kAddAlreadyAdded},
                                                {"A rather long document name for the handheld.txt",
                                                 desktop::kAddCanceled},
                                                {"Travel Plans.rtf", desktop::kAddDatabaseError}});
                shoot(moves, "dialog-move-errors");
                window.close();
            });
        });
        return QApplication::exec();
    }
    // The default path: the first RAM row is selected if there is one, and the window is saved as
    // PREFIX.
    QTimer::singleShot(600, [&] {
        if (window.ramList()->entries()->rowCount() > 0)
            window.ramList()->selectionModel()->select(window.ramList()->entries()->index(0, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTimer::singleShot(200, [&] {
            save(window, prefix);
            if (dialogs) {
                // The three timers below start together: at 100 ms the all-selected picture is
                // saved and the sort set, at 200 ms the sorted picture is saved, and at 300 ms the
                // dialogs begin.
                window.ramList()->selectAll();
                QTimer::singleShot(100, [&] {
                    save(window, prefix + "-several");
                    // The sort arrow in the header.
                    window.ramList()->entries()->setSort(desk::kColumnName, desk::kSortAscending);
                });
                QTimer::singleShot(200, [&] { save(window, prefix + "-sorted"); });
                QTimer::singleShot(300, [&] {
                    desk::TFormAskUserForFileName name(&window, "Letter(1).txt");
                    // Each shoot blocks until its own timer closes the dialog, so the dialogs are
                    // pictured one after another in this order.
                    shoot(name, "dialog-incorrect-file-name");
                    desk::TFormAddFilesError errors(&window, desktop::kAddFailuresHeading,
                                                    {{"Folder", desktop::kAddNotAFile},
                                                     {"picture.bmp", desktop::kAddNotSupported},
                                                     {"Letter.txt", desktop::kAddAlreadyAdded},
                                                     {"gone.doc", desktop::kAddFileMissing}});
                    shoot(errors, "dialog-errors");
                    desk::TFormUsers users(&window, data.palmUsers());
                    shoot(users, "dialog-edit-palm-users");
                    desk::TFormAbout about(&window, "https://www.tarvoc.example/", "support@tarvoc.example");
                    shoot(about, "dialog-about");
                    QFileDialog files(&window, "Select Files to Add", QDir::homePath(), "All Files (*)");
                    files.setOption(QFileDialog::DontUseNativeDialog);
                    files.setFileMode(QFileDialog::ExistingFiles);
                    shoot(files, "dialog-select-files-to-add");
                    QMessageBox confirm(QMessageBox::Question, "Confirmation",
                                        "Are you sure you want to remove the selected file(s) from the list?",
                                        QMessageBox::Yes | QMessageBox::No, &window);
                    confirm.setDefaultButton(QMessageBox::No);
                    shoot(confirm, "dialog-confirmation");
                    // Preferences need both plugins and a selected user; without them that dialog
                    // is skipped. Pages 0 to 2 take their names from pages in the same order.
                    if (data.plugins() && data.selectedUser()) {
                        const desktop::PreferenceStores stores(*data.plugins(), data.palmUsers(),
                                                               *data.selectedUser(),
                                                               desktop::desktopSettingsPath());
                        desk::TFormPreferences preferences(&window, "Ann Smith", stores.load(),
                                                           [](const desktop::Preferences &) { return std::nullopt; });
                        const char *pages[] = {"synchronization", "backup", "general"};
                        for (int page = 0; page < 3; ++page) {
                            preferences.pages()->setCurrentIndex(page);
                            shoot(preferences, QString("dialog-preferences-") + pages[page]);
                        }
                    }
                    // Built with empty callbacks, only to be pictured.
                    desk::TFormConduitIsRunning hotSync(&window, [] {}, [] { return true; });
                    shoot(hotSync, "dialog-hotsync-in-progress");
                    window.close();
                });
            } else {
                // Without --dialogs only the PREFIX picture is taken.
                window.close();
            }
        });
    });
    return QApplication::exec();
}
