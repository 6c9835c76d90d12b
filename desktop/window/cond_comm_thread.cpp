#include "cond_comm_thread.h"

namespace desk {

namespace {

using platform::NamedEvent;
using platform::WaitStatus;
using namespace qv::protocol;

constexpr uint32_t kIdleWaitMs = 10000;
constexpr uint32_t kWindowWaitMs = 1000;
// Once the window has taken the request it shows at once; this bounds the
// wait should it not, well within the conduit's 10000 ms.
constexpr uint32_t kTakenWindowWaitMs = 5000;
constexpr uint32_t kRunningWaitMs = 10000;

}  // namespace

CondCommThread::CondCommThread()
    : opened_(NamedEvent::createOrOpen(kConduitWindowOpenEvent)),
      endThread_(NamedEvent::createOrOpen(kEndConduitThreadEvent)),
      wantsStart_(NamedEvent::createOrOpen(kConduitWantsStartEvent)),
      canStart_(NamedEvent::createOrOpen(kConduitCanStartEvent)),
      cantStart_(NamedEvent::createOrOpen(kConduitCantStartEvent)) {
    // Left set by a program that ended before its thread saw it.
    if (endThread_) endThread_->reset();
}

CondCommThread::~CondCommThread() { stop(); }

bool CondCommThread::eventsCreated() const { return opened_ && endThread_ && wantsStart_ && canStart_ && cantStart_; }

void CondCommThread::start(MessagePoster post) {
    if (worker_.joinable() || !eventsCreated()) return;
    post_ = std::move(post);
    canStart_->reset();
    cantStart_->reset();
    worker_ = std::thread([this] {
        State state = State::Idle;
        while (state != State::Ended) state = state == State::Idle ? idle() : running();
    });
}

void CondCommThread::stop() {
    if (!worker_.joinable()) return;
    endThread_->set();
    worker_.join();
}

bool CondCommThread::takeRequest() {
    bool expected = true;
    return requestOpen_.compare_exchange_strong(expected, false);
}

void CondCommThread::windowShown() {
    if (opened_) opened_->set();
}

// The answer events are reset when a request comes, not on entering idle:
// the conduit polls them, and an answer reset at once could go unseen. The
// conduit resets both before it asks, so an old answer never reaches it.
CondCommThread::State CondCommThread::idle() {
    auto asked = platform::waitForAny({&*endThread_, &*wantsStart_}, kIdleWaitMs);
    if (asked.status == WaitStatus::Timeout) return State::Idle;
    if (asked.status == WaitStatus::Failed || asked.index == 0) return State::Ended;

    canStart_->reset();
    cantStart_->reset();
    wantsStart_->reset();
    opened_->reset();
    requestOpen_ = true;
    post_(kShowConduitWindowMessage);
    auto shown = platform::waitForAny({&*endThread_, &*opened_}, kWindowWaitMs);
    if (shown.status != WaitStatus::Signalled && !takeRequest())
        // The window took the request just now and is showing.
        shown = platform::waitForAny({&*endThread_, &*opened_}, kTakenWindowWaitMs);
    if (shown.status == WaitStatus::Signalled && shown.index == 0) return State::Ended;
    if (shown.status == WaitStatus::Signalled) {
        canStart_->set();
        return State::Running;
    }
    requestOpen_ = false;
    cantStart_->set();
    return State::Idle;
}

CondCommThread::State CondCommThread::running() {
    auto finished = NamedEvent::openExisting(kConduitFinishedEvent);
    if (!finished) {
        post_(kCloseMessage);
        return State::Idle;
    }
    const auto ended = platform::waitForAny({&*endThread_, &*finished, &*wantsStart_}, kRunningWaitMs);
    finished.reset();
    if (ended.status == WaitStatus::Timeout) return State::Running;
    if (ended.status == WaitStatus::Signalled && ended.index == 0) return State::Ended;
    // Finished, a failed wait, or the next run asking while this one never
    // said it ended: the HotSync window goes; the idle state answers a
    // waiting run at once.
    post_(kCloseMessage);
    return State::Idle;
}

}  // namespace desk
