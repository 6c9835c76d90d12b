#include "handshake.h"

#include "user_manager.h"
#include "window_endpoint.h"

#include <sched.h>

namespace conduit {

using platform::NamedEvent;
using namespace qv::protocol;

bool DesktopHandshake::begin() {
    finished_ = NamedEvent::createOrOpen(kConduitFinishedEvent, false);
    if (!finished_) return false;
    start_ = NamedEvent::createOrOpen(kConduitWantsStartEvent, true);
    if (!start_) {
        finished_.reset();
        return false;
    }
    // Created here: no desktop program is running. The event stays held and
    // signalled, so a desktop program started during the run keeps away.
    if (!start_->alreadyExisted()) return true;

    auto canStart = NamedEvent::createOrOpen(kConduitCanStartEvent, false);
    auto cantStart = NamedEvent::createOrOpen(kConduitCantStartEvent, false);
    bool allowed = false;
    // An answer to the run before may still be set: the desktop program
    // leaves its answer for the asker to see, and events here are polled.
    if (canStart && cantStart && canStart->reset() && cantStart->reset() && start_->set()) {
        const auto answer = platform::waitForAny({&*canStart, &*cantStart}, kConduitAnswerTimeoutMs);
        allowed = answer.status == platform::WaitStatus::Signalled && answer.index == 0;
    }
    // The answer events close when they leave scope.
    if (!allowed) start_.reset();
    return allowed;
}

void DesktopHandshake::signalFinished() {
    finished_->set();
    sched_yield();
    finished_.reset();
}

void DesktopHandshake::end(const std::string &userName, bool notify) {
    if (finished_) signalFinished();
    if (!notify) return;
    uint32_t userId = 0;
    if (palm::users::idFromName(userName, userId) != 0) return;
    if (platform::findWindow(kDesktopWindowClass))
        platform::postMessage(kDesktopWindowClass, kReloadUserMessage, 0, intptr_t(userId));
}

void DesktopHandshake::closeStartEvent() { start_.reset(); }

void DesktopHandshake::releaseFinished() {
    if (finished_) signalFinished();
}

}  // namespace conduit
