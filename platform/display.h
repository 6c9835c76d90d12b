// Whether a window can be shown on this machine: the window system the
// toolkit will use (QT_QPA_PLATFORM, else X11) must be reachable. Checked
// before a program without windows of its own starts the toolkit, which
// would otherwise end the process when it finds no display.
#pragma once

namespace platform {

// True when windows can be shown: an off-screen platform is named, or the
// X display named by DISPLAY (or the Wayland one) accepts a connection.
bool canOpenDisplay();

}  // namespace platform
