/*
 * Tests the platform's process lookup against real child processes. NamedSleeper copies /bin/sleep
 * under a chosen name and forks it to sleep 30 seconds, optionally with its own PAPYRINE_HOME.
 * Since the name only shows once the child has called exec, each test polls executableNameOf
 * through eventually before checking processRunning. The checks cover case-insensitive matching on
 * the whole file name, forgetting a program once it is killed and reaped, and ignoring programs
 * that run with a different machine folder.
 */
#include "processes.h"

#include "temp_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives an empty path when the temporary folder cannot be made.
std::filesystem::path scratchFolder() {
    std::error_code ec;
    return platform::createTempFolderIn("/tmp", "processes_test_", ec).value_or(std::filesystem::path());
}

// A copy of /bin/sleep under a name of the test's choosing, running.
class NamedSleeper {
public:
    // machine: the PAPYRINE_HOME the program runs with, empty = the test's own.
    NamedSleeper(const std::filesystem::path &folder, const std::string &name, const std::string &machine = {}) {
        std::filesystem::create_directories(folder);
        const auto program = folder / name;
        std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
        // The child sets PAPYRINE_HOME only when a machine is given, otherwise inheriting the
        // test's; argv[0] is the chosen name, and if exec fails it leaves at once through
        // _exit(127), skipping the parent's exit handlers.
        pid_ = fork();
        if (pid_ == 0) {
            if (!machine.empty()) setenv("PAPYRINE_HOME", machine.c_str(), 1);
            execl(program.c_str(), name.c_str(), "30", static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~NamedSleeper() { stop(); }
    void stop() {
        // Stop can run twice, from the test and then the destructor, or after a failed fork; kill
        // followed by waitpid reaps the child at once, so its name is gone before the next check.
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Tries the condition up to 200 times, 10 ms apart, about two seconds in all, and reports whether
// it ever held.
bool eventually(const std::function<bool()> &condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        usleep(10000);
    }
    return false;
}

TEST(Processes, FindsARunningProgramByItsFileNameWhateverTheCaseAndForgetsItWhenItEnds) {
    const std::filesystem::path folder = scratchFolder();
    // The test's own process id in the name keeps parallel runs from seeing each other's sleepers.
    const std::string name = "HotSyncProbe" + std::to_string(getpid());
    EXPECT_FALSE(platform::processRunning(name));
    NamedSleeper sleeper(folder, name);
    ASSERT_TRUE(eventually([&] { return platform::executableNameOf(sleeper.pid()) == name; }));
    EXPECT_TRUE(platform::processRunning(name));
    std::string lower = name;
    for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(platform::processRunning(lower));
    // Only the whole file name counts.
    EXPECT_FALSE(platform::processRunning(name.substr(1)));
    EXPECT_FALSE(platform::processRunning(folder.string() + "/" + name));
    sleeper.stop();
    EXPECT_FALSE(platform::processRunning(name));
    std::filesystem::remove_all(folder);
}

// The same name running with PAPYRINE_HOME set to another folder is not counted as running here.
TEST(Processes, AProgramWorkingOnAnotherMachineFolderRunsOnAnotherMachine) {
    const std::filesystem::path folder = scratchFolder();
    const std::string name = "hotsyncprobe" + std::to_string(getpid());
    NamedSleeper elsewhere(folder, name, (folder / "other-machine").string());
    ASSERT_TRUE(eventually([&] { return platform::executableNameOf(elsewhere.pid()) == name; }));
    EXPECT_FALSE(platform::processRunning(name));
    elsewhere.stop();
    std::filesystem::remove_all(folder);
}

// An invalid pid gives an empty name; the test's own pid gives the file name behind
// /proc/self/exe.
TEST(Processes, AProcessThatIsGoneHasNoName) {
    EXPECT_EQ(platform::executableNameOf(-1), "");
    EXPECT_EQ(platform::executableNameOf(getpid()),
              std::filesystem::read_symlink("/proc/self/exe").filename().string());
}

}  // namespace
