// Registration: the extension's keys in the registry (its class, ProgIDs
// and application id, the three context-menu handler keys and the
// "Approved" value), then the file managers' entries. A step that fails
// removes everything the registration wrote.
#include "QVShell.h"
#include "export_guard.h"
#include "file_manager_entries.h"
#include "module_path.h"
#include "registry.h"
#include "shell_texts.h"

#include <filesystem>
#include <string>

using platform::Hive;
using platform::Registry;

namespace {

// Fixed identifiers: removeKeys deletes only keys under these current values, so changing one
// leaves keys written under the old value behind.
constexpr char kClassId[] = "{3B7E5A10-6C2D-4F8B-A1E4-92D05C6B7F31}";
constexpr char kAppId[] = "{A4C2E6F1-0B3D-4E59-8C71-5F2A9D3B6E08}";
constexpr char kProgId[] = "QVShell.SendToPapyrine.1";
constexpr char kIndependentProgId[] = "QVShell.SendToPapyrine";
constexpr char kClassName[] = "SendToPapyrine Class";
constexpr char kHandlerName[] = "SendToPapyrine";
constexpr char kApprovedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
// The handler key is written under each of these owners: every file type, directories and drives.
constexpr const char *kHandlerOwners[] = {"*", "Directory", "Drive"};

// The class-not-available result, which DllGetClassObject answers for every request.
constexpr int32_t kClassNotAvailable = int32_t(0x80040111);

std::string classKey() { return std::string("CLSID\\") + kClassId; }
std::string appIdKey() { return std::string("AppID\\") + kAppId; }
// An AppID key named after the library file, whose AppID value points back at kAppId.
std::string moduleAppIdKey() { return std::string("AppID\\") + QVSHELL_LIBRARY_FILE; }
std::string handlerKey(const char *owner) {
    return std::string(owner) + "\\shellex\\ContextMenuHandlers\\" + kHandlerName;
}

bool writeDefault(const std::string &key, const std::string &text) {
    return Registry::writeString(Hive::ClassesRoot, key, Registry::kDefaultValue, text);
}

// One && chain, so the first failing write skips the rest, and the handler loop adds nothing once
// ok is false. The server's default value is the library's full path, and the Approved value goes
// to LocalMachine rather than ClassesRoot.
bool writeKeys(const std::string &library) {
    const std::string server = classKey() + "\\InprocServer32";
    bool ok = writeDefault(appIdKey(), shellext::kModuleName) &&
              Registry::writeString(Hive::ClassesRoot, moduleAppIdKey(), "AppID", kAppId) &&
              writeDefault(kProgId, kClassName) && writeDefault(std::string(kProgId) + "\\CLSID", kClassId) &&
              writeDefault(kIndependentProgId, kClassName) &&
              writeDefault(std::string(kIndependentProgId) + "\\CLSID", kClassId) &&
              writeDefault(std::string(kIndependentProgId) + "\\CurVer", kProgId) &&
              writeDefault(classKey(), kClassName) && writeDefault(classKey() + "\\ProgID", kProgId) &&
              writeDefault(classKey() + "\\VersionIndependentProgID", kIndependentProgId) &&
              Registry::createKey(Hive::ClassesRoot, classKey() + "\\Programmable") &&
              writeDefault(server, library) &&
              Registry::writeString(Hive::ClassesRoot, server, "ThreadingModel", "Apartment") &&
              Registry::writeString(Hive::ClassesRoot, classKey(), "AppID", kAppId) &&
              Registry::writeString(Hive::LocalMachine, kApprovedKey, kClassId, shellext::kMenuText);
    for (const char *owner : kHandlerOwners) ok = ok && writeDefault(handlerKey(owner), kClassId);
    return ok;
}

// Removes every key and value of ours; true when none is left.
bool removeKeys() {
    // Each key is tried even after one fails, and it counts as gone only when keyExists no longer
    // finds it.
    std::vector<std::string> keys = {kProgId, kIndependentProgId, classKey(), appIdKey(), moduleAppIdKey()};
    for (const char *owner : kHandlerOwners) keys.push_back(handlerKey(owner));
    bool allGone = true;
    for (const std::string &key : keys) {
        Registry::deleteKey(Hive::ClassesRoot, key);
        allGone = allGone && !Registry::keyExists(Hive::ClassesRoot, key);
    }
    Registry::deleteValue(Hive::LocalMachine, kApprovedKey, kClassId);
    // The Approved entry is a value, not a key, so it is deleted and checked on its own.
    return allGone && !Registry::valueType(Hive::LocalMachine, kApprovedKey, kClassId);
}

}  // namespace

int32_t DllRegisterServer() {
    return qv::guardExport<int32_t>(QVSHELL_E_FAIL, [] {
        const std::string library = shellext::modulePath();
        // Without the library's own path no server key could be written, so registration stops
        // before writing anything.
        if (library.empty()) return QVSHELL_E_FAIL;
        const std::string program = shellext::programFolder() + shellext::kSendToProgramFile;
        std::error_code ec;
        const auto entries = shellext::fileManagerEntries(program, shellext::programIcon());
        // Keys are written before entries. installEntries already removes its own partial files,
        // so on failure only the keys need removing here.
        if (writeKeys(library) && shellext::installEntries(entries, ec)) return QVSHELL_S_OK;
        removeKeys();
        // A file system error is answered as 0x8007 with errno in the low word; for example,
        // EACCES (13) gives 0x8007000D. A failed registry write leaves ec clear and answers
        // E_FAIL.
        return ec ? QVSHELL_FACILITY_SYSTEM | (ec.value() & 0xFFFF) : QVSHELL_E_FAIL;
    });
}

int32_t DllUnregisterServer() {
    return qv::guardExport<int32_t>(QVSHELL_E_FAIL, [] {
        // Both removals run even when the first fails, so a leftover in one part does not keep the
        // other in place.
        const bool keysGone = removeKeys();
        const bool entriesGone = shellext::removeEntries();
        return keysGone && entriesGone ? QVSHELL_S_OK : QVSHELL_E_FAIL;
    });
}

// No class factory is offered: whatever ids are asked for, the out pointer is cleared and the
// class is reported unavailable.
int32_t DllGetClassObject(const void *, const void *, void **object) {
    if (object) *object = nullptr;
    return kClassNotAvailable;
}

int32_t DllCanUnloadNow() { return QVSHELL_S_OK; }
