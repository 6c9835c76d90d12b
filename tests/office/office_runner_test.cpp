// Running the office program when it is missing, fails, hangs or leaves
// children behind, with fake programs in its place: every failure makes the
// conversion fail, and no process, run folder or pipe socket of the run
// stays.
#include "office_test_support.h"

#include "office_converters.h"
#include "office_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

using namespace officetest;
using qvplugin::OfficeOutcome;

namespace {

class OfficeRunnerTest : public ::testing::Test {
protected:
    plugintest::TempHome home;
    fs::path record = home.root() / "record.txt";
    fs::path source = home.root() / "sheet.wk1";
    fs::path destination = home.root() / "sheet.xls";
    ScopedEnv program{"QV_OFFICE_PROGRAM", FAKE_OFFICE_PATH};
    ScopedEnv recordFile{"QV_FAKE_OFFICE_RECORD", record.string()};

    void SetUp() override { plugintest::writeBytes(source, {1, 2, 3}); }

    bool convert(int32_t from = 34, int32_t to = 21) {
        return qvplugin::runOfficeConversion(source.string(), destination.string(), from, to);
    }
    std::vector<std::string> recordedLines() const {
        std::vector<std::string> lines;
        std::istringstream in(readText(record));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::vector<fs::path> recordedSockets() const {
        std::vector<fs::path> sockets;
        for (const std::string &line : recordedLines())
            if (line.rfind("socket ", 0) == 0) sockets.emplace_back(line.substr(7));
        return sockets;
    }
};

}  // namespace

TEST_F(OfficeRunnerTest, AMissingProgramFailsTheConversion) {
    ScopedEnv missing("QV_OFFICE_PROGRAM", (home.root() / "no-such-program").string());
    EXPECT_EQ(qvplugin::runOfficeProgram({"office"}), OfficeOutcome::Unavailable);
    EXPECT_FALSE(convert());
    EXPECT_FALSE(fs::exists(destination));
    expectNothingLeft();
}

TEST_F(OfficeRunnerTest, EveryUnsuccessfulEndFailsTheConversion) {
    struct Case {
        const char *mode;
        OfficeOutcome outcome;
    } cases[] = {
        // Success without a destination is no success.
        {"exit:0", OfficeOutcome::Written},
        {"exit:1", OfficeOutcome::Failed},
        {"exit:3", OfficeOutcome::Unavailable},
        {"exit:9", OfficeOutcome::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        ScopedEnv mode("QV_FAKE_OFFICE", c.mode);
        fs::remove(record);
        EXPECT_EQ(qvplugin::runOfficeProgram({"office", "a", "b", "1", "39"}), c.outcome);
        EXPECT_FALSE(convert());
        // Started without a shell, the arguments as given, in a run folder
        // of the machine's temporary folder.
        const std::vector<std::string> lines = recordedLines();
        ASSERT_EQ(lines.size(), 2u);
        const std::string folder = (platform::tempFolder() / "qvoffice-").string();
        EXPECT_EQ(lines[1].rfind("ran --folder " + folder, 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find(" office " + source.string() + " " + destination.string() + " 34 21"),
                  std::string::npos)
            << lines[1];
        expectNothingLeft();
    }
}

TEST_F(OfficeRunnerTest, PairsNoOfficeProgramConvertsStartNothing) {
    const std::pair<int32_t, int32_t> pairs[] = {{31, 32}, {32, 31}, {1, 6}, {6, 1}, {1, 21}, {21, 1}, {33, 39}, {5, 1}};
    for (const auto &[from, to] : pairs) {
        SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
        EXPECT_FALSE(convert(from, to));
    }
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(OfficeRunnerTest, AHungRunIsKilledAtTheTimeOutWithEverythingItStarted) {
    ScopedEnv mode("QV_FAKE_OFFICE", "child");
    ScopedEnv timeout("QV_OFFICE_TIMEOUT", "2");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(qvplugin::runOfficeProgram({"office"}), OfficeOutcome::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    const std::vector<fs::path> sockets = recordedSockets();
    ASSERT_EQ(sockets.size(), 1u) << readText(record);
    EXPECT_FALSE(fs::exists(sockets[0]));
    expectNothingLeft();
}

TEST_F(OfficeRunnerTest, ChildrenOfAProgramThatEndedAreKilled) {
    // "child" with an exit code: the program ends at once and leaves its
    // child (holding a pipe socket) running.
    ScopedEnv mode("QV_FAKE_OFFICE", "child-exit");
    EXPECT_EQ(qvplugin::runOfficeProgram({"office"}), OfficeOutcome::Failed);
    for (const fs::path &socket : recordedSockets()) EXPECT_FALSE(fs::exists(socket));
    expectNothingLeft();
}
