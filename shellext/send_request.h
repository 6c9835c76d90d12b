// What SendToPapyrine does with its arguments: the file managers hand it
// paths, relative names or file:// URIs; each becomes an absolute path, or
// is refused when it cannot reach the desktop program (a URI of another
// kind, a name with a line break or not UTF-8). The paths then go through
// the extension as the shell would use it: initialise, query the menu,
// invoke its command.
#pragma once

#include <string>
#include <vector>

namespace shellext {

struct SendRequest {
    std::vector<std::string> paths;     // absolute, in the order given
    std::vector<std::string> refused;   // as given
};

SendRequest prepareArguments(const std::vector<std::string> &arguments, const std::string &currentFolder);

// Sends the paths through the extension library; empty when the desktop
// program was started, otherwise what went wrong.
std::string sendThroughExtension(const std::string &library, const std::vector<std::string> &paths);

// The text of the "Error" box: what failed and the names that were refused.
std::string errorMessage(const std::string &failure, const std::vector<std::string> &refused);

}  // namespace shellext
