#include "office_runner.h"

#include "home.h"
#include "install_layout.h"
#include "office_protocol.h"
#include "process_group.h"
#include "run_folder.h"
#include "sync_manager.h"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
// A longer time-out is meant as "never": capped at a week, it cannot
// overflow steady_clock's 64-bit nanoseconds when added to the time now.
constexpr long kLongestTimeoutSeconds = 7L * 24 * 60 * 60;
// How long a serving qvoffice may take to stop its LibreOffice (which it
// kills itself after 10 seconds) before the runner kills the group.
constexpr auto kStopTime = std::chrono::seconds(15);
constexpr size_t kLongestAnswer = 64 * 1024;

// qvoffice is installed with the libraries (beside the plug-in).
fs::path officeProgram() {
    if (const char *program = std::getenv("QV_OFFICE_PROGRAM"); program && *program) return program;
    return fs::path(platform::moduleLayout(reinterpret_cast<const void *>(&officeProgram)).libraries) / "qvoffice";
}

std::chrono::seconds timeout() {
    if (const char *text = std::getenv("QV_OFFICE_TIMEOUT"); text && *text) {
        char *end = nullptr;
        // A number out of long's range comes back as LONG_MAX: capped too.
        const long seconds = std::strtol(text, &end, 10);
        if (*end == '\0' && seconds > 0) return std::chrono::seconds(std::min(seconds, kLongestTimeoutSeconds));
    }
    return std::chrono::seconds(kDefaultTimeoutSeconds);
}

// The run's private folder in the machine's temporary folder, removed with
// everything in it at the end; dead runs' folders there go first.
class RunFolder : public qvoffice::OwnedRunFolder {
public:
    RunFolder() : OwnedRunFolder(platform::tempFolder()) {}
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

// Starts the program in a process group of its own, `channel` its standard
// input and output.
bool spawnInNewGroup(std::vector<std::string> arguments, std::vector<std::string> environment, pid_t &child,
                     int channel) {
    std::vector<char *> argv = pointers(arguments);
    std::vector<char *> envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawn_file_actions_adddup2(&actions, channel, 0);
    posix_spawn_file_actions_adddup2(&actions, channel, 1);
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    const int failed = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0;
}

// The child has ended (it is not reaped: its pid, which names the group,
// stays taken).
bool hasEnded(pid_t child) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

// Kills what is left of the child's group and reaps the child: its status.
int endGroup(pid_t child) {
    qvoffice::killGroup(child);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

OfficeOutcome outcomeOfCode(int code) {
    switch (code) {
    case qvoffice::kExitWritten:
        return OfficeOutcome::Written;
    case qvoffice::kExitNotThisDocument:
        return OfficeOutcome::NotThisDocument;
    case qvoffice::kExitNotPlaced:
        return OfficeOutcome::NotPlaced;
    case qvoffice::kExitUnavailable:
    case 127:  // the program could not be run
        return OfficeOutcome::Unavailable;
    default:
        return OfficeOutcome::Failed;
    }
}

OfficeOutcome outcomeOf(int status) {
    return WIFEXITED(status) ? outcomeOfCode(WEXITSTATUS(status)) : OfficeOutcome::Failed;
}

std::string missingProgramText(const fs::path &program) {
    return "the office program " + program.string() + " is missing";
}

}  // namespace

struct OfficeSession::Served {
    RunFolder folder;
    fs::path program;     // the qvoffice serving, and the temporary folder it
    fs::path tempFolder;  // works in: when either changes, a new one serves
    pid_t child = 0;
    int channel = -1;     // our end of qvoffice's standard input and output
    std::string pending;  // answer bytes read past the last line

    ~Served() {
        if (channel >= 0) ::close(channel);
        if (child > 0) endGroup(child);
    }
};

OfficeSession::OfficeSession() = default;

OfficeSession::~OfficeSession() { stop(); }

bool OfficeSession::running() const { return served_ && !hasEnded(served_->child); }

void OfficeSession::stop() {
    if (!served_) return;
    // The end of its input tells qvoffice to stop LibreOffice and end.
    ::shutdown(served_->channel, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + kStopTime;
    while (!hasEnded(served_->child) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    served_.reset();  // kills what is left and removes the run folder
}

namespace {

// Reads one answer line, yielding to the HotSync Manager meanwhile. false
// when the channel ended first or the deadline passed (`timedOut`).
bool readAnswer(int channel, std::string &pending, std::string &line, bool &timedOut) {
    const auto deadline = std::chrono::steady_clock::now() + timeout();
    timedOut = false;
    for (;;) {
        if (const size_t end = pending.find('\n'); end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        // An answer is one short line: anything longer is no answer.
        if (pending.size() > kLongestAnswer) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            return false;
        }
        pollfd ready{channel, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(kYieldEvery.count()));
        if (polled > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(channel, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EINTR)) return false;
            if (n > 0) pending.append(buffer, size_t(n));
        } else if (polled < 0 && errno != EINTR) {
            return false;
        }
        palm::sync::SyncYieldCycles(1);
    }
}

bool sendAll(int channel, const std::string &text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::send(channel, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

OfficeOutcome OfficeSession::run(const std::vector<std::string> &command, OfficeReport *report) {
    OfficeReport ignored;
    OfficeReport &out = report ? *report : ignored;
    out = OfficeReport{};
    // A qvoffice that ended on its own (idle, or with the thread that
    // started it) is replaced; so is one that ends just as the request
    // goes out, once.
    const fs::path program = officeProgram();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (served_ && hasEnded(served_->child)) served_.reset();
        if (served_ && (served_->program != program || served_->tempFolder != platform::tempFolder())) stop();
        if (!served_) {
            if (::access(program.c_str(), X_OK) != 0) {
                out.why = missingProgramText(program);
                return OfficeOutcome::Unavailable;
            }
            auto served = std::make_unique<Served>();
            served->program = program;
            served->tempFolder = platform::tempFolder();
            if (served->folder.path().empty()) {
                out.why = "cannot make a run folder in " + platform::tempFolder().string();
                return OfficeOutcome::Failed;
            }
            std::error_code ec;
            fs::create_directories(served->folder.path() / "tmp", ec);
            int ends[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
                out.why = "cannot make a channel to the office program";
                return OfficeOutcome::Failed;
            }
            served->channel = ends[0];
            const bool spawned = spawnInNewGroup(
                {program.string(), "--folder", served->folder.path().string(), qvoffice::kServeCommand},
                childEnvironment(served->folder.path()), served->child, ends[1]);
            ::close(ends[1]);
            if (!spawned) {
                served->child = 0;
                out.why = "cannot start " + program.string();
                return OfficeOutcome::Unavailable;
            }
            served_ = std::move(served);
        }
        std::string line;
        bool timedOut = false;
        if (sendAll(served_->channel, qvoffice::encodeLine(command)) &&
            readAnswer(served_->channel, served_->pending, line, timedOut)) {
            std::vector<std::string> fields;
            if (!qvoffice::decodeLine(line, fields) || fields.size() != 6) {
                served_.reset();
                out.why = "the office program answered something else";
                return OfficeOutcome::Failed;
            }
            out.why = fields[5];
            out.startSeconds = std::strtod(fields[1].c_str(), nullptr);
            out.convertSeconds = std::strtod(fields[2].c_str(), nullptr) + std::strtod(fields[3].c_str(), nullptr) +
                                 std::strtod(fields[4].c_str(), nullptr);
            return outcomeOfCode(std::atoi(fields[0].c_str()));
        }
        if (served_->pending.size() > kLongestAnswer) {
            served_.reset();
            out.why = "the office program answered something else";
            return OfficeOutcome::Failed;
        }
        if (timedOut) {
            served_.reset();
            out.why = "the office program did not finish within " + std::to_string(timeout().count()) + " seconds";
            return OfficeOutcome::TimedOut;
        }
        // The channel ended without an answer: qvoffice is gone.
        const int status = endGroup(served_->child);
        served_->child = 0;
        served_.reset();
        const bool endedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == qvoffice::kExitWritten;
        if (endedCleanly && attempt == 0) continue;
        const OfficeOutcome outcome = endedCleanly ? OfficeOutcome::Failed : outcomeOf(status);
        out.why = "the office program ended without answering";
        // Only an answer says what became of the request.
        const bool answerOnly = outcome == OfficeOutcome::Written || outcome == OfficeOutcome::NotThisDocument ||
                                outcome == OfficeOutcome::NotPlaced;
        return answerOnly ? OfficeOutcome::Failed : outcome;
    }
    return OfficeOutcome::Failed;
}

OfficeSession &pluginOfficeSession() {
    static OfficeSession session;
    return session;
}

}  // namespace qvplugin
