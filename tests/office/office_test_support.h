// What the office tests share: environment settings that last one test,
// one office command in a session of its own, the look for processes and
// files a run may leave behind (found by the run folder on their command
// lines, as LibreOffice carries its profile there), and whether the real
// qvoffice and LibreOffice are here.
#pragma once

#include "home.h"
#include "office_runner.h"
#include "plugin_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace officetest {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char *name_;
    std::optional<std::string> old_;
};

// One qvoffice command in an office session of its own: qvoffice (and the
// LibreOffice it starts) serve this command only and are stopped after it.
inline qvplugin::OfficeOutcome runInOwnSession(const std::vector<std::string> &command,
                                               qvplugin::OfficeReport *report = nullptr) {
    qvplugin::OfficeSession session;
    const qvplugin::OfficeOutcome outcome = session.run(command, report);
    session.stop();
    return outcome;
}

// The file's bytes; empty when it cannot be read (a /proc file of a
// process that just ended fails while being read).
inline std::string readText(const fs::path &file) {
    try {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception &) {
        return {};
    }
}

// The bytes hold the word, in 8-bit or in UTF-16LE characters.
inline bool holdsWord(const std::vector<uint8_t> &bytes, const std::string &word) {
    const std::string text(bytes.begin(), bytes.end());
    std::string wide;
    for (char c : word) wide += std::string{c, '\0'};
    return text.find(word) != std::string::npos || text.find(wide) != std::string::npos;
}

// Processes whose command line mentions `text` (arguments joined by spaces).
inline std::vector<std::string> processesMentioning(const std::string &text) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        std::string line = readText(it->path() / "cmdline");
        for (char &c : line)
            if (c == '\0') c = ' ';
        if (line.find(text) != std::string::npos) found.push_back(it->path().filename().string() + ": " + line);
    }
    return found;
}

// The office run folders ("qvoffice-...") in the machine's temporary folder.
inline std::vector<fs::path> runFolders() {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(platform::tempFolder(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("qvoffice-", 0) == 0) folders.push_back(it->path());
    return folders;
}

// Nothing of a run stays: no process mentions a run folder of this machine
// folder, and no run folder is left.
inline void expectNothingLeft() {
    EXPECT_TRUE(processesMentioning((platform::tempFolder() / "qvoffice-").string()).empty())
        << processesMentioning((platform::tempFolder() / "qvoffice-").string()).front();
    EXPECT_TRUE(runFolders().empty());
}

inline fs::path builtQvoffice() { return fs::path(QV_BIN_DIR) / "qvoffice"; }

inline bool libreOfficeInstalled() {
    std::error_code ec;
    if (const char *path = std::getenv("PATH")) {
        std::string folders = path;
        for (size_t start = 0; start <= folders.size();) {
            const size_t end = std::min(folders.find(':', start), folders.size());
            if (end > start && fs::exists(fs::path(folders.substr(start, end - start)) / "soffice", ec)) return true;
            start = end + 1;
        }
    }
    return fs::exists("/usr/lib/libreoffice/program/soffice.bin", ec);
}

}  // namespace officetest

// Skips the test with one line unless qvoffice was built and LibreOffice
// is installed.
#define QV_LIBREOFFICE_OR_SKIP()                                                               \
    if (!std::filesystem::exists(::officetest::builtQvoffice()))                               \
        GTEST_SKIP() << "qvoffice was not built (LibreOffice's SDK, libreoffice-dev, missing)"; \
    if (!::officetest::libreOfficeInstalled()) GTEST_SKIP() << "LibreOffice (soffice) is not installed"

namespace officetest {

// A test with the real qvoffice and LibreOffice: a machine folder of its
// own with a desktop folder, qvoffice from the build; skipped with one line
// where either is missing.
class LibreOfficeFixture : public ::testing::Test {
protected:
    plugintest::TempHome home;
    fs::path desk = home.root() / "desk";
    ScopedEnv program{"QV_OFFICE_PROGRAM", builtQvoffice().string()};

    void SetUp() override {
        QV_LIBREOFFICE_OR_SKIP();
        fs::create_directories(desk);
    }
};

}  // namespace officetest
