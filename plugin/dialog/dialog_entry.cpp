// The dialog library's one entry point. A host that runs the toolkit already
// (the desktop program, a test) lends its application object and its window
// as parent; any other host (the HotSync Manager) gets an application object
// for the call, when a display can be opened.
#include "action_dialog.h"
#include "action_dialog_api.h"
#include "display.h"
#include "export_guard.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kCancelled = 1;

int32_t runDialog(const QVDD_ActionDialogRequest &request, QWidget *parent) {
    qvdialog::SettingsSaver save = [&request](const QVDP_Settings &settings) -> std::optional<QString> {
        char reason[256] = {};
        if (request.save(request.config, &settings, reason, sizeof reason) == 0) return std::nullopt;
        return QStringLiteral("The settings could not be saved in \"%1\": %2.")
            .arg(QString::fromUtf8(request.settingsFile), QString::fromUtf8(reason));
    };
    qvdialog::ActionDialog dialog(*request.config, request.settings, save,
                                  QString::fromUtf8(request.helpPage ? request.helpPage : ""), parent);
    return dialog.exec() == QDialog::Accepted ? 0 : kCancelled;
}

int32_t runWithOwnApplication(const QVDD_ActionDialogRequest &request) {
    if (!platform::canOpenDisplay()) {
        std::fputs("cannot show the HotSync action dialog: no display\n", stderr);
        return kCancelled;
    }
    static char programName[] = "papyrine-hotsync-dialog";
    static char *arguments[] = {programName, nullptr};
    static int argumentCount = 1;
    QApplication application(argumentCount, arguments);
    return runDialog(request, nullptr);
}

}  // namespace

QV_EXPORT int32_t QVDD_RunActionDialog(const QVDD_ActionDialogRequest *request) {
    if (!request || !request->config || !request->save) return kCancelled;
    return qv::guardExport<int32_t>(kCancelled, [&]() -> int32_t {
        if (!QCoreApplication::instance()) return runWithOwnApplication(*request);
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            std::fputs("cannot show the HotSync action dialog: the host runs no window toolkit\n", stderr);
            return kCancelled;
        }
        return runDialog(*request, static_cast<QWidget *>(request->parent));
    });
}
