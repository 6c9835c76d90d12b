// Runs the office program qvoffice for one conversion. qvoffice lies beside
// the plug-in library (QV_OFFICE_PROGRAM names another program, for tests);
// it is started without a shell in a process group of its own, with a
// private run folder in the temporary folder (LibreOffice's profile, its
// temporary files, the working copy), and waited for while the HotSync
// Manager gets one yield cycle every 100 ms. After QV_OFFICE_TIMEOUT seconds
// (300 when unset) the whole group is killed. Whatever the outcome, no
// process of the run stays behind, and the run folder and the pipe sockets
// of a killed LibreOffice are removed.
#pragma once

#include <string>
#include <vector>

namespace qvplugin {

enum class OfficeOutcome {
    Written,      // qvoffice wrote the destination
    Failed,       // the file could not be converted
    Unavailable,  // qvoffice or LibreOffice missing, not started or not reached
    TimedOut,     // killed at the time-out
};

// Runs qvoffice with these arguments after its run-folder option.
OfficeOutcome runOfficeProgram(const std::vector<std::string> &arguments);

}  // namespace qvplugin
