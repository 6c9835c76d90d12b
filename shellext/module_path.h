// Where this library's file lies, and the folder of the programs it starts
// and names (beside it in the build tree; platform/install_layout.h).
#pragma once

#include <string>

namespace shellext {

// The library's full path; empty when it cannot be found.
std::string modulePath();
// The folder of the programs installed with it, ending in "/"; empty when
// it cannot be found.
std::string programFolder();
// The desktop program's icon as the file-manager entries name it: the full
// path of the icon installed with this library, else the theme name
// "papyrine-desk".
std::string programIcon();

}  // namespace shellext
