// FontCourier's pictures for review: the window with a few fonts listed and
// each dialog it opens, on the machine folder given by PAPYRINE_HOME.
// Usage: courier_screenshots OUTDIR
#include "courier_window.h"
#include "font_dialogs.h"
#include "user_manager.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {

// Drives FontCourier's window and its dialogs with timers and saves a PNG of each one into the
// folder named on the command line. main shows the window and then runs everything from a single
// timer. It opens the family chooser and then the font chooser, fills in two rows, opens the
// destination dialog, captures the window itself and finally the About box, and then quits. Each
// dialog goes through shoot, which runs its modal loop and closes it from a timer so the next step
// can follow. g_out is set once in main and names the folder that every save writes to.
QString g_out;

void save(QWidget &widget, const QString &name) {
    widget.grab().save(g_out + "/" + name + ".png");
    std::printf("%s/%s.png\n", qPrintable(g_out), qPrintable(name));
}

void shoot(QDialog &dialog, const QString &name, const std::function<void()> &prepare = {}) {
    // exec blocks, so both timers are parented to the dialog and fire inside its modal loop.
    // prepare runs 200 ms after the dialog opens, and the grab comes 100 ms later so the selection
    // is painted. done(0) then returns from exec.
    QTimer::singleShot(200, &dialog, [&] {
        if (prepare) prepare();
        QTimer::singleShot(100, &dialog, [&] {
            save(dialog, name);
            dialog.done(0);
        });
    });
    dialog.exec();
}

// Does nothing when the named list or an item with exactly this text is missing, so an absent font
// only leaves the picture without a selection.
void pick(QDialog &dialog, const char *list, const QString &text) {
    auto *w = dialog.findChild<QListWidget *>(list);
    const auto found = w ? w->findItems(text, Qt::MatchExactly) : QList<QListWidgetItem *>();
    if (!found.isEmpty()) w->setCurrentItem(found.front());
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: courier_screenshots OUTDIR\n");
        return 2;
    }
    g_out = argv[1];
    QDir().mkpath(g_out);
    courier::FontCourierWindow window;
    window.show();
    // Rows as the user makes them: a family, and a bold font for the card.
    QTimer::singleShot(300, [&] {
        courier::FontChooser group(&window, courier::FontChooser::Mode::Group);
        shoot(group, "fontcourier-add-group", [&] { pick(group, "FamilyList", "DejaVu Serif"); });
        courier::FontChooser font(&window, courier::FontChooser::Mode::Font);
        shoot(font, "fontcourier-add-font", [&] {
            pick(font, "FamilyList", "DejaVu Sans");
            pick(font, "FaceList", "Bold Italic");
        });
        // The serif row goes to the first slot of the user the window shows, or stays on the
        // handheld when that user has no slots.
        uint32_t id = 0;
        std::vector<palm::users::Slot> slots;
        palm::users::idFromName(window.userBox()->currentText().toStdString(), id);
        palm::users::slots(id, slots);
        courier::FontRow sans{"DejaVu Sans", "Book", true, true, false, courier::kHandheldDestination, "Handheld"};
        courier::FontRow serif{"DejaVu Serif", "Bold", true, false, false,
                               slots.empty() ? courier::kHandheldDestination : int64_t(slots.front().slotRef),
                               slots.empty() ? "Handheld" : slots.front().displayName};
        window.addRow(sans);
        window.addRow(serif);
        courier::DestinationDialog destination(&window, window.rows(), slots);
        shoot(destination, "fontcourier-change-destination");
        QTimer::singleShot(100, [&] {
            save(window, "fontcourier");
            QTimer::singleShot(100, [&] {
                QMessageBox about(QMessageBox::Information, "About FontCourier", "FontCourier\nVersion 1.0",
                                  QMessageBox::Ok, &window);
                shoot(about, "fontcourier-about");
                app.quit();
            });
        });
    });
    return QApplication::exec();
}
