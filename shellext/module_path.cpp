#include "module_path.h"

#include <dlfcn.h>
#include <filesystem>

namespace shellext {

namespace {
void anchor() {}
}  // namespace

std::string modulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&anchor), &info) == 0 || !info.dli_fname) return {};
    std::error_code ec;
    const auto path = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string() : path.string();
}

std::string moduleFolder() {
    const std::string path = modulePath();
    return path.empty() ? path : std::filesystem::path(path).parent_path().string() + "/";
}

}  // namespace shellext
