// CondCommThread: the desktop program's side of the HotSync handshake (the
// events and messages of desktop_protocol.h). It holds the named events from
// start to exit, so that a conduit can tell the program runs, and its worker
// thread answers each conduit run:
//
//   idle     waits for kConduitWantsStartEvent; then asks the window
//            (kShowConduitWindowMessage, WM_USER+13) to stand aside and
//            waits up to 1000 ms for kConduitWindowOpenEvent (the HotSync
//            window is up): kConduitCanStartEvent when it came,
//            kConduitCantStartEvent when it did not.
//   running  waits for kConduitFinishedEvent, then tells the window to close
//            the HotSync window (WM_CLOSE). A run that ended without saying
//            so (its event is gone, or a new run asks to start) ends the
//            same way.
//
// The thread never touches a window or the program's data: it only waits on
// and sets events and hands messages to the function given at start, which
// must queue them to the main thread. Every wait also watches
// kEndConduitThreadEvent, so stop() ends the thread at once.
#pragma once

#include "desktop_protocol.h"
#include "named_objects.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

namespace desk {

using qv::protocol::kShowConduitWindowMessage;
inline constexpr uint32_t kCloseMessage = qv::protocol::kWmClose;

class CondCommThread {
public:
    using MessagePoster = std::function<void(uint32_t message)>;

    // Creates (or opens) the events, none of them signalled.
    CondCommThread();
    ~CondCommThread();
    CondCommThread(const CondCommThread &) = delete;
    CondCommThread &operator=(const CondCommThread &) = delete;

    bool eventsCreated() const;
    // Starts the thread once; post queues a message to the main window.
    void start(MessagePoster post);
    bool started() const { return worker_.joinable(); }
    // Signals the end event and joins the thread.
    void stop();

    // Main thread, on WM_USER+13: takes the request to show the HotSync
    // window; false when the thread has stopped waiting for it (the run was
    // refused), so the window must not be shown.
    bool takeRequest();
    // Main thread: the HotSync window is up.
    void windowShown();

private:
    enum class State { Idle, Running, Ended };
    State idle();
    State running();

    std::optional<platform::NamedEvent> opened_, endThread_, wantsStart_, canStart_, cantStart_;
    MessagePoster post_;
    std::atomic<bool> requestOpen_{false};
    std::thread worker_;
};

}  // namespace desk
