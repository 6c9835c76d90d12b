#include "module_file.h"

#include <dlfcn.h>
#include <filesystem>

namespace platform {

namespace {

std::string folderOf(const std::string &file) {
    return file.empty() ? file : std::filesystem::path(file).parent_path().string() + "/";
}

}  // namespace

std::string moduleFileOf(const void *address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    std::error_code ec;
    const auto path = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string() : path.string();
}

std::string moduleFolderOf(const void *address) { return folderOf(moduleFileOf(address)); }

// The loader names the program by how it was started (argv[0]), which need
// not be a path at all; the kernel's link names its file.
std::string executableFile() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string executableFolder() { return folderOf(executableFile()); }

}  // namespace platform
