// Word documents for tests that need one or two, so they run without the
// corpus: written by the project's own programs as the demonstration does
// (docsfromtext makes a Docs file of the lines, the first a bold title;
// docsconv docs2word writes it as Word). The programs are taken from
// QV_BIN_DIR, the environment's first, then the build's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace qvtest {

inline std::filesystem::path builtProgram(const std::string &name) {
    const char *bin = std::getenv("QV_BIN_DIR");
    return std::filesystem::path(bin != nullptr && *bin != '\0' ? bin : QV_BIN_DIR) / name;
}

// Runs a program and waits for it; true when it exits with status 0.
inline bool runProgram(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes a Word document with these paragraphs at `target`. Returns an
// empty string when it is written, else what failed.
inline std::string writeSampleWord(const std::filesystem::path &target, const std::vector<std::string> &lines) {
    const std::filesystem::path text = target.string() + ".txt", docs = target.string() + ".mwd";
    {
        std::ofstream out(text, std::ios::binary | std::ios::trunc);
        for (const std::string &line : lines) out << line << '\n';
        if (!out) return "cannot write " + text.string();
    }
    std::string failed;
    if (!runProgram({builtProgram("docsfromtext").string(), docs.string(), text.string()}))
        failed = "docsfromtext could not make " + docs.string();
    else if (!runProgram({builtProgram("docsconv").string(), "docs2word", docs.string(), target.string()}))
        failed = "docsconv docs2word could not write " + target.string();
    std::error_code ec;
    std::filesystem::remove(text, ec);
    std::filesystem::remove(docs, ec);
    return failed;
}

}  // namespace qvtest
