/*
 * Lists the members of a process group by reading /proc/<pid>/stat, finds the Unix sockets they
 * hold by matching the inodes in /proc/<pid>/fd against /proc/net/unix, and kills the group.
 * killGroup lists the members first and gathers their OSL_PIPE_ sockets while those processes
 * still exist. Only then does it signal them and remove the socket files.
 */
#include "process_group.h"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

namespace qvoffice {

namespace fs = std::filesystem;

namespace {

// The process group in /proc/<pid>/stat: the fifth field, counted after the
// command name in parentheses (which may itself hold spaces and parentheses).
bool readGroup(const fs::path &statFile, pid_t &group) {
    std::ifstream in(statFile);
    std::string line;
    // A process that ended between the /proc listing and this read leaves nothing to read, and it
    // is skipped.
    if (!std::getline(in, line)) return false;
    // Uses rfind because a command name such as "a) b" still ends at the last parenthesis. After
    // it come the state, the parent pid and then the group.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    long parent = 0, processGroup = 0;
    if (!(fields >> state >> parent >> processGroup)) return false;
    group = pid_t(processGroup);
    return true;
}

bool isNumber(const std::string &text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The inodes of the sockets among a process's open files ("socket:[N]").
void collectSocketInodes(pid_t process, std::set<unsigned long> &inodes) {
    std::error_code ec;
    for (fs::directory_iterator it(fs::path("/proc") / std::to_string(process) / "fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code linkError;
        const std::string target = fs::read_symlink(it->path(), linkError).string();
        if (linkError || target.rfind("socket:[", 0) != 0 || target.back() != ']') continue;
        try {
            // "socket:[12345]" has 14 characters, so the substring starts at offset 8 and takes 14
            // - 9 = 5 of them: "12345". A number too large for stoul is skipped by the catch.
            inodes.insert(std::stoul(target.substr(8, target.size() - 9)));
        } catch (const std::exception &) {
        }
    }
}

}  // namespace

std::vector<pid_t> processesInGroup(pid_t group) {
    std::vector<pid_t> members;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        pid_t processGroup = 0;
        // isNumber admits only the numeric /proc entries, so stol below sees only digits.
        if (isNumber(name) && readGroup(it->path() / "stat", processGroup) && processGroup == group)
            members.push_back(pid_t(std::stol(name)));
    }
    return members;
}

std::vector<fs::path> pipeSocketsOf(const std::vector<pid_t> &processes) {
    std::set<unsigned long> inodes;
    for (pid_t process : processes) collectSocketInodes(process, inodes);
    std::vector<fs::path> sockets;
    if (inodes.empty()) return sockets;
    // Num RefCount Protocol Flags Type St Inode [Path]
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refCount, protocol, flags, type, state, path;
        unsigned long inode = 0;
        if (!(fields >> num >> refCount >> protocol >> flags >> type >> state >> inode >> path)) continue;
        // A nameless socket leaves the path field unread and fails the extraction above. Abstract
        // names, shown with a leading '@', are dropped here.
        if (inodes.count(inode) == 0 || path.empty() || path[0] != '/') continue;
        if (fs::path(path).filename().string().rfind("OSL_PIPE_", 0) != 0) continue;
        if (std::find(sockets.begin(), sockets.end(), fs::path(path)) == sockets.end()) sockets.emplace_back(path);
    }
    return sockets;
}

void killGroup(pid_t group, pid_t spared) {
    std::vector<pid_t> members = processesInGroup(group);
    members.erase(std::remove(members.begin(), members.end(), spared), members.end());
    // Sockets are gathered before the kill because a dead process's fd folder is gone, and with it
    // the way to its inodes.
    const std::vector<fs::path> sockets = pipeSocketsOf(members);
    // The group-wide signal also reaches members started after the listing. With a spared member
    // it would hit that one too, so then only the listed members are killed, one by one.
    if (spared == 0) ::kill(-group, SIGKILL);
    for (pid_t member : members) ::kill(member, SIGKILL);
    for (const fs::path &socket : sockets) {
        std::error_code ec;
        fs::remove(socket, ec);
    }
}

}  // namespace qvoffice
