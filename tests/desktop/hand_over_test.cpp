// The hand-over of files to the running window, without a window: the block
// that carries the names, which names can travel in it, and a second start
// against a stand-in that listens as the window does.
#include "desktop_fixture.h"
#include "hand_over.h"
#include "window_endpoint.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using desktoptest::DesktopTest;

// Listens for the window's class and keeps what arrives, answering as the
// window answers.
class WindowStandIn {
public:
    WindowStandIn() {
        endpoint_ = platform::WindowEndpoint::create(
            qv::protocol::kDesktopWindowClass,
            [this](const platform::WindowMessage &m) {
                messages.push_back(m.message);
                return intptr_t(0);
            },
            [this](const platform::CopyDataBlock &b) {
                const auto paths = desk::decodeHandOver(b.bytes);
                if (!paths) return intptr_t(0);
                handedOver.insert(handedOver.end(), paths->begin(), paths->end());
                return intptr_t(1);
            },
            &error);
    }
    bool listening() const { return endpoint_ != nullptr; }
    // Handles what arrives until done holds; false when it did not within ten seconds.
    template <typename Done>
    bool processUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            endpoint_->waitAndProcess(50);
        }
        return true;
    }

    std::string error;
    std::vector<uint32_t> messages;
    std::vector<std::string> handedOver;

private:
    std::unique_ptr<platform::WindowEndpoint> endpoint_;
};

TEST(HandOverBlock, CarriesThePathsAndRefusesBlocksThatAreNotTheProgramsOwn) {
    const std::string good = desk::encodeHandOver({"/home/ann/Hostile.txt", "/home/ann/Zwei Wörter.txt"});
    EXPECT_EQ(desk::decodeHandOver(good),
              (std::vector<std::string>{"/home/ann/Hostile.txt", "/home/ann/Zwei Wörter.txt"}));
    std::string noMarker = good, noNul = good.substr(0, good.size() - 1), badUtf8 = good, innerNul = good;
    noMarker[0] ^= 1;
    badUtf8.insert(16, "\xC3\x28");
    innerNul.insert(16, std::string(1, '\0'));
    for (const std::string &block : {noMarker, noNul, badUtf8, innerNul, good.substr(0, 10)})
        EXPECT_FALSE(desk::decodeHandOver(block)) << desk::printableName(block);
}

TEST(HandOverBlock, OnlyUtf8NamesWithoutLineBreaksTravelAndTheOthersAreShownEscaped) {
    EXPECT_TRUE(desk::travelsInHandOver("/home/ann/Zwei Wörter.txt"));
    const std::string refused[] = {"Two\nlines.doc", "Back\rreturn.doc", "bad\xFF.doc", "cut\xC3",
                                   "nul" + std::string(1, '\0')};
    for (const std::string &name : refused)
        EXPECT_FALSE(desk::travelsInHandOver(name)) << desk::printableName(name);
    EXPECT_EQ(desk::printableName("Two\nlines\r\x01\xFF Wörter"), "Two\\nlines\\r\\x01\\xFF Wörter");
}

class HandOverTest : public DesktopTest {};

TEST_F(HandOverTest, ASecondStartFailsOnlyWhenNothingCouldBeHandedOver) {
    WindowStandIn window;
    ASSERT_TRUE(window.listening()) << window.error;
    const std::string good = makeFile("Good.txt");
    const std::string bad = (home_ / "docs" / "bad\xC3\x28.txt").string();
    const struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> refused;
        std::vector<std::string> handedOver;  // what the window received
        size_t messages;                      // restore; none when nothing can travel
    } cases[] = {
        {{bad, good}, 0, {bad}, {good}, 1},
        {{bad}, 1, {bad}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.size());
        window.messages.clear();
        window.handedOver.clear();
        std::atomic<bool> done{false};
        desk::HandOverResult result;
        std::thread second([&] {
            result = desk::handOverToRunningInstance(c.args, 2000);
            done = true;
        });
        const bool finished = window.processUntil([&] { return done.load(); });
        second.join();
        ASSERT_TRUE(finished);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.refused, c.refused);
        EXPECT_NE(desk::handOverMessage(result).find("bad\\xC3(.txt"), std::string::npos)
            << desk::handOverMessage(result);
        EXPECT_EQ(window.handedOver, c.handedOver);
        EXPECT_EQ(window.messages.size(), c.messages);
    }
}

}  // namespace
