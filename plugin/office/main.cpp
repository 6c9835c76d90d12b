// qvoffice: the document plug-in's conversions that LibreOffice carries
// out, run as a program of their own so that the plug-in never loads
// LibreOffice's libraries. The command line, the serve mode and the exit
// codes are in office_protocol.h.
#include "docs_merge.h"
#include "office_command.h"
#include "office_protocol.h"
#include "presentation_export.h"
#include "presentation_import.h"
#include "run_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace qvoffice;

namespace {

constexpr size_t kLongestRequest = 1024 * 1024;

struct Options {
    fs::path runFolder;
    bool timings = false;
    // The LibreOffice the commands work with: started by the first command
    // that needs it; one run keeps it for all its commands.
    OfficeInstance *office = nullptr;
};

using CommandRun = std::function<int(const Options &, const std::vector<std::string> &, PhaseTimes &, std::string &)>;

struct Command {
    const char *name;
    const char *arguments;
    size_t argumentCount;
    CommandRun run;
};

bool parseFormat(const std::string &text, int32_t &format) {
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 0x7fffffff) return false;
    format = int32_t(value);
    return true;
}

int runOffice(const Options &options, const std::vector<std::string> &arguments, PhaseTimes &times,
              std::string &why) {
    OfficeRequest request{arguments[0], arguments[1], 0, 0};
    if (!parseFormat(arguments[2], request.sourceFormat) || !parseFormat(arguments[3], request.destinationFormat)) {
        why = "formats are numbers";
        return kExitUsage;
    }
    return runOfficeCommand(options.runFolder, *options.office, request, times, why);
}

int runToSlides(const Options &options, const std::vector<std::string> &arguments, PhaseTimes &times,
                std::string &why) {
    return runPresentationToSlides(options.runFolder, *options.office, arguments[0], arguments[1], times, why);
}

int runToPresentation(const Options &options, const std::vector<std::string> &arguments, PhaseTimes &times,
                      std::string &why) {
    return runSlidesToPresentation(options.runFolder, *options.office, arguments[0], arguments[1], times, why);
}

int runMerge(const Options &options, const std::vector<std::string> &arguments, PhaseTimes &times, std::string &why) {
    int32_t format = 0;
    if (!parseFormat(arguments[3], format)) {
        why = "formats are numbers";
        return kExitUsage;
    }
    return runDocsMerge(options.runFolder, *options.office, arguments[0], arguments[1], arguments[2], format, times,
                        why);
}

const Command kCommands[] = {
    {kOfficeCommand, "SOURCE DESTINATION FROM TO", 4, runOffice},
    {kPresentationToSlidesCommand, "PRESENTATION SLIDES", 2, runToSlides},
    {kSlidesToPresentationCommand, "SLIDES PRESENTATION", 2, runToPresentation},
    {kDocsMergeCommand, "EDITED BASE DOCUMENT FORMAT", 4, runMerge},
};

int usage() {
    std::fprintf(stderr, "usage: qvoffice [--folder DIR] [--timings] COMMAND ARGUMENTS\n");
    std::fprintf(stderr, "       qvoffice [--folder DIR] %s (one COMMAND ARGUMENTS a line)\n", kServeCommand);
    for (const Command &command : kCommands) std::fprintf(stderr, "  %s %s\n", command.name, command.arguments);
    return kExitUsage;
}

// Runs one command of the table, in either form.
int dispatch(const Options &options, const std::string &name, const std::vector<std::string> &arguments,
             PhaseTimes &times, std::string &why) {
    for (const Command &command : kCommands) {
        if (name != command.name) continue;
        if (arguments.size() != command.argumentCount) {
            why = std::string("usage: ") + command.name + " " + command.arguments;
            return kExitUsage;
        }
        return command.run(options, arguments, times, why);
    }
    why = "no command " + name;
    return kExitUsage;
}

bool writeAll(int fd, const std::string &text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// The serve mode: requests on standard input, one answer line each on
// standard output, one LibreOffice for all of them. The channel moves to
// descriptors LibreOffice does not inherit (its own output would otherwise
// mix with the answers, and it would keep the channel open).
int serve(Options &options) {
    const int in = ::fcntl(0, F_DUPFD_CLOEXEC, 3), out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (in < 0 || out < 0 || null < 0) return kExitFailed;
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::signal(SIGPIPE, SIG_IGN);
    OfficeInstance office(options.runFolder);
    options.office = &office;
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd ready{in, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kServeIdleSeconds * 1000);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;  // idle for too long, or the channel failed
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the plug-in is done
        pending.append(buffer, size_t(n));
        // A request is one line of paths: a longer one is not ours.
        if (pending.size() > kLongestRequest && pending.find('\n') == std::string::npos) break;
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::vector<std::string> fields;
            PhaseTimes times;
            std::string why;
            int code = kExitUsage;
            if (!decodeLine(line, fields) || fields.front().empty())
                why = "malformed request";
            else
                code = dispatch(options, fields.front(), {fields.begin() + 1, fields.end()}, times, why);
            if (!writeAll(out, encodeLine({std::to_string(code), seconds(times.start), seconds(times.load),
                                           seconds(times.exportStep), seconds(times.store), why})))
                return kExitFailed;
        }
    }
    office.stop();
    return kExitWritten;
}

// Ends with the process that started it; a parent that is already gone
// ends it at once.
void dieWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (const char *parent = std::getenv(kParentEnv)) {
        if (std::to_string(::getppid()) != parent) ::_exit(kExitUnavailable);
    }
}

// A run folder of its own in TMPDIR, removed at the end, when none is given.
class RunFolder {
public:
    bool prepare(Options &options) {
        if (options.runFolder.empty()) {
            const char *tmp = std::getenv("TMPDIR");
            owned_ = std::make_unique<OwnedRunFolder>(tmp && *tmp ? tmp : "/tmp");
            if (owned_->path().empty()) return false;
            options.runFolder = owned_->path();
        }
        std::error_code ec;
        const fs::path tmp = options.runFolder / "tmp";
        fs::create_directories(tmp, ec);
        if (ec) return false;
        // LibreOffice keeps its own temporary files in the run folder too.
        ::setenv("TMPDIR", tmp.c_str(), 1);
        return true;
    }

private:
    std::unique_ptr<OwnedRunFolder> owned_;
};

}  // namespace

int main(int argc, char **argv) {
    dieWithParent();
    // qvoffice and the LibreOffice it starts form a process group of their
    // own, so that ending the run ends them all.
    if (::getpgrp() != ::getpid()) ::setpgid(0, 0);

    Options options;
    int next = 1;
    for (; next < argc && std::strncmp(argv[next], "--", 2) == 0; ++next) {
        if (std::strcmp(argv[next], "--folder") == 0 && next + 1 < argc)
            options.runFolder = argv[++next];
        else if (std::strcmp(argv[next], "--timings") == 0)
            options.timings = true;
        else
            return usage();
    }
    if (next >= argc) return usage();
    const std::string name = argv[next++];
    const std::vector<std::string> arguments(argv + next, argv + argc);
    const bool serving = name == kServeCommand;
    if (serving ? !arguments.empty() : !std::any_of(std::begin(kCommands), std::end(kCommands), [&](const Command &c) {
            return name == c.name && arguments.size() == c.argumentCount;
        }))
        return usage();
    RunFolder folder;
    if (!folder.prepare(options)) {
        std::fprintf(stderr, "qvoffice: cannot make a run folder\n");
        return kExitFailed;
    }
    if (serving) return serve(options);
    OfficeInstance office(options.runFolder);
    options.office = &office;
    PhaseTimes times;
    std::string why;
    const int code = dispatch(options, name, arguments, times, why);
    office.stop();
    if (code != kExitWritten) std::fprintf(stderr, "qvoffice: %s\n", why.c_str());
    if (options.timings)
        std::printf("start %.3f load %.3f export %.3f store %.3f\n", times.start, times.load, times.exportStep,
                    times.store);
    return code;
}
