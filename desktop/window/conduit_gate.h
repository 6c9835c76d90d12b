// The desktop program's side of the HotSync handshake as far as this window
// goes: the five named events exist from start to shutdown, and a worker
// thread answers every request of the conduit. Until the window can stand
// aside for a HotSync (commit edits, block editing, reload afterwards) it
// refuses: a HotSync does not run while the window is open.
#pragma once

#include "named_objects.h"

#include <atomic>
#include <optional>
#include <thread>

namespace desk {

class ConduitGate {
public:
    // Creates (or opens) "QVDP_MDOPENED", "QVDP_END_CONDUIT_COMM_THREAD",
    // "QVDP_COND_WANTS_START", "QVDP_COND_CAN_START", "QVDP_COND_CANT_START".
    ConduitGate();
    ~ConduitGate();
    ConduitGate(const ConduitGate &) = delete;
    ConduitGate &operator=(const ConduitGate &) = delete;

    bool eventsCreated() const;
    // Starts the worker thread (once).
    void start();
    // Signals the end event and waits up to 10 s for the thread; a thread
    // that does not end in time is left to the process's exit.
    void stop();

private:
    void run();

    std::optional<platform::NamedEvent> opened_, endThread_, wantsStart_, canStart_, cantStart_;
    std::thread worker_;
    std::atomic<bool> finished_{false};
};

}  // namespace desk
