// The file a loaded library or the running program was loaded from: a
// library or program finds the files installed beside it so.
#pragma once

#include <string>

namespace platform {

// The canonical path of the library holding `address`, or of the running
// program when the program holds it; empty when unknown.
std::string moduleFileOf(const void *address);
// Its folder, ending in "/"; empty when unknown.
std::string moduleFolderOf(const void *address);

// The running program's file (not a library's); empty when unknown.
std::string executableFile();
// Its folder, ending in "/"; empty when unknown.
std::string executableFolder();

}  // namespace platform
