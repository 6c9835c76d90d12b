// What `hotsync sync` shows while a run lasts: a line for each file as the
// conduit is done with it, with the way it went and how it ended, and on a
// terminal the count so far.
#include "sync_test_support.h"

using namespace synctest;

namespace {

size_t positionOf(const std::string &text, const std::string &part) { return text.find(part); }

}  // namespace

TEST_F(SyncTest, EachFileIsShownAsItIsDone) {
    addFile("report.txt", "to the handheld");
    const auto gone = addFile("gone.txt", "soon missing");
    fs::remove(gone.desktopPath);
    newOnHandheld(kRam, "memo.txt", "to the desktop");
    // The missing desktop file is an error of the run, so hotsync fails.
    ASSERT_NE(sync(), 0) << lastRun_.output;

    const std::string &out = lastRun_.output;
    const size_t logStart = positionOf(out, "HotSync log:");
    ASSERT_NE(logStart, std::string::npos) << out;
    for (const std::string &line : {std::string("File \"report.txt\": to the handheld: done\n"),
                                    std::string("File \"memo.txt\": to the desktop: done\n"),
                                    std::string("File \"gone.txt\": not moved: Conduit Error: Desktop file is missing\n")}) {
        const size_t at = positionOf(out, line);
        EXPECT_NE(at, std::string::npos) << line << out;
        EXPECT_LT(at, logStart) << "shown only at the end: " << line;
    }
    EXPECT_EQ(positionOf(out, "[1] "), std::string::npos) << "a count outside a terminal: " << out;

    // Files that needed nothing are not shown.
    ASSERT_NE(sync(), 0);
    EXPECT_EQ(positionOf(lastRun_.output, "File \"report.txt\""), std::string::npos) << lastRun_.output;
    EXPECT_EQ(positionOf(lastRun_.output, "File \"memo.txt\""), std::string::npos) << lastRun_.output;
}

TEST_F(SyncTest, OnATerminalEachFileLineCarriesTheCountSoFar) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
    addFile("one.txt", "1");
    addFile("two.txt", "2");
    const std::string command = palmtest::quote(std::string(QV_BIN_DIR) + "/hotsync") + " sync hh";
    FILE *pipe = popen(("script -qec " + palmtest::quote(command) + " /dev/null 2>&1").c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    EXPECT_NE(positionOf(out, "[1] File \"one.txt\": to the handheld: done"), std::string::npos) << out;
    EXPECT_NE(positionOf(out, "[2] File \"two.txt\": to the handheld: done"), std::string::npos) << out;
}
