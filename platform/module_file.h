// The file a loaded library (or program) was loaded from, found from an
// address inside it: a library finds the files installed beside it so.
#pragma once

#include <string>

namespace platform {

// The canonical path of the module holding `address`; empty when unknown.
std::string moduleFileOf(const void *address);
// Its folder, ending in "/"; empty when unknown.
std::string moduleFolderOf(const void *address);

}  // namespace platform
