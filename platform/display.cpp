#include "display.h"

#include "dynamic_library.h"

#include <cstdlib>
#include <string>

namespace platform {

namespace {

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The platform the toolkit tries first: the first name of QT_QPA_PLATFORM
// (names are separated by ';', options follow ':'), else X11.
std::string requestedPlatform() {
    const std::string names = environment("QT_QPA_PLATFORM");
    const std::string first = names.substr(0, names.find(';'));
    const std::string name = first.substr(0, first.find(':'));
    return name.empty() ? "xcb" : name;
}

// Connects to the X display once through libxcb, loaded only for this.
bool xDisplayAnswers() {
    if (environment("DISPLAY").empty()) return false;
    DynamicLibrary xcb;
    std::string error;
    if (!xcb.load("libxcb.so.1", error)) return false;
    void *(*connect)(const char *, int *) = nullptr;
    int (*hasError)(void *) = nullptr;
    void (*disconnect)(void *) = nullptr;
    bool answers = false;
    if (xcb.bind(connect, "xcb_connect") && xcb.bind(hasError, "xcb_connection_has_error") &&
        xcb.bind(disconnect, "xcb_disconnect")) {
        int screen = 0;
        if (void *connection = connect(nullptr, &screen)) {
            answers = hasError(connection) == 0;
            disconnect(connection);  // also frees a connection in error
        }
    }
    return answers;
}

}  // namespace

bool canOpenDisplay() {
    const std::string platform = requestedPlatform();
    if (platform == "xcb") return xDisplayAnswers();
    if (platform.rfind("wayland", 0) == 0) return !environment("WAYLAND_DISPLAY").empty();
    return true;  // off-screen, VNC and frame-buffer platforms need no display server
}

}  // namespace platform
