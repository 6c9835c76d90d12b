// The conduit's side of the agreement with the desktop program: before a run
// touches a user's lists the desktop program must let go of them, and after
// the run it is told to reload. The two programs meet through named
// manual-reset events and one posted window message, all named in
// desktop_protocol.h.
#pragma once

#include "desktop_protocol.h"
#include "named_objects.h"

#include <cstdint>
#include <optional>
#include <string>

namespace conduit {

class DesktopHandshake {
public:
    // Asks the desktop program for permission; true when the run may start.
    // A refusal keeps the finished event held until releaseFinished().
    bool begin();
    // Signals the end of the run and, when notify is set and the desktop
    // program's main window exists, posts it the id of the user.
    void end(const std::string &userName, bool notify);
    // Closes the start event when it is held.
    void closeStartEvent();
    // Signals and closes the finished event when it is still held, so that a
    // desktop program waiting for it is released.
    void releaseFinished();

private:
    void signalFinished();

    std::optional<platform::NamedEvent> finished_;
    std::optional<platform::NamedEvent> start_;
};

}  // namespace conduit
