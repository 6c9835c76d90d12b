// PapyrineDesk: the desktop window for Palm users' document lists.
//   PapyrineDesk [FILE...]   opens the window and adds the files to handheld RAM
//   PapyrineDesk /I          installs the demo documents and ends
//   PapyrineDesk /u NAME ... shows the Palm user NAME first
// A second start hands its files to the running window and ends.
#include "cond_comm_thread.h"
#include "demo_files.h"
#include "desktop_data.h"
#include "dialogs.h"
#include "first_start.h"
#include "icons.h"
#include "hand_over.h"
#include "main_window.h"
#include "named_objects.h"
#include "window_texts.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminate(int) {
    const char byte = 1;
    (void)!write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT close the window as the user would, so that the
// shutdown runs in its order.
void closeOnSignals(QWidget &window) {
    if (pipe(g_signalPipe) != 0) return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        (void)!read(g_signalPipe[0], &byte, 1);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto userToShow = desk::takeUserArgument(args);
    args = desk::absoluteArguments(args);

    auto mutex = platform::NamedMutex::create(qv::protocol::kDesktopInstanceMutex);
    if (mutex && mutex->alreadyExisted()) {
        mutex->close();
        const desk::HandOverResult result = desk::handOverToRunningInstance(args, desk::kWindowWaitMs);
        if (const std::string message = desk::handOverMessage(result); !message.empty()) {
            std::fprintf(stderr, "PapyrineDesk: %s\n", message.c_str());
            std::fflush(stderr);
            QApplication app(argc, argv);
            desk::showError(nullptr, QString::fromStdString(message));
        }
        return result.status;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(desk::kApplicationTitle);
    QApplication::setDesktopFileName("papyrine-desk");
    QApplication::setWindowIcon(desk::programIcon());

    // Installed from a package, the first start registers the plug-in.
    qvplugin::registerInstalledPluginAtStart("PapyrineDesk");
    auto data = std::make_unique<desktop::DesktopData>();
    if (userToShow) data->preferUserNamed(*userToShow);
    // The handshake events are held from here on: a conduit run now asks
    // this program first.
    auto conduit = std::make_unique<desk::CondCommThread>();
    if (args.size() == 1 && args.front() == desk::kInstallDemoArgument) {
        desktop::installDemoFiles(*data);
        conduit.reset();
        data->storeLastUser();
        return 0;
    }

    int status = 0;
    {
        desk::TQVPapyrineMainForm window(*data, args);
        // Signals are taken before other programs can find the window.
        closeOnSignals(window);
        std::string error;
        if (!window.listenForMessages(error))
            std::fprintf(stderr, "PapyrineDesk: other programs cannot reach this window: %s\n", error.c_str());
        window.attachConduitThread(*conduit);
        window.show();
        status = QApplication::exec();
    }
    // The window goes first, ending the conduit thread, then the events go,
    // then the last user is stored.
    conduit.reset();
    data->storeLastUser();
    return status;
}
