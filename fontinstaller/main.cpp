// FontCourier: queues TrueType fonts for a Palm user's handheld, into RAM
// or onto a memory card, for the next HotSync.
#include "courier_texts.h"
#include "courier_window.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(courier::kTitle);
    QApplication::setApplicationVersion(courier::kVersion);
    QApplication::setDesktopFileName("fontcourier");
    courier::FontCourierWindow window;
    window.show();
    return QApplication::exec();
}
