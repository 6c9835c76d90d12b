// A shared library loaded at run time (dlopen) and released when the object
// goes; entries are found by name. Every host loads what it binds this way:
// the desktop program its plug-ins, the record database library and the
// User Manager; the conduit its plug-in; the HotSync host its conduits and
// the libraries it registers.
#pragma once

#include <string>

namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary &&other) noexcept;
    DynamicLibrary &operator=(DynamicLibrary &&other) noexcept;
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // How long the code stays mapped: until release, or for the rest of the
    // process (a toolkit that registers itself process-wide cannot go away).
    enum class Keep { UntilReleased, ForGood };

    // Loads the file (a bare name is searched as the loader searches);
    // releases what was loaded before. False with error set on failure.
    bool load(const std::string &path, std::string &error, Keep keep = Keep::UntilReleased);
    void release();
    bool loaded() const { return handle_ != nullptr; }

    // The entry's address, or nullptr when the library has no such name.
    void *entry(const char *name) const;

    // Binds an entry into a function pointer of its declared type; false
    // (and fn null) when the entry is missing.
    template <typename Fn>
    bool bind(Fn &fn, const char *name) const {
        fn = reinterpret_cast<Fn>(entry(name));
        return fn != nullptr;
    }

private:
    void *handle_ = nullptr;
};

}  // namespace platform
