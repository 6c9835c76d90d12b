// SendToPapyrine: what every file manager entry of "Send To Papyrine" runs.
//   SendToPapyrine PATH|URI...
// Hands the files to the desktop program through the send-to extension
// beside it; what fails or cannot be sent is shown in an "Error" box (and
// written to standard error).
#include "send_request.h"
#include "shell_texts.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

std::string ownFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string() + "/";
}

}  // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::error_code ec;
    const auto here = std::filesystem::current_path(ec);
    const shellext::SendRequest request = shellext::prepareArguments(arguments, ec ? "/" : here.string());
    std::string failure;
    if (!request.paths.empty() || request.refused.empty())
        failure = shellext::sendThroughExtension(ownFolder() + "libQVShell.so", request.paths);
    const std::string message = shellext::errorMessage(failure, request.refused);
    if (message.empty()) return 0;
    std::fprintf(stderr, "SendToPapyrine: %s\n", message.c_str());
    std::fflush(stderr);
    QApplication app(argc, argv);
    QMessageBox::critical(nullptr, "Error", QString::fromUtf8(message.c_str()));
    return 1;
}
