// Which programs run on this machine: the processes the system lists, each
// known by the file name of its executable. The machine is the machine
// folder (home.h): a program working on another machine folder runs on
// another machine. A process whose executable or environment cannot be read
// (another user's, one that is ending) is skipped.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when a process of this machine runs an executable named `fileName`,
// compared without regard to ASCII case ("hotsync" finds /opt/bin/HotSync).
bool processRunning(std::string_view fileName);

// The file name of a process's executable, empty when it cannot be read.
std::string executableNameOf(int pid);

}  // namespace platform
