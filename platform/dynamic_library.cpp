/*
 * Owns one dlopen handle per object: load replaces it, release or destruction closes it, and
 * moving hands it over, so only one object closes a given handle.
 */
#include "dynamic_library.h"

#include <dlfcn.h>
#include <utility>

namespace platform {

DynamicLibrary::~DynamicLibrary() { release(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary &DynamicLibrary::operator=(DynamicLibrary &&other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

bool DynamicLibrary::load(const std::string &path, std::string &error, Keep keep) {
    release();
    if (path.empty()) {
        error = "no library file named";
        return false;
    }
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at its first
    // call. ForGood adds RTLD_NODELETE, so dlclose leaves the code mapped.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (keep == Keep::ForGood ? RTLD_NODELETE : 0));
    if (!handle_) {
        const char *why = dlerror();
        error = why ? why : "cannot be loaded";
        return false;
    }
    return true;
}

void DynamicLibrary::release() {
    if (handle_) dlclose(std::exchange(handle_, nullptr));
}

void *DynamicLibrary::entry(const char *name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace platform
