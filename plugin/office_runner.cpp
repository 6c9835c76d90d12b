#include "office_runner.h"

#include "home.h"
#include "office_protocol.h"
#include "process_group.h"
#include "sync_manager.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char **environ;

namespace qvplugin {

namespace fs = std::filesystem;

namespace {

constexpr auto kYieldEvery = std::chrono::milliseconds(100);
constexpr long kDefaultTimeoutSeconds = 300;

fs::path ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) == 0 || !info.dli_fname) return {};
    return fs::path(info.dli_fname).parent_path();
}

fs::path officeProgram() {
    if (const char *program = std::getenv("QV_OFFICE_PROGRAM"); program && *program) return program;
    return ownFolder() / "qvoffice";
}

std::chrono::seconds timeout() {
    if (const char *text = std::getenv("QV_OFFICE_TIMEOUT"); text && *text) {
        char *end = nullptr;
        const long seconds = std::strtol(text, &end, 10);
        if (*end == '\0' && seconds > 0) return std::chrono::seconds(seconds);
    }
    return std::chrono::seconds(kDefaultTimeoutSeconds);
}

// The run's private folder, removed with everything in it at the end.
class RunFolder {
public:
    RunFolder() {
        std::error_code ec;
        const fs::path temp = platform::tempFolder();
        fs::create_directories(temp, ec);
        std::string pattern = (temp / "qvoffice-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~RunFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// This process's environment with the run's TMPDIR and the parent's pid.
std::vector<std::string> childEnvironment(const fs::path &runFolder) {
    std::vector<std::string> variables;
    for (char **entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "TMPDIR=", 7) == 0 || std::strncmp(*entry, "QV_OFFICE_PARENT=", 17) == 0) continue;
        variables.emplace_back(*entry);
    }
    variables.push_back("TMPDIR=" + (runFolder / "tmp").string());
    variables.push_back(std::string(qvoffice::kParentEnv) + "=" + std::to_string(::getpid()));
    return variables;
}

std::vector<char *> pointers(std::vector<std::string> &texts) {
    std::vector<char *> list;
    for (std::string &text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

bool spawnInNewGroup(std::vector<std::string> arguments, std::vector<std::string> environment, pid_t &child) {
    std::vector<char *> argv = pointers(arguments);
    std::vector<char *> envp = pointers(environment);
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    const int failed = posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    return failed == 0;
}

// Waits for the child to end, yielding to the HotSync Manager; false at
// the time-out. The ended child is not reaped yet, so that its pid, which
// names the group, cannot be taken by another process meanwhile.
bool waitYielding(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + timeout();
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child)
            return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        palm::sync::SyncYieldCycles(1);
        std::this_thread::sleep_for(kYieldEvery);
    }
}

OfficeOutcome outcomeOf(int status) {
    if (!WIFEXITED(status)) return OfficeOutcome::Failed;
    switch (WEXITSTATUS(status)) {
    case qvoffice::kExitWritten:
        return OfficeOutcome::Written;
    case qvoffice::kExitUnavailable:
    case 127:  // the program could not be run
        return OfficeOutcome::Unavailable;
    default:
        return OfficeOutcome::Failed;
    }
}

}  // namespace

OfficeOutcome runOfficeProgram(const std::vector<std::string> &arguments) {
    const fs::path program = officeProgram();
    if (::access(program.c_str(), X_OK) != 0) return OfficeOutcome::Unavailable;
    RunFolder folder;
    if (folder.path().empty()) return OfficeOutcome::Failed;
    std::error_code ec;
    fs::create_directories(folder.path() / "tmp", ec);

    std::vector<std::string> command = {program.string(), "--folder", folder.path().string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    pid_t child = 0;
    if (!spawnInNewGroup(command, childEnvironment(folder.path()), child)) return OfficeOutcome::Unavailable;

    const bool ended = waitYielding(child);
    // The child leads the group: killing the group ends LibreOffice too,
    // also one that qvoffice left behind when it ended early.
    qvoffice::killGroup(child);
    int status = 0;
    ::waitpid(child, &status, 0);
    return ended ? outcomeOf(status) : OfficeOutcome::TimedOut;
}

}  // namespace qvplugin
