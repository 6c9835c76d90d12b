// SendToPapyrine: what every file manager entry of "Send To Papyrine" runs.
//   SendToPapyrine PATH|URI...
// Hands the files to the desktop program through the send-to extension
// installed with it; what fails or cannot be sent is written to standard
// error and shown in an "Error" box (libQVShellErrorBox.so, loaded only then).
#include "dynamic_library.h"
#include "QVShell.h"
#include "error_box.h"
#include "install_layout.h"
#include "send_request.h"
#include "shell_texts.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

std::string libraryFolder() { return platform::programLayout().libraries; }

}  // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::error_code ec;
    const auto here = std::filesystem::current_path(ec);
    const shellext::SendRequest request = shellext::prepareArguments(arguments, ec ? "/" : here.string());
    std::string failure;
    if (!request.paths.empty() || request.refused.empty())
        failure = shellext::sendThroughExtension(libraryFolder() + QVSHELL_LIBRARY_FILE, request.paths);
    const std::string message = shellext::errorMessage(failure, request.refused);
    if (message.empty()) return 0;
    std::fprintf(stderr, "SendToPapyrine: %s\n", message.c_str());
    std::fflush(stderr);
    platform::DynamicLibrary box;
    std::string error;
    decltype(&QVShell_ShowErrorBox) show = nullptr;
    if (box.load(libraryFolder() + kErrorBoxLibrary, error, platform::DynamicLibrary::Keep::ForGood) &&
        box.bind(show, "QVShell_ShowErrorBox"))
        show(message.c_str());
    return 1;
}
