/*
 * Refuses every request from the conduit to start: a worker thread waits on the end event and the
 * wants-start event in 200 ms slices, and for each request it clears that request and the
 * can-start event and sets the can't-start event. start() launches the worker only when all five
 * events were opened, and stop() sets the end event, then waits for the worker's finished_ flag
 * before joining it.
 */
#include "conduit_gate.h"

#include <chrono>

namespace desk {

namespace {
constexpr uint32_t kPollMs = 200;
constexpr auto kStopWait = std::chrono::milliseconds(10000);
}  // namespace

ConduitGate::ConduitGate()
    : opened_(platform::NamedEvent::createOrOpen("QVDP_MDOPENED")),
      endThread_(platform::NamedEvent::createOrOpen("QVDP_END_CONDUIT_COMM_THREAD")),
      wantsStart_(platform::NamedEvent::createOrOpen("QVDP_COND_WANTS_START")),
      canStart_(platform::NamedEvent::createOrOpen("QVDP_COND_CAN_START")),
      cantStart_(platform::NamedEvent::createOrOpen("QVDP_COND_CANT_START")) {
    // An end event that was left set would make the worker quit on its first wait.
    if (endThread_) endThread_->reset();
}

ConduitGate::~ConduitGate() { stop(); }

bool ConduitGate::eventsCreated() const { return opened_ && endThread_ && wantsStart_ && canStart_ && cantStart_; }

void ConduitGate::start() {
    if (worker_.joinable() || !eventsCreated()) return;
    worker_ = std::thread([this] {
        run();
        // finished_ lets stop() wait with a deadline instead of blocking in join().
        finished_ = true;
    });
}

void ConduitGate::run() {
    for (;;) {
        const auto r = platform::waitForAny({&*endThread_, &*wantsStart_}, kPollMs);
        if (r.status == platform::WaitStatus::Failed) return;
        if (r.status == platform::WaitStatus::Timeout) continue;
        // Index 0 is endThread_, listed first so that an end request is seen.
        if (r.index == 0) return;
        // The request is cleared so that it is answered once; can-start is cleared before
        // can't-start is set.
        wantsStart_->reset();
        canStart_->reset();
        cantStart_->set();
    }
}

void ConduitGate::stop() {
    if (!worker_.joinable()) return;
    if (endThread_) endThread_->set();
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    while (!finished_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (finished_) worker_.join();
    else worker_.detach();
}

}  // namespace desk
