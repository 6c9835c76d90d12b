// A host without a window toolkit of its own, as the HotSync Manager is:
// loads the plug-in, calls its dialog export twice (unloading it after each
// call, as the conduit does) and prints what came back. A routine run when
// the dialog library makes its application object puts the folder given
// into the dialog, chooses "Do nothing" and presses OK.
//   dialog_host_without_qt <plug-in library> <user id> <folder>
#include "QVDocsPlugin.h"
#include "dialog_driver.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

QString folderToSet;

void driveTheDialog() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            dialogtest::onNextModal([](QWidget *dialog) {
                dialogtest::setEdit(dialog, 1008, folderToSet);
                dialogtest::click(dialog, 407);
                dialogtest::click(dialog, 1);
            });
        },
        Qt::QueuedConnection);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) return 2;
    folderToSet = QString::fromLocal8Bit(argv[3]);
    qAddPreRoutine(driveTheDialog);
    for (int round = 0; round < 2; ++round) {
        void *plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
        if (!plugin) return 2;
        auto configure = reinterpret_cast<decltype(&QVDP_SyncConfigureDetailed)>(
            dlsym(plugin, "QVDP_SyncConfigureDetailed"));
        HotSyncConfig config{};
        config.version = 1;
        config.size = sizeof config;
        config.creatorId = 0x51567079;
        config.userId = uint32_t(std::strtoul(argv[2], nullptr, 10));
        std::strcpy(config.userName, "Ann");
        const int32_t answer = configure(nullptr, &config);
        std::fflush(stderr);
        std::printf("answer %d, newAction %d, preference %d, application %s\n", answer, config.newAction,
                    config.preference, QCoreApplication::instance() ? "left" : "removed");
        std::fflush(stdout);
        dlclose(plugin);
    }
    return 0;
}
