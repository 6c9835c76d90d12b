/*
 * Answers whether a program runs on this machine by scanning /proc. Each all-digit entry is a
 * process: its executable name comes from its exe link, and its machine folder comes from its
 * environ block, passed to machineFolderOf from home.h. A process counts only when its name
 * matches ignoring ASCII case and its machine folder is the same as this process's
 * machineFolder(). Processes whose link or environment cannot be read are passed over.
 */
#include "processes.h"

#include "ascii_case.h"
#include "home.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <filesystem>
#include <string>

namespace platform {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

// Only names made entirely of decimal digits are process entries; empty names and names such as
// "self" are rejected.
bool isPid(const char *name) {
    if (!*name) return false;
    for (const char *c = name; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// The machine folder the process works on; nullopt when its environment
// cannot be read.
std::optional<std::filesystem::path> machineFolderOfProcess(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    if (!in) return std::nullopt;
    // The environment block is a run of NUL-separated "NAME=value" entries, read whole.
    const std::string block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    std::map<std::string, std::string> variables;
    // Splits at each NUL. A last entry without a closing NUL still counts, because end falls back
    // to block.size(). Entries without '=' are dropped, and emplace keeps the first of duplicate
    // names.
    for (size_t start = 0; start < block.size();) {
        size_t end = block.find('\0', start);
        if (end == std::string::npos) end = block.size();
        const std::string_view entry(block.data() + start, end - start);
        if (const size_t equals = entry.find('='); equals != std::string_view::npos)
            variables.emplace(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
        start = end + 1;
    }
    // The lookup answers from the map, so machineFolderOf works from the other process's
    // environment instead of this one's.
    return machineFolderOf([&](const char *name) -> const char * {
        const auto it = variables.find(name);
        return it == variables.end() ? nullptr : it->second.c_str();
    });
}

// equivalent needs both paths to exist and reports failure through ec. When it does not confirm a
// match, the lexically normalized spellings are compared instead, so "/a/./b" matches "/a/b".
bool sameFolder(const std::filesystem::path &a, const std::filesystem::path &b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) || a.lexically_normal() == b.lexically_normal();
}

}  // namespace

std::string executableNameOf(int pid) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminator, so the view is built from the returned length.
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return {};
    std::string_view path(target, size_t(length));
    // An executable replaced on disk while it runs keeps its old name.
    if (path.size() > kDeletedSuffix.size() && path.substr(path.size() - kDeletedSuffix.size()) == kDeletedSuffix)
        path.remove_suffix(kDeletedSuffix.size());
    // Keeps what follows the last slash: "/usr/bin/foo" gives "foo".
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool processRunning(std::string_view fileName) {
    DIR *proc = ::opendir("/proc");
    if (!proc) return false;
    // Read once before the scan, so every candidate is compared with the same folder.
    const std::filesystem::path machine = machineFolder();
    bool found = false;
    // Stops at the first matching process or at the end of the listing; closedir runs in both
    // cases.
    while (!found) {
        const dirent *entry = ::readdir(proc);
        if (!entry) break;
        if (!isPid(entry->d_name)) continue;
        const int pid = std::atoi(entry->d_name);
        const std::string name = executableNameOf(pid);
        if (name.empty() || !qv::equalsIgnoringAsciiCase(name, fileName)) continue;
        const auto folder = machineFolderOfProcess(pid);
        // A matching name with an unreadable environment gives nullopt, so found stays false and
        // the scan goes on.
        found = folder && sameFolder(*folder, machine);
    }
    ::closedir(proc);
    return found;
}

}  // namespace platform
