#include "module_file.h"

#include <dlfcn.h>
#include <filesystem>

namespace platform {

std::string moduleFileOf(const void *address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    std::error_code ec;
    const auto path = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string() : path.string();
}

std::string moduleFolderOf(const void *address) {
    const std::string file = moduleFileOf(address);
    return file.empty() ? file : std::filesystem::path(file).parent_path().string() + "/";
}

}  // namespace platform
