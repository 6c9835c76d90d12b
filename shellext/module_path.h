// Where this library's file lies: the programs it starts and names lie
// beside it.
#pragma once

#include <string>

namespace shellext {

// The library's full path; empty when it cannot be found.
std::string modulePath();
// Its folder, ending in "/"; empty when it cannot be found.
std::string moduleFolder();

}  // namespace shellext
