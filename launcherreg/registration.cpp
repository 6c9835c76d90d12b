// The library's entries: its class key in HKEY_CLASSES_ROOT and the
// launcher entry, both made for the folder this library's file lies in.
#include "QVRegApp.h"
#include "export_guard.h"
#include "launcher_entry.h"
#include "module_file.h"
#include "registry.h"

#include <filesystem>
#include <string>

using platform::Hive;
using platform::Registry;

namespace {

constexpr int32_t kFailed = int32_t(0x80004005);              // E_FAIL
constexpr int32_t kClassNotAvailable = int32_t(0x80040111);   // CLASS_E_CLASSNOTAVAILABLE

// The library finds its own file through the address of one of its exported functions, so the path
// is that of the loaded module.
std::string ownLibraryPath() { return platform::moduleFileOf(reinterpret_cast<const void *>(&DllRegisterServer)); }

// For "/opt/x/QVRegApp.so" this gives "/opt/x/"; entryFor appends file names to that trailing
// slash.
std::string folderOf(const std::string &file) { return std::filesystem::path(file).parent_path().string() + "/"; }

std::string classKey() { return std::string("CLSID\\") + regapp::kClassId; }

bool writeClassKey(const std::string &library) {
    const std::string server = classKey() + "\\InprocServer32";
    // The && chain stops at the first write that fails.
    return Registry::writeString(Hive::ClassesRoot, classKey(), Registry::kDefaultValue, regapp::kClassName) &&
           Registry::writeString(Hive::ClassesRoot, server, Registry::kDefaultValue, library) &&
           Registry::writeString(Hive::ClassesRoot, server, "ThreadingModel", "Apartment");
}

}  // namespace

int32_t DllRegisterServer() {
    return qv::guardExport<int32_t>(kFailed, [] {
        const std::string library = ownLibraryPath();
        // A failure to find the library or write its class key stops before the launcher is
        // touched; otherwise the launcher's own result becomes the answer.
        if (library.empty() || !writeClassKey(library)) return kFailed;
        return regapp::addLauncherEntry(folderOf(library));
    });
}

int32_t DllUnregisterServer() {
    return qv::guardExport<int32_t>(kFailed, [] {
        const std::string library = ownLibraryPath();
        if (library.empty()) return kFailed;
        // The delete's own result is ignored; the key check after it decides failure, so a key
        // that was already absent counts as removed.
        Registry::deleteKey(Hive::ClassesRoot, classKey());
        if (Registry::keyExists(Hive::ClassesRoot, classKey())) return kFailed;
        return regapp::removeLauncherEntry(folderOf(library));
    });
}

int32_t DllGetClassObject(const void *, const void *, void **object) {
    // The out pointer is cleared even though no class object is ever handed out.
    if (object) *object = nullptr;
    return kClassNotAvailable;
}

// 0 is S_OK: unloading is allowed.
int32_t DllCanUnloadNow() { return 0; }
