#include "office_instance.h"

#include "process_group.h"
#include "run_folder.h"

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/digest.h>
#include <rtl/ustring.hxx>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

extern char **environ;

namespace qvoffice {

namespace fs = std::filesystem;
using namespace css;
using rtl::OUString;
using std::chrono::steady_clock;

namespace {

constexpr auto kConnectTime = std::chrono::seconds(30);
constexpr auto kTerminateTime = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(100);
// soffice.bin ends with this after it made a new profile; it must be
// started again on it.
constexpr int kRestartExitCode = 81;
constexpr int kMostRestarts = 2;
// Of LibreOffice's own output, what a failure's reason quotes at most.
constexpr size_t kLongestOutputLine = 200;

OUString toOUString(const std::string &text) { return OUString::fromUtf8(text.c_str()); }

std::string fileUrl(const fs::path &path) {
    OUString url;
    if (osl::FileBase::getFileURLFromSystemPath(toOUString(path.string()), url) != osl::FileBase::E_None) return {};
    return url.toUtf8().getStr();
}

std::string uniquePipeName() {
    std::random_device random;
    char name[64];
    std::snprintf(name, sizeof name, "qvoffice_%ld_%08x%08x", long(::getpid()), unsigned(random()),
                  unsigned(random()));
    return name;
}

// The socket of a LibreOffice pipe of this user, bound in /tmp.
fs::path pipeSocket(const std::string &pipeName) {
    return fs::path("/tmp") / ("OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipeName);
}

// The pipe LibreOffice binds for later starts on the same profile:
// "SingleOfficeIPC_" and the MD5 digest of the profile's URL in UTF-16,
// each byte in hex without leading zeros. Empty when it cannot be worked
// out; should LibreOffice name it otherwise, the path is merely not there.
fs::path singleInstanceSocket(const std::string &profileUrl) {
    if (profileUrl.empty()) return {};
    const OUString url = toOUString(profileUrl);
    sal_uInt8 digest[RTL_DIGEST_LENGTH_MD5];
    if (rtl_digest_MD5(url.getStr(), sal_uInt32(url.getLength()) * sizeof(sal_Unicode), digest, sizeof digest) !=
        rtl_Digest_E_None)
        return {};
    std::string name = "SingleOfficeIPC_";
    for (const sal_uInt8 byte : digest) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%x", unsigned(byte));
        name += hex;
    }
    return pipeSocket(name);
}

// The process's state without waiting: running, or ended with this status.
bool hasEnded(pid_t process, int &status) { return ::waitpid(process, &status, WNOHANG) == process; }

}  // namespace

fs::path officeProgramFolder() {
    std::error_code ec;
    if (const char *path = std::getenv("PATH")) {
        std::string folders = path;
        size_t start = 0;
        while (start <= folders.size()) {
            const size_t end = std::min(folders.find(':', start), folders.size());
            const fs::path candidate = fs::path(folders.substr(start, end - start)) / "soffice";
            if (end > start && fs::exists(candidate, ec)) {
                const fs::path folder = fs::canonical(candidate, ec).parent_path();
                if (!ec && fs::exists(folder / "soffice.bin", ec)) return folder;
            }
            start = end + 1;
        }
    }
    const fs::path debian = "/usr/lib/libreoffice/program";
    return fs::exists(debian / "soffice.bin", ec) ? debian : fs::path();
}

OfficeInstance::OfficeInstance(fs::path runFolder) : runFolder_(std::move(runFolder)) {}

OfficeInstance::~OfficeInstance() { stop(); }

bool OfficeInstance::start(std::string &why) {
    programFolder_ = officeProgramFolder();
    if (programFolder_.empty()) {
        why = "LibreOffice is not installed (no soffice on the PATH)";
        return false;
    }
    pipeName_ = uniquePipeName();
    // Written down before LibreOffice binds them: a run killed from here on
    // leaves its sockets to the next run's cleaning.
    recordPipeSocket(runFolder_, acceptSocket());
    if (const fs::path ipc = singleInstanceSocket(fileUrl(runFolder_ / "profile")); !ipc.empty())
        recordPipeSocket(runFolder_, ipc);
    const auto deadline = steady_clock::now() + kConnectTime;
    if (launch(why) && connect(deadline, why)) return true;
    abandon();
    return false;
}

void OfficeInstance::abandon() {
    if (office_ <= 0) return;
    killGroup(::getpgrp(), ::getpid());
    ::waitpid(office_, nullptr, 0);
    office_ = 0;
    removeSockets();
}

fs::path OfficeInstance::acceptSocket() const {
    return pipeSocket(pipeName_);
}

void OfficeInstance::removeSockets() {
    // The accept pipe's socket is this run's own, known by its name.
    sockets_.push_back(acceptSocket());
    std::error_code ec;
    for (const fs::path &socket : sockets_) fs::remove(socket, ec);
    sockets_.clear();
}

bool OfficeInstance::launch(std::string &why) {
    const std::string profile = fileUrl(runFolder_ / "profile");
    if (profile.empty()) {
        why = "no profile address for " + runFolder_.string();
        return false;
    }
    const std::string program = (programFolder_ / "soffice.bin").string();
    std::vector<std::string> arguments = {program,
                                          "-env:UserInstallation=" + profile,
                                          "--headless",
                                          "--invisible",
                                          "--nologo",
                                          "--norestore",
                                          "--nodefault",
                                          "--nolockcheck",
                                          "--accept=pipe,name=" + pipeName_ + ";urp;StarOffice.ComponentContext"};
    std::vector<char *> argv;
    for (std::string &argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // LibreOffice's own notices (its image libraries' warnings, a missing
    // Java) say nothing to the person whose HotSync prints them: they go to
    // a file of the run, read only when LibreOffice ends unreached.
    const int output = ::open(outputFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        if (output >= 0) ::close(output);
        why = "cannot start LibreOffice";
        return false;
    }
    if (child == 0) {
        // Only calls that are safe after fork: the parent may run threads.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        const int quiet = output >= 0 ? output : ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
        }
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    if (output >= 0) ::close(output);
    office_ = child;
    return true;
}

fs::path OfficeInstance::outputFile() const { return runFolder_ / "libreoffice-output.txt"; }

std::string OfficeInstance::lastOutputLine() const {
    std::ifstream in(outputFile());
    std::string line, last;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    if (last.size() > kLongestOutputLine) last.resize(kLongestOutputLine);
    return last;
}

bool OfficeInstance::connect(steady_clock::time_point deadline, std::string &why) {
    try {
        if (!local_.is()) {
            // qvoffice's own UNO environment comes from LibreOffice's
            // installation, set for this process only (soffice.bin is not
            // to inherit it).
            rtl::Bootstrap::set("URE_BOOTSTRAP",
                                toOUString("vnd.sun.star.pathname:" + (programFolder_ / "fundamentalrc").string()));
            local_ = cppu::defaultBootstrap_InitialComponentContext();
        }
        const uno::Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local_);
        const OUString address = toOUString("uno:pipe,name=" + pipeName_ + ";urp;StarOffice.ComponentContext");
        int restarts = 0;
        while (steady_clock::now() < deadline) {
            int status = 0;
            if (hasEnded(office_, status)) {
                office_ = 0;
                const bool newProfile = WIFEXITED(status) && WEXITSTATUS(status) == kRestartExitCode;
                if (!newProfile || ++restarts > kMostRestarts) {
                    removeSockets();
                    why = "LibreOffice ended before it could be reached";
                    if (const std::string said = lastOutputLine(); !said.empty()) why += " (it said: " + said + ")";
                    return false;
                }
                if (!launch(why)) return false;
                continue;
            }
            try {
                remote_.set(resolver->resolve(address), uno::UNO_QUERY_THROW);
                desktop_ = frame::Desktop::create(remote_);
                // Known now, so that they can go even if LibreOffice crashes
                // or the run is killed (written down again when their names
                // were known before: a second line does no harm).
                sockets_ = pipeSocketsOf({office_});
                for (const fs::path &socket : sockets_) recordPipeSocket(runFolder_, socket);
                return true;
            } catch (const connection::NoConnectException &) {
                std::this_thread::sleep_for(kPoll);
            }
        }
        why = "LibreOffice did not answer within 30 seconds";
    } catch (const uno::Exception &e) {
        why = "cannot reach LibreOffice: " + std::string(e.Message.toUtf8().getStr());
    }
    return false;
}

bool OfficeInstance::running() {
    if (office_ <= 0 || !desktop_.is()) return false;
    int status = 0;
    bool answering = !hasEnded(office_, status);
    if (!answering) office_ = 0;
    if (answering) {
        try {
            desktop_->getFrames();
        } catch (const uno::Exception &) {
            answering = false;
        }
    }
    if (answering) return true;
    desktop_.clear();
    remote_.clear();
    abandon();
    removeSockets();
    return false;
}

void OfficeInstance::stop() {
    if (desktop_.is()) {
        try {
            desktop_->terminate();
        } catch (const uno::Exception &) {
            // The connection goes down as LibreOffice ends.
        }
    }
    desktop_.clear();
    remote_.clear();
    if (office_ > 0) {
        const auto deadline = steady_clock::now() + kTerminateTime;
        int status = 0;
        while (!hasEnded(office_, status)) {
            if (steady_clock::now() >= deadline) {
                abandon();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        office_ = 0;
        removeSockets();
    }
    if (local_.is()) {
        try {
            uno::Reference<lang::XComponent>(local_, uno::UNO_QUERY_THROW)->dispose();
        } catch (const uno::Exception &) {
        }
        local_.clear();
    }
}

}  // namespace qvoffice
