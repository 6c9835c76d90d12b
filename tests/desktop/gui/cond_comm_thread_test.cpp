// The handshake thread on its own, the conduit played by the test through
// the named events: its answers, the end of a run, a run that never says it
// ended, and its end at exit.
#include "cond_comm_thread.h"

#include "palm_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

using platform::NamedEvent;
using Clock = std::chrono::steady_clock;

class CondCommThreadTest : public palmtest::PalmTest {
protected:
    // The messages the thread posted, and what the "window" does with a
    // request to show itself.
    void TearDown() override {
        thread_.reset();
        PalmTest::TearDown();
    }
    void startThread(bool windowShows) {
        thread_ = std::make_unique<desk::CondCommThread>();
        ASSERT_TRUE(thread_->eventsCreated());
        thread_->start([this, windowShows](uint32_t message) {
            {
                std::lock_guard lock(mutex_);
                posted_.push_back(message);
            }
            if (message == desk::kShowConduitWindowMessage && windowShows && thread_->takeRequest())
                thread_->windowShown();
        });
        wants_ = NamedEvent::openExisting("QVDP_COND_WANTS_START");
        can_ = NamedEvent::openExisting("QVDP_COND_CAN_START");
        cant_ = NamedEvent::openExisting("QVDP_COND_CANT_START");
        ASSERT_TRUE(wants_ && can_ && cant_);
    }
    std::vector<uint32_t> posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }
    // Asks as a conduit does; the answer: 0 can start, 1 cannot, -1 none in 10 s.
    int ask() {
        wants_->set();
        const auto answer = platform::waitForAny({&*can_, &*cant_}, 10000);
        return answer.status == platform::WaitStatus::Signalled ? int(answer.index) : -1;
    }
    bool posted(uint32_t message, int times) {
        for (int i = 0; i < 1000; ++i) {
            const auto p = posted();
            if (std::count(p.begin(), p.end(), message) >= times) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::unique_ptr<desk::CondCommThread> thread_;
    std::optional<NamedEvent> wants_, can_, cant_;
    std::mutex mutex_;
    std::vector<uint32_t> posted_;
};

TEST_F(CondCommThreadTest, AWindowThatDoesNotShowRefusesTheRunAfterASecond) {
    startThread(false);
    const auto start = Clock::now();
    EXPECT_EQ(ask(), 1);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(waited, 900);
    EXPECT_FALSE(wants_->isSignalled());
    EXPECT_EQ(posted(), std::vector<uint32_t>{desk::kShowConduitWindowMessage});
    // A request the window comes to late is not taken any more.
    EXPECT_FALSE(thread_->takeRequest());
}

TEST_F(CondCommThreadTest, AShownWindowLetsTheRunStartAndIsClosedWhenItFinishes) {
    startThread(true);
    auto finished = NamedEvent::createOrOpen("QVDP_COND_FINISHED");
    ASSERT_TRUE(finished);
    EXPECT_EQ(ask(), 0);
    EXPECT_TRUE(NamedEvent::openExisting("QVDP_MDOPENED")->isSignalled());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(posted(), std::vector<uint32_t>{desk::kShowConduitWindowMessage});
    finished->set();
    EXPECT_TRUE(posted(desk::kCloseMessage, 1));
    finished.reset();
    // Idle again: the next run is answered as well.
    finished = NamedEvent::createOrOpen("QVDP_COND_FINISHED");
    EXPECT_EQ(ask(), 0);
}

TEST_F(CondCommThreadTest, ARunThatNeverSaysItEndedGivesWayToTheNextRun) {
    startThread(true);
    {
        auto finished = NamedEvent::createOrOpen("QVDP_COND_FINISHED");
        EXPECT_EQ(ask(), 0);
    }   // the conduit is gone without setting the event
    auto finished = NamedEvent::createOrOpen("QVDP_COND_FINISHED");
    const auto start = Clock::now();
    EXPECT_EQ(ask(), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(posted(desk::kCloseMessage, 1));
}

TEST_F(CondCommThreadTest, StopEndsTheThreadAtOnceInEveryState) {
    for (bool running : {false, true}) {
        desk::CondCommThread thread;
        std::optional<NamedEvent> finished;
        thread.start([&thread](uint32_t message) {
            if (message == desk::kShowConduitWindowMessage && thread.takeRequest()) thread.windowShown();
        });
        if (running) {
            finished = NamedEvent::createOrOpen("QVDP_COND_FINISHED");
            auto wants = NamedEvent::openExisting("QVDP_COND_WANTS_START");
            auto can = NamedEvent::openExisting("QVDP_COND_CAN_START");
            wants->set();
            ASSERT_TRUE(can->wait(10000));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = Clock::now();
        thread.stop();
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << (running ? "running" : "idle");
        EXPECT_FALSE(thread.started());
    }
}

}  // namespace
