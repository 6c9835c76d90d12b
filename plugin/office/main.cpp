// qvoffice: the document plug-in's conversions that LibreOffice carries
// out, run as a program of their own so that the plug-in never loads
// LibreOffice's libraries. The command line and exit codes are in
// office_protocol.h.
#include "office_command.h"
#include "office_protocol.h"
#include "presentation_export.h"
#include "presentation_import.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace qvoffice;

namespace {

struct Options {
    fs::path runFolder;
    bool timings = false;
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
    return runOfficeCommand(options.runFolder, request, times, why);
}

int runToSlides(const Options &options, const std::vector<std::string> &arguments, PhaseTimes &times,
                std::string &why) {
    return runPresentationToSlides(options.runFolder, arguments[0], arguments[1], times, why);
}

int runToPresentation(const Options &options, const std::vector<std::string> &arguments, PhaseTimes &times,
                      std::string &why) {
    return runSlidesToPresentation(options.runFolder, arguments[0], arguments[1], times, why);
}

const Command kCommands[] = {
    {kOfficeCommand, "SOURCE DESTINATION FROM TO", 4, runOffice},
    {kPresentationToSlidesCommand, "PRESENTATION SLIDES", 2, runToSlides},
    {kSlidesToPresentationCommand, "SLIDES PRESENTATION", 2, runToPresentation},
};

int usage() {
    std::fprintf(stderr, "usage: qvoffice [--folder DIR] [--timings] COMMAND ARGUMENTS\n");
    for (const Command &command : kCommands) std::fprintf(stderr, "  %s %s\n", command.name, command.arguments);
    return kExitUsage;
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
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvoffice-XXXXXX";
            if (!::mkdtemp(pattern.data())) return false;
            options.runFolder = owned_ = pattern;
        }
        std::error_code ec;
        const fs::path tmp = options.runFolder / "tmp";
        fs::create_directories(tmp, ec);
        if (ec) return false;
        // LibreOffice keeps its own temporary files in the run folder too.
        ::setenv("TMPDIR", tmp.c_str(), 1);
        return true;
    }
    ~RunFolder() {
        std::error_code ec;
        if (!owned_.empty()) fs::remove_all(owned_, ec);
    }

private:
    fs::path owned_;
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
    for (const Command &command : kCommands) {
        if (name != command.name) continue;
        if (arguments.size() != command.argumentCount) return usage();
        RunFolder folder;
        if (!folder.prepare(options)) {
            std::fprintf(stderr, "qvoffice: cannot make a run folder\n");
            return kExitFailed;
        }
        PhaseTimes times;
        std::string why;
        const int code = command.run(options, arguments, times, why);
        if (code != kExitWritten) std::fprintf(stderr, "qvoffice: %s\n", why.c_str());
        if (options.timings)
            std::printf("start %.3f load %.3f export %.3f store %.3f\n", times.start, times.load, times.exportStep,
                        times.store);
        return code;
    }
    return usage();
}
