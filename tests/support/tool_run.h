// Runs a command-line tool of the build (from QV_BIN_DIR) with arguments,
// for the tests of the tools: its exit code, standard output and standard
// error (gathered through a file in `scratch`); ToolTest gives each test a
// scratch folder of its own to write inputs into.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace qvtest {

struct ToolRun {
    int exitCode;
    std::string out, err;
};

inline std::string slurp(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline ToolRun runTool(const std::string &program, const std::string &args, const std::filesystem::path &scratch) {
    std::filesystem::path errFile = scratch / "stderr.txt";
    std::string command = std::string(QV_BIN_DIR) + "/" + program + " " + args + " 2>" + errFile.string();
    ToolRun r;
    FILE *pipe = ::popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    int status = ::pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = slurp(errFile);
    return r;
}

// A scratch folder per test process, named after the tool, removed after
// each test.
class ToolTest : public ::testing::Test {
protected:
    explicit ToolTest(std::string tool) : tool_(std::move(tool)) {}
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / (tool_ + "_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path writeFile(const std::string &name, const std::vector<uint8_t> &bytes) {
        std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
        return p;
    }

    ToolRun run(const std::string &args) { return runTool(tool_, args, dir_); }

    std::string tool_;
    std::filesystem::path dir_;
};

}  // namespace qvtest
