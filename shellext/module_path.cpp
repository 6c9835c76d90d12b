#include "module_path.h"

#include "module_file.h"

namespace shellext {

namespace {
void anchor() {}
}  // namespace

std::string modulePath() { return platform::moduleFileOf(reinterpret_cast<const void *>(&anchor)); }

std::string moduleFolder() { return platform::moduleFolderOf(reinterpret_cast<const void *>(&anchor)); }

}  // namespace shellext
