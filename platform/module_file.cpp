#include "module_file.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <filesystem>

namespace platform {

namespace {

std::string folderOf(const std::string &file) {
    return file.empty() ? file : std::filesystem::path(file).parent_path().string() + "/";
}

// Whether the object dladdr found is the running program: the one holding
// the program headers the kernel mapped.
bool isRunningProgram(const Dl_info &info) {
    Dl_info program{};
    const auto *headers = reinterpret_cast<const void *>(getauxval(AT_PHDR));
    return headers && dladdr(headers, &program) != 0 && program.dli_fbase == info.dli_fbase;
}

}  // namespace

std::string moduleFileOf(const void *address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) return {};
    // The loader names the program as it was started, which may be a bare
    // name found through PATH.
    if (isRunningProgram(info)) return executableFile();
    if (!info.dli_fname) return {};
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
