// Draws the HotSync action dialog for a sample user into a PNG file:
//   action_dialog_shot <file.png>
// Run on a real (virtual) display, so that it shows what a user sees.
#include "action_dialog.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: action_dialog_shot <file.png>\n", stderr);
        return 2;
    }
    HotSyncConfig config{};
    config.version = 1;
    config.size = sizeof config;
    std::strcpy(config.userName, "Ann Example");
    config.permanentAction = 0;
    config.newAction = 2;
    QVDP_Settings settings{};
    std::strcpy(settings.syncDir, "/home/ann/Documents");
    settings.minFreeSpaceOnDevice = 300;
    qvdialog::ActionDialog dialog(config, settings, [](const QVDP_Settings &) { return std::nullopt; }, {});
    int status = 1;
    QTimer::singleShot(0, &dialog, [&] {
        status = dialog.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
        dialog.reject();
    });
    dialog.exec();
    return status;
}
