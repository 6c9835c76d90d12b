// A stand-in for qvoffice that misbehaves as the test asks, through
// QV_FAKE_OFFICE: "exit:N" ends at once with N; "sleep" hangs; "child"
// starts a child that binds a LibreOffice-like pipe socket in /tmp (and
// carries the run folder on its command line, as LibreOffice carries its
// profile) and then hangs; "child-exit" starts that child and ends with 1
// once the socket is there. Started to serve ("serve" last), it reads the
// requests on its input: "answer:N" answers each with N (writing the
// destination first when N is 0) until its input ends; "other-document[:N]"
// answers slides-to-presentation onto a destination that holds something
// with 4 (the Slides file comes from another presentation) and every other
// request as "answer:N" (N 0 when not given); "babble" answers
// with an endless line; "exit:N" ends with N
// at the first request, "sleep" and "child" hang there. Started as
// "fake_office --own-run-folder PARENT" it is a run that owns a run folder
// in PARENT and a pipe socket recorded there, and hangs until killed. Each
// process appends a line to the file named by QV_FAKE_OFFICE_RECORD: "ran
// <arguments>", "socket <path>", "owner <pid> <folder> <socket>", "request
// <line>", "end" (its input ended).
#include "run_folder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void record(const std::string &line) {
    const char *file = std::getenv("QV_FAKE_OFFICE_RECORD");
    if (!file) return;
    if (std::FILE *out = std::fopen(file, "a")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
}

[[noreturn]] void hang() {
    for (;;) ::pause();
}

std::string pipeSocketPath() {
    return "/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_qvfake_" + std::to_string(::getpid());
}

// Binds a LibreOffice-like pipe socket in /tmp, as LibreOffice does.
void bindPipeSocket() {
    const std::string path = pipeSocketPath();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::listen(listener, 1) == 0)
        record("socket " + path);
}

[[noreturn]] void runChild() {
    bindPipeSocket();
    hang();
}

[[noreturn]] void ownRunFolder(const char *parent) {
    qvoffice::OwnedRunFolder folder(parent);
    qvoffice::recordPipeSocket(folder.path(), pipeSocketPath());
    bindPipeSocket();
    record("owner " + std::to_string(::getpid()) + " " + folder.path().string() + " " + pipeSocketPath());
    hang();
}

bool holdsSomething(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// The requests' fields (tab-separated; the tests' paths need no escapes).
std::vector<std::string> fieldsOf(const std::string &line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

void serve(const std::string &how) {
    std::string line;
    for (int c; (c = std::getchar()) != EOF;) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        record("request " + line);
        if (how == "babble")
            for (;;) std::fputs("no end of line ", stdout);
        const std::vector<std::string> fields = fieldsOf(line);
        int code = 0;
        if (how.rfind("other-document", 0) == 0)
            code = fields[0] == "slides-to-presentation" && fields.size() > 2 && holdsSomething(fields[2])
                       ? 4
                       : std::atoi(how.c_str() + std::min(how.size(), sizeof "other-document:" - 1));
        else if (how.rfind("answer:", 0) == 0)
            code = std::atoi(how.c_str() + 7);
        else
            return;  // the mode's own behaviour follows
        if (code == 0 && fields.size() > 2) {
            if (std::FILE *out = std::fopen(fields[2].c_str(), "w")) {
                std::fputs("converted", out);
                std::fclose(out);
            }
        }
        const char *why = code == 0 ? "" : code == 4 ? "its slides come from another presentation" : "fake reason";
        std::printf("%d\t1.000\t0.100\t0.100\t0.000\t%s\n", code, why);
        std::fflush(stdout);
        line.clear();
    }
    record("end");
    std::exit(0);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) runChild();
    if (argc == 3 && std::strcmp(argv[1], "--own-run-folder") == 0) ownRunFolder(argv[2]);
    std::string line = "ran";
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    record(line);
    const char *mode = std::getenv("QV_FAKE_OFFICE");
    const std::string how = mode ? mode : "";
    if (std::strcmp(argv[argc - 1], "serve") == 0) serve(how);
    if (how.rfind("exit:", 0) == 0) return std::atoi(how.c_str() + 5);
    if ((how == "child" || how == "child-exit") && argc > 2) {
        const pid_t child = ::fork();
        if (child == 0) {
            // As LibreOffice under qvoffice, the child does not hold the
            // serve mode's channel.
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            // argv[2] is the run folder (after "--folder").
            ::execl("/proc/self/exe", argv[0], "--child", argv[2], static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (how == "child-exit") {
            const std::string socket = "/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_qvfake_" + std::to_string(child);
            for (int i = 0; i < 200 && ::access(socket.c_str(), F_OK) != 0; ++i) ::usleep(10000);
            return 1;
        }
    }
    hang();
}
