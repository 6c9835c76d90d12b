// Running the office program when it is missing, fails, hangs or leaves
// children behind, with fake programs in its place: every failure makes the
// conversion fail, and no process, run folder or pipe socket of the run
// stays. The session keeps one serving program for many conversions and
// replaces it when it failed. What a killed run leaves goes at the next
// start of a run, and only then, never what a live run holds.
#include "office_test_support.h"

#include "office_converters.h"
#include "office_runner.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sstream>

using namespace officetest;
using qvplugin::OfficeOutcome;

namespace {

// Each test gets its own temporary home with a three-byte source file and the fake office program
// in place. The fake program appends lines to `record`: "ran ...", "request ...", "socket <path>",
// "owner ..." and "end". The tests count and parse those lines.
class OfficeRunnerTest : public ::testing::Test {
protected:
    plugintest::TempHome home;
    fs::path record = home.root() / "record.txt";
    fs::path source = home.root() / "sheet.wk1";
    fs::path destination = home.root() / "sheet.xls";
    ScopedEnv program{"QV_OFFICE_PROGRAM", FAKE_OFFICE_PATH};
    ScopedEnv recordFile{"QV_FAKE_OFFICE_RECORD", record.string()};

    void SetUp() override { plugintest::writeBytes(source, {1, 2, 3}); }

    // Default formats 34 and 21, handed straight to runOfficeConversion. The result is true only
    // when it reports success.
    bool convert(int32_t from = 34, int32_t to = 21) {
        return qvplugin::runOfficeConversion(source.string(), destination.string(), from, to);
    }
    std::vector<std::string> recordedLines() const {
        std::vector<std::string> lines;
        std::istringstream in(readText(record));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Keeps the lines that start with "socket "; substr(7) drops that 7-character prefix and
    // leaves the path.
    std::vector<fs::path> recordedSockets() const {
        std::vector<fs::path> sockets;
        for (const std::string &line : recordedLines())
            if (line.rfind("socket ", 0) == 0) sockets.emplace_back(line.substr(7));
        return sockets;
    }
};

}  // namespace

TEST_F(OfficeRunnerTest, AMissingProgramFailsTheConversionNamingIt) {
    const fs::path absent = home.root() / "no-such-program";
    ScopedEnv missing("QV_OFFICE_PROGRAM", absent.string());
    qvplugin::OfficeReport report;
    // Both entry points must name the missing path in their reason.
    EXPECT_EQ(runInOwnSession({"office"}, &report), OfficeOutcome::Unavailable);
    EXPECT_NE(report.why.find(absent.string()), std::string::npos) << report.why;
    std::string why;
    EXPECT_FALSE(qvplugin::runOfficeConversion(source.string(), destination.string(), 53, 1, &why));
    EXPECT_NE(why.find(absent.string()), std::string::npos) << why;
    // Nothing is written when the program cannot start.
    EXPECT_FALSE(fs::exists(destination));
    expectNothingLeft();
}

TEST_F(OfficeRunnerTest, OneServingProgramForManyConversionsEndsWhenStopped) {
    ScopedEnv mode("QV_FAKE_OFFICE", "answer:0");
    qvplugin::OfficeSession session;
    for (int i = 0; i < 3; ++i) {
        const fs::path out = home.root() / ("out" + std::to_string(i) + ".doc");
        qvplugin::OfficeReport report;
        // The same session runs all three conversions.
        EXPECT_EQ(session.run({"office", source.string(), out.string(), "53", "1"}, &report), OfficeOutcome::Written);
        EXPECT_TRUE(fs::exists(out));
        EXPECT_DOUBLE_EQ(report.startSeconds, 1.0);
    }
    EXPECT_TRUE(session.running());
    session.stop();
    EXPECT_FALSE(session.running());
    const std::vector<std::string> lines = recordedLines();
    // Five lines: one "ran", three requests and the "end" written when the program's input closed.
    // So one program served all three conversions.
    ASSERT_EQ(lines.size(), 5u) << readText(record);
    const std::string folder = (platform::tempFolder() / "qvoffice-").string();
    // The program was started with a run folder whose name begins with "qvoffice-" under the
    // temporary folder, and its arguments end with " serve".
    EXPECT_EQ(lines[0].rfind("ran --folder " + folder, 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - 6), " serve");
    EXPECT_EQ(lines[1], "request office\t" + source.string() + "\t" + (home.root() / "out0.doc").string() + "\t53\t1");
    EXPECT_EQ(lines[4], "end") << "its input ended";
    expectNothingLeft();
}

TEST_F(OfficeRunnerTest, AServingProgramThatFailsIsReplacedAndTheReasonKept) {
    struct Case {
        const char *mode;
        OfficeOutcome outcome;
        const char *why;
        size_t starts;  // programs started by two conversions
    } cases[] = {
        {"answer:1", OfficeOutcome::Failed, "fake reason", 1},
        {"answer:3", OfficeOutcome::Unavailable, "fake reason", 1},
        {"exit:1", OfficeOutcome::Failed, "ended without answering", 2},
        {"exit:3", OfficeOutcome::Unavailable, "ended without answering", 2},
        {"exit:9", OfficeOutcome::Failed, "ended without answering", 2},
        // Ended cleanly just as the request came: tried once more.
        {"exit:0", OfficeOutcome::Failed, "ended without answering", 4},
        {"babble", OfficeOutcome::Failed, "answered something else", 2},
    };
    // The record is cleared per case, so starts are counted for this case's two conversions only.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        ScopedEnv mode("QV_FAKE_OFFICE", c.mode);
        fs::remove(record);
        qvplugin::OfficeSession session;
        for (int i = 0; i < 2; ++i) {
            qvplugin::OfficeReport report;
            EXPECT_EQ(session.run({"office", source.string(), destination.string(), "53", "1"}, &report), c.outcome);
            EXPECT_NE(report.why.find(c.why), std::string::npos) << report.why;
        }
        session.stop();
        size_t starts = 0;
        // A start is a line beginning "ran ". A program that answers and stays is started once.
        // One that ends is started again for the second conversion. exit:0 is also retried within
        // each conversion, giving 4.
        for (const std::string &line : recordedLines()) starts += line.rfind("ran ", 0) == 0;
        EXPECT_EQ(starts, c.starts) << readText(record);
        // No case writes the destination.
        EXPECT_FALSE(fs::exists(destination));
        expectNothingLeft();
    }
}

TEST_F(OfficeRunnerTest, AHungConversionEndsTheServingProgramAndTheNextStartsAfresh) {
    ScopedEnv mode("QV_FAKE_OFFICE", "child");
    ScopedEnv timeout("QV_OFFICE_TIMEOUT", "2");
    qvplugin::OfficeSession session;
    qvplugin::OfficeReport report;
    // Timed, so the test can show the timeout ended the run rather than the hang running on.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(session.run({"office", source.string(), destination.string(), "53", "1"}, &report),
              OfficeOutcome::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_NE(report.why.find("2 seconds"), std::string::npos) << report.why;
    // The hung program is gone after the timeout, and its recorded socket with it.
    EXPECT_FALSE(session.running());
    const std::vector<fs::path> sockets = recordedSockets();
    ASSERT_EQ(sockets.size(), 1u) << readText(record);
    EXPECT_FALSE(fs::exists(sockets[0]));
    expectNothingLeft();

    ScopedEnv answering("QV_FAKE_OFFICE", "answer:0");
    // The same session starts a new program and writes.
    EXPECT_EQ(session.run({"office", source.string(), destination.string(), "53", "1"}), OfficeOutcome::Written);
    session.stop();
    expectNothingLeft();
}

TEST_F(OfficeRunnerTest, ATimeOutTooLongToCountMeansNeverNotAtOnce) {
    // 10000000000 exceeds a 32-bit int (about 2.1e9). The 23-digit value exceeds even 64 bits
    // (about 1.8e19). Both must still let the conversion finish.
    for (const char *never : {"10000000000", "99999999999999999999999"}) {
        SCOPED_TRACE(never);
        ScopedEnv timeout("QV_OFFICE_TIMEOUT", never);
        ScopedEnv mode("QV_FAKE_OFFICE", "answer:0");
        qvplugin::OfficeSession session;
        qvplugin::OfficeReport report;
        EXPECT_EQ(session.run({"office", source.string(), destination.string(), "53", "1"}, &report),
                  OfficeOutcome::Written)
            << report.why;
        session.stop();
        expectNothingLeft();
    }
}

TEST_F(OfficeRunnerTest, PairsNoOfficeProgramConvertsStartNothing) {
    // Pairs runOfficeConversion must refuse without starting anything; the record must not even
    // exist.
    const std::pair<int32_t, int32_t> pairs[] = {{31, 32}, {32, 31}, {1, 6}, {6, 1}, {1, 21}, {21, 1}, {33, 39}, {5, 1},
                                                 {53, 6}, {55, 32}, {3, 38}, {57, 1}};
    for (const auto &[from, to] : pairs) {
        SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
        EXPECT_FALSE(convert(from, to));
    }
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(OfficeRunnerTest, ChildrenOfAProgramThatEndedAreKilled) {
    // "child" with an exit code: the program ends at once and leaves its
    // child (holding a pipe socket) running.
    ScopedEnv mode("QV_FAKE_OFFICE", "child-exit");
    // The program's ending counts as Failed, and its child's socket must be gone too.
    EXPECT_EQ(runInOwnSession({"office"}), OfficeOutcome::Failed);
    const std::vector<fs::path> sockets = recordedSockets();
    ASSERT_EQ(sockets.size(), 1u) << readText(record);
    EXPECT_FALSE(fs::exists(sockets[0]));
    expectNothingLeft();
}

namespace {

// A run in a process of its own: owns a run folder in the machine's
// temporary folder with a pipe socket recorded in it, until killed.
struct OwningProcess {
    // -1 until forked; folder and socket stay empty if the owner never records them.
    pid_t pid = -1;
    fs::path folder, socket;
};

// Forks the fake program with --own-run-folder under the temporary folder. If exec fails, the
// child exits with 127. The parent polls the record up to 500 times, 20 ms apart (about 10
// seconds), for a line "owner <pid> <folder> <socket>".
OwningProcess startOwner(const fs::path &record) {
    OwningProcess owner;
    const std::string parent = platform::tempFolder().string();
    owner.pid = ::fork();
    if (owner.pid == 0) {
        ::execl(FAKE_OFFICE_PATH, FAKE_OFFICE_PATH, "--own-run-folder", parent.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // The trailing space keeps pid 12 from matching a line for pid 123.
    const std::string started = "owner " + std::to_string(owner.pid) + " ";
    for (int i = 0; i < 500 && owner.folder.empty(); ++i, ::usleep(20000)) {
        std::istringstream in(readText(record));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(started, 0) != 0) continue;
            std::istringstream fields(line.substr(started.size()));
            std::string folder, socket;
            fields >> folder >> socket;
            owner.folder = folder;
            owner.socket = socket;
        }
    }
    return owner;
}

// SIGKILL so the run cannot clean up after itself; waitpid reaps the child.
void endOwner(const OwningProcess &owner) {
    ::kill(owner.pid, SIGKILL);
    ::waitpid(owner.pid, nullptr, 0);
}

}  // namespace

TEST_F(OfficeRunnerTest, TheNextRunClearsWhatKilledRunsLeftAndKeepsWhatLiveRunsHold) {
    // A live run of this process: a serving program.
    ScopedEnv answering("QV_FAKE_OFFICE", "answer:0");
    qvplugin::OfficeSession session;
    // The session's serving program is the live run of this process.
    ASSERT_EQ(session.run({"office", source.string(), destination.string(), "53", "1"}), OfficeOutcome::Written);
    const OwningProcess killed = startOwner(record), living = startOwner(record);
    ASSERT_FALSE(killed.folder.empty()) << readText(record);
    ASSERT_FALSE(living.folder.empty()) << readText(record);
    // Killed without cleanup, so its folder and socket stay behind.
    endOwner(killed);
    // A killed run's folder whose record names more than its sockets.
    const fs::path precious = home.root() / "precious.txt";
    plugintest::writeBytes(precious, {1});
    // Adds paths outside the run folder to the killed run's "pipes" list. Clearing it must remove
    // only what the run made, so precious.txt must survive.
    std::ofstream(killed.folder / "pipes", std::ios::app) << precious.string() << "\n/tmp\n";
    // A folder naming a live process (this one) as its owner without its
    // lock: a dead run whose pid was taken again.
    const fs::path reused = platform::tempFolder() / "qvoffice-reused";
    // The owner file names this process's pid.
    fs::create_directories(reused / "profile");
    std::ofstream(reused / "owner") << ::getpid() << "\n";
    // A folder without an owner file is not known to be dead.
    const fs::path unknown = platform::tempFolder() / "qvoffice-unknown";
    fs::create_directories(unknown);
    // Five folders: the session's, the killed owner's, the living owner's, "reused" and "unknown".
    EXPECT_EQ(runFolders().size(), 5u);
    EXPECT_TRUE(fs::exists(killed.socket)) << "what the fault leaves";

    // Only this next start clears what dead runs left.
    EXPECT_EQ(runInOwnSession({"office"}), OfficeOutcome::Written);
    EXPECT_FALSE(fs::exists(killed.folder));
    EXPECT_FALSE(fs::exists(killed.socket));
    EXPECT_FALSE(fs::exists(reused));
    EXPECT_TRUE(fs::exists(precious));
    EXPECT_TRUE(fs::exists(unknown));
    EXPECT_TRUE(fs::exists(living.folder));
    EXPECT_TRUE(fs::exists(living.socket));
    EXPECT_TRUE(session.running());
    // Three remain: the session's, the living owner's and "unknown".
    EXPECT_EQ(runFolders().size(), 3u);

    // Once the living owner is killed and the session stopped, the next run must clear its socket
    // too. "unknown" is removed by hand because no run may.
    endOwner(living);
    session.stop();
    fs::remove(unknown);
    EXPECT_EQ(runInOwnSession({"office"}), OfficeOutcome::Written);
    EXPECT_FALSE(fs::exists(living.socket));
    expectNothingLeft();
}
