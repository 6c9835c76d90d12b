// A stand-in conduit for the HotSync host tests. OpenConduit appends what
// the host handed it (sync type, user name at 516, creator at 908) to the
// file named by FAKE_CONDUIT_RECORD and writes a database through the Sync
// Manager; CfgConduit records the configuration record and chooses
// "handheld overwrites desktop" for the next HotSync; DllRegisterServer
// registers this library for the creator 'Fake'.
#include "byte_order.h"
#include "conduit_manager.h"
#include "hotsync_log.h"
#include "module_file.h"
#include "pdb_file.h"
#include "sync_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// C names with default visibility, so the host can look the entry points up by name in the loaded
// library.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Nothing is recorded without FAKE_CONDUIT_RECORD. Each call opens the file in append mode, writes
// one line and closes it, so lines from separate runs accumulate. Opening a FIFO for writing
// blocks until a reader opens it, which the concurrent-HotSync test relies on.
void record(const std::string &line) {
    const char *path = std::getenv("FAKE_CONDUIT_RECORD");
    if (!path) return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

}  // namespace

// Returns -1 for a null pointer, for a failed Sync Manager registration, or when opening, creating
// or writing the database fails; otherwise it returns 0.
EXPORT int32_t OpenConduit(void *progress, void *properties) {
    if (!progress || !properties) return -1;
    const auto *p = static_cast<const uint8_t *>(properties);
    // The sync type is the first little-endian 32-bit word. The user name is read as a
    // NUL-terminated string.
    const int32_t type = int32_t(qv::loadLE32(p));
    const std::string user(reinterpret_cast<const char *>(p + 516));
    const uint32_t creator = qv::loadLE32(p + 908);
    record("open type=" + std::to_string(type) + " user=" + user + " creator=" + palm::fourCCText(creator));

    palm::sync::ConduitHandle handle = 0;
    // Once registration succeeds, every path below reaches unregisterConduit, so the handle is
    // always released.
    if (palm::sync::registerConduit(handle) != 0) return -1;
    palm::sync::DbHandle db = 0;
    int32_t e = palm::sync::openDatabase("FakeConduitDB", 0, palm::sync::kModeReadWrite, db);
    // Only a missing database is created, and it gets the creator the host passed. Any other open
    // error skips creation and is reported as it is.
    if (e == palm::kSyncErrNotFound) {
        palm::sync::CreateDbInfo info;
        info.name = "FakeConduitDB";
        info.type = palm::fourCC("DATA");
        info.creator = creator;
        info.flags = palm::sync::kDbFlagBackup;
        e = palm::sync::createDatabase(info, db);
    }
    // e holds the first failure among open and create. The record's data is the user name without
    // its terminating NUL.
    if (e == 0) {
        uint32_t id = 0;
        e = palm::sync::writeRecord(db, 0, 0, 0, user.data(), uint32_t(user.size()), id);
        palm::sync::closeDatabase(db);
    }
    // The sync test expects "write=0" as the line after the open line.
    record("write=" + std::to_string(e));
    // Two entries with different activities go to the HotSync log. The sync test looks for the
    // second one as "[20] Tarvoc Papyrine." in hotsync's output.
    palm::hslog::addEntry("Fake conduit ran.", palm::hslog::kActivityConduitMessage);
    palm::hslog::addEntry("Tarvoc Papyrine.", palm::hslog::kActivityRunEnd);
    palm::sync::unregisterConduit(handle);
    return e == 0 ? 0 : -1;
}

// A null config or size gives a nonzero status and records nothing. Otherwise it records the
// version at offset 0, the creator at 8, the user at 16, the permanent action at 336 and the new
// action at 344, all before anything is changed. *size is reported as it was handed in.
EXPORT int32_t CfgConduit(int32_t kind, void *config, uint32_t *size) {
    if (!config || !size) return 4212;
    auto *c = static_cast<uint8_t *>(config);
    record("configure kind=" + std::to_string(kind) + " size=" + std::to_string(*size) +
           " version=" + std::to_string(qv::loadLE32(c)) + " creator=" + palm::fourCCText(qv::loadLE32(c + 8)) +
           " user=" + std::string(reinterpret_cast<const char *>(c + 16)) +
           " permanent=" + std::to_string(int32_t(qv::loadLE32(c + 336))) +
           " new=" + std::to_string(int32_t(qv::loadLE32(c + 344))));
    // Overwriting the new action is what makes "hotsync configure" leave a temporary
    // HandheldOverwritesDesktop action, as the configure test checks.
    qv::storeLE32(c + 344, 2);   // handheld overwrites desktop
    qv::storeLE32(c + 348, 2);   // for the next HotSync only
    return 0;
}

EXPORT int32_t DllRegisterServer() {
    // The library finds its own file from the address of one of its functions, so the registration
    // points wherever this library was loaded from.
    const std::string self = platform::moduleFileOf(reinterpret_cast<const void *>(&DllRegisterServer));
    const uint32_t creator = palm::fourCC("Fake");
    int32_t e = palm::conduits::install(creator, palm::conduits::kTypeApplication);
    // An existing 'Fake' entry is removed and installed again, so repeated registration succeeds
    // instead of failing on the creator.
    if (e == palm::kCondErrCreatorInUse) {
        palm::conduits::remove(creator);
        e = palm::conduits::install(creator, palm::conduits::kTypeApplication);
    }
    if (e == 0) e = palm::conduits::setLibrary(creator, self);
    if (e == 0) e = palm::conduits::setTitle(creator, "Fake conduit");
    // Returns 1 on success and 0 on failure, the reverse of the conduit manager's codes. hotsync
    // prints this as "DllRegisterServer answered 1."
    return e == 0 ? 1 : 0;
}

// A result of 0 or 1 both count as success. The tools test sees remove answer 1 when an entry
// existed.
EXPORT int32_t DllUnregisterServer() { return palm::conduits::remove(palm::fourCC("Fake")) <= 1 ? 1 : 0; }
