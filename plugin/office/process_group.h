// The processes of one office run and what they leave behind. qvoffice and
// the LibreOffice it starts share one process group; ending the run kills
// every member still there, and removes the pipe sockets LibreOffice binds
// in the system's temporary folder ("OSL_PIPE_..."), which a killed
// LibreOffice cannot remove itself. Everything is read from /proc.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace qvoffice {

// The living processes whose process group is `group`.
std::vector<pid_t> processesInGroup(pid_t group);

// The LibreOffice pipe sockets bound by these processes.
std::vector<std::filesystem::path> pipeSocketsOf(const std::vector<pid_t> &processes);

// Kills (SIGKILL) every member of `group` except `spared` (0: none) and
// removes the pipe sockets they held. Stopped members are killed too.
void killGroup(pid_t group, pid_t spared = 0);

}  // namespace qvoffice
