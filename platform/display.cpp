#include "display.h"

#include <cstdlib>
#include <dlfcn.h>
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
    void *xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return false;
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool answers = false;
    if (connect && hasError && disconnect) {
        int screen = 0;
        if (void *connection = connect(nullptr, &screen)) {
            answers = hasError(connection) == 0;
            disconnect(connection);  // also frees a connection in error
        }
    }
    dlclose(xcb);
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
