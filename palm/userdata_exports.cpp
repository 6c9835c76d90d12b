// The User Manager exports of libuserdata.so, over palm::users.
#include "userdata.h"

#include "export_guard.h"
#include "faults.h"
#include "palm_errors.h"
#include "user_manager.h"

#include <cstring>
#include <string>

using namespace palm;

namespace {

constexpr int32_t kLibVersion = 0x0400;

// Copies text with its terminating NUL into buffer when *size, the caller's capacity in bytes,
// holds it all. Otherwise *size is set to the bytes needed, capped at 0xFFFF, and
// kUmErrBufferTooSmall is returned, so a caller can pass a null buffer to learn the length first.
// For "Ann", *size 3 fails and sets *size to 4, and *size 4 succeeds.
int32_t copyOut(const std::string &text, char *buffer, uint16_t *size) {
    // Without a size there is nowhere to report the length, so the call is refused before buffer
    // is looked at.
    if (!size) return kUmErrBadArgument;
    if (!buffer || text.size() + 1 > *size) {
        *size = uint16_t(std::min<size_t>(text.size() + 1, 0xFFFF));
        return kUmErrBufferTooSmall;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *size = uint16_t(text.size());
    return 0;
}

}  // namespace

int32_t UmGetLibVersion(void) { return kLibVersion; }

int32_t UmGetUserCount(void) {
    // Each export below that touches the store runs its body through qv::guardExport with
    // kUmErrStore, and its pointer arguments are checked inside that body.
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        return users::userCount();
    });
}

int32_t UmGetUserID(uint16_t index, uint32_t *userId) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        if (!userId) return kUmErrBadArgument;
        // index is passed through unchecked, so users::userIdAt decides what an index past the end
        // returns.
        return users::userIdAt(index, *userId);
    });
}

int32_t UmGetUserName(uint32_t userId, char *buffer, uint16_t *size) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        std::string name;
        // A lookup error from the store is returned as is, and buffer and *size are then left
        // untouched.
        if (int32_t e = users::userName(userId, name)) return e;
        return copyOut(name, buffer, size);
    });
}

int32_t UmGetUserDirectory(uint32_t userId, char *buffer, uint16_t *size) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        std::string directory;
        if (int32_t e = users::userDirectory(userId, directory)) return e;
        return copyOut(directory, buffer, size);
    });
}

// These and the other one-line exports answer kUmErrNotSupported without reading their arguments,
// so null pointers are accepted.
int32_t UmGetUserPassword(uint32_t, char *, uint16_t *) { return kUmErrNotSupported; }
int32_t UmIsUserInstalled(uint32_t) { return kUmErrNotSupported; }
int32_t UmIsUserProfile(uint32_t) { return kUmErrNotSupported; }

int32_t UmSetUserName(uint32_t userId, const char *name) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        if (!name) return kUmErrBadArgument;
        return users::renameUser(userId, name);
    });
}

int32_t UmSetUserDirectory(uint32_t, const char *) { return kUmErrNotSupported; }
int32_t UmSetUserInstall(uint32_t, int32_t) { return kUmErrNotSupported; }

int32_t UmSetUserPermSyncPreferences(uint32_t userId, uint32_t creator, int32_t action) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        // action goes to the store as given, so the accepted values are whatever
        // users::setPermanentAction allows; the other sync preference calls pass theirs the same
        // way.
        return users::setPermanentAction(userId, creator, action);
    });
}
int32_t UmSetUserTempSyncPreferences(uint32_t userId, uint32_t creator, int32_t action) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        return users::setTemporaryAction(userId, creator, action);
    });
}
int32_t UmGetUserPermSyncPreferences(uint32_t userId, uint32_t creator, int32_t *action) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        if (!action) return kUmErrBadArgument;
        return users::getPermanentAction(userId, creator, *action);
    });
}
int32_t UmGetUserTempSyncPreferences(uint32_t userId, uint32_t creator, int32_t *action) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        if (!action) return kUmErrBadArgument;
        return users::getTemporaryAction(userId, creator, *action);
    });
}
int32_t UmRemoveUserTempSyncPreferences(uint32_t userId, uint32_t creator) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        return users::removeTemporaryAction(userId, creator);
    });
}
int32_t UmDeleteUserPermSyncPreferences(uint32_t userId, uint32_t creator) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        return users::deletePermanentAction(userId, creator);
    });
}
int32_t UmDeleteUserTempSyncPreferences(uint32_t userId, uint32_t creator) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        // This is the same store call as UmRemoveUserTempSyncPreferences; both names lead to
        // users::removeTemporaryAction.
        return users::removeTemporaryAction(userId, creator);
    });
}

int32_t UmAddUser(const char *name, uint32_t *userId) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        if (!name) return kUmErrBadArgument;
        uint32_t id = 0;
        const int32_t e = users::addUser(name, id);
        // userId may be null, and the new id is written back only when addUser returned 0, so a
        // failed add leaves the caller's value untouched.
        if (e == 0 && userId) *userId = id;
        return e;
    });
}

int32_t UmDeleteUser(uint32_t userId) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        return users::deleteUser(userId);
    });
}

int32_t UmGetRootDirectory(char *buffer, uint16_t *size) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        // A nonzero result from checkFault for this point is returned before the root directory is
        // read; UmSlotGetInfo is guarded the same way.
        if (int32_t f = checkFault("um.getRootDirectory")) return f;
        return copyOut(users::rootDirectory(), buffer, size);
    });
}

int32_t UmIsInstallMaskSet(uint32_t, uint32_t) { return kUmErrNotSupported; }
int32_t UmClearInstallMask(uint32_t, uint32_t) { return kUmErrNotSupported; }
int32_t UmSetInstallMask(uint32_t, uint32_t) { return kUmErrNotSupported; }
int32_t UmGetString(uint32_t, const char *, const char *, char *, uint16_t *) { return kUmErrNotSupported; }
int32_t UmSetString(uint32_t, const char *, const char *, const char *) { return kUmErrNotSupported; }
int32_t UmGetInteger(uint32_t, const char *, const char *, int32_t *) { return kUmErrNotSupported; }
int32_t UmSetInteger(uint32_t, const char *, const char *, int32_t) { return kUmErrNotSupported; }
int32_t UmDeleteKey(uint32_t, const char *, const char *) { return kUmErrNotSupported; }

int32_t UmGetIDFromPath(const char *path, uint32_t *userId) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        if (!path || !userId) return kUmErrBadArgument;
        return users::idFromPath(path, *userId);
    });
}

int32_t UmGetIDFromName(const char *name, uint32_t *userId) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        if (!name || !userId) return kUmErrBadArgument;
        return users::idFromName(name, *userId);
    });
}

// The version is 1 whatever the first argument is, since that parameter is never read.
int32_t UmSlotGetExpMgrVersion(uint32_t, uint32_t *version) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        if (!version) return kUmErrBadArgument;
        *version = 1;
        return 0;
    });
}

int32_t UmSlotGetSlotCount(uint32_t userId, uint16_t *count) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        if (!count) return kUmErrBadArgument;
        return users::slotCount(userId, *count);
    });
}

int32_t UmSlotGetInfo(uint32_t userId, uint32_t *slotRefs, uint16_t *count) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        if (!count) return kUmErrBadArgument;
        if (int32_t f = checkFault("um.slotInfo")) return f;
        std::vector<users::Slot> slots;
        if (int32_t e = users::slots(userId, slots)) return e;
        // This follows the same two-call pattern as copyOut, counted in slot references rather
        // than bytes. With 3 slots and *count 2, *count becomes 3 and kUmErrBufferTooSmall is
        // returned with nothing written to slotRefs.
        if (!slotRefs || slots.size() > *count) {
            *count = uint16_t(slots.size());
            return kUmErrBufferTooSmall;
        }
        for (size_t i = 0; i < slots.size(); ++i) slotRefs[i] = slots[i].slotRef;
        *count = uint16_t(slots.size());
        return 0;
    });
}

int32_t UmSlotGetMediaType(uint32_t userId, uint32_t slotRef, uint32_t *mediaType) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        if (!mediaType) return kUmErrBadArgument;
        std::string name;
        // The display name is fetched only to confirm that the user and slot exist. Its error is
        // returned; otherwise every slot gets the same media type constant.
        if (int32_t e = users::slotDisplayName(userId, slotRef, name)) return e;
        *mediaType = 0x73646967;   // 'sdig'
        return 0;
    });
}

int32_t UmSlotGetDisplayName(uint32_t userId, uint32_t slotRef, char *buffer, uint16_t *size) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        std::string name;
        if (int32_t e = users::slotDisplayName(userId, slotRef, name)) return e;
        return copyOut(name, buffer, size);
    });
}

int32_t UmSlotGetInstallDirectory(uint32_t userId, uint32_t slotRef, char *buffer, uint16_t *size) {
    return qv::guardExport<int32_t>(kUmErrStore, [&]() -> int32_t {
        std::string name;
        // As above, the name only proves the slot exists before a path is built for it.
        if (int32_t e = users::slotDisplayName(userId, slotRef, name)) return e;
        std::string directory;
        if (int32_t e = users::userDirectory(userId, directory)) return e;
        // The path joins the root directory, the user's directory and a per-slot folder by plain
        // concatenation, so slotRef 3 ends it in "/Install/Slot3"; no folder is created here.
        return copyOut(users::rootDirectory() + directory + "/Install/Slot" + std::to_string(slotRef), buffer, size);
    });
}
