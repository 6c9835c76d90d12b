/*
 * Implements the user manager. Activation picks the folder holding the User Manager library, loads
 * it and binds its entries by name; every later query first checks that the manager is active and
 * that the entry it needs is not null. Users and slots are read in two steps: the library is asked
 * for a count, then each item is fetched by position. An item the library refuses is skipped
 * rather than ending the list. Texts the library writes go into fixed buffers that are cut at
 * their last byte before being copied.
 */
#include "palm_users.h"

#include "desktop_paths.h"

#include <algorithm>
#include <filesystem>

namespace desktop {

namespace {

// Capacities passed in the size parameter of each library call: 100 bytes for a user name, 255 for
// a folder or a slot's display name.
constexpr uint16_t kUserNameBuffer = 100;
constexpr uint16_t kDirectoryBuffer = 255;

// Takes the pointer type from the field itself, so bindAll names only the field and its exported
// symbol.
template <typename Fn>
void bindEntry(const platform::DynamicLibrary &library, Fn &fn, const char *name) {
    library.bind(fn, name);
}

// Binds all 37 fields of UserManagerEntries in declaration order. The fields start as nullptr,
// which is why each method tests the entries it uses before calling them.
void bindAll(const platform::DynamicLibrary &l, UserManagerEntries &um) {
    bindEntry(l, um.getLibVersion, "UmGetLibVersion");
    bindEntry(l, um.getUserCount, "UmGetUserCount");
    bindEntry(l, um.getUserID, "UmGetUserID");
    bindEntry(l, um.getUserName, "UmGetUserName");
    bindEntry(l, um.getUserDirectory, "UmGetUserDirectory");
    bindEntry(l, um.getUserPassword, "UmGetUserPassword");
    bindEntry(l, um.isUserInstalled, "UmIsUserInstalled");
    bindEntry(l, um.isUserProfile, "UmIsUserProfile");
    bindEntry(l, um.setUserName, "UmSetUserName");
    bindEntry(l, um.setUserDirectory, "UmSetUserDirectory");
    bindEntry(l, um.setUserInstall, "UmSetUserInstall");
    bindEntry(l, um.setUserPermSyncPreferences, "UmSetUserPermSyncPreferences");
    bindEntry(l, um.setUserTempSyncPreferences, "UmSetUserTempSyncPreferences");
    bindEntry(l, um.getUserPermSyncPreferences, "UmGetUserPermSyncPreferences");
    bindEntry(l, um.getUserTempSyncPreferences, "UmGetUserTempSyncPreferences");
    bindEntry(l, um.removeUserTempSyncPreferences, "UmRemoveUserTempSyncPreferences");
    bindEntry(l, um.deleteUserPermSyncPreferences, "UmDeleteUserPermSyncPreferences");
    bindEntry(l, um.deleteUserTempSyncPreferences, "UmDeleteUserTempSyncPreferences");
    bindEntry(l, um.addUser, "UmAddUser");
    bindEntry(l, um.deleteUser, "UmDeleteUser");
    bindEntry(l, um.getRootDirectory, "UmGetRootDirectory");
    bindEntry(l, um.isInstallMaskSet, "UmIsInstallMaskSet");
    bindEntry(l, um.clearInstallMask, "UmClearInstallMask");
    bindEntry(l, um.setInstallMask, "UmSetInstallMask");
    bindEntry(l, um.getString, "UmGetString");
    bindEntry(l, um.setString, "UmSetString");
    bindEntry(l, um.getInteger, "UmGetInteger");
    bindEntry(l, um.setInteger, "UmSetInteger");
    bindEntry(l, um.deleteKey, "UmDeleteKey");
    bindEntry(l, um.getIDFromPath, "UmGetIDFromPath");
    bindEntry(l, um.getIDFromName, "UmGetIDFromName");
    bindEntry(l, um.slotGetExpMgrVersion, "UmSlotGetExpMgrVersion");
    bindEntry(l, um.slotGetSlotCount, "UmSlotGetSlotCount");
    bindEntry(l, um.slotGetInfo, "UmSlotGetInfo");
    bindEntry(l, um.slotGetMediaType, "UmSlotGetMediaType");
    bindEntry(l, um.slotGetDisplayName, "UmSlotGetDisplayName");
    bindEntry(l, um.slotGetInstallDirectory, "UmSlotGetInstallDirectory");
}

// A text the library wrote into a buffer, up to its first NUL; the buffer's
// last byte is never trusted to be one.
template <size_t N>
std::string bufferText(char (&buffer)[N]) {
    buffer[N - 1] = '\0';
    return std::string(buffer);
}

}  // namespace

TQVUserManager::TQVUserManager(std::string programFolder) { activate(programFolder); }

void TQVUserManager::activate(const std::string &programFolder) {
    std::error_code ec;
    // An empty programFolder falls back to ownLibraryFolder(). The trailing slash lets the
    // library's name be appended directly.
    const std::string own = withTrailingSlash(programFolder.empty() ? ownLibraryFolder() : programFolder);
    // The error_code overload keeps an unreadable path from throwing; such a path counts as "no
    // library here", and the folder from hotSyncPathFolder() is used.
    if (!own.empty() && std::filesystem::is_regular_file(own + kUserDataLibrary, ec))
        hotSyncDirectory_ = own;
    else
        hotSyncDirectory_ = hotSyncPathFolder();
    // active_ stays false here, so every later call gives its empty, nullopt or kNotAvailable
    // answer.
    if (hotSyncDirectory_.empty()) {
        problem_ = "the HotSync folder is not known (no \"HotSyncPath\" in the registry)";
        return;
    }
    std::string error;
    if (!library_.load(hotSyncDirectory_ + kUserDataLibrary, error)) {
        problem_ = error;
        return;
    }
    // Entries are bound only after a successful load, and active_ is set last, so active_ being
    // true implies a loaded library.
    bindAll(library_, um_);
    active_ = true;
}

int16_t TQVUserManager::userCount() {
    // The cache is refreshed on every call. userCount_ starts at -1, so userCountValue() read
    // before any call gives -1.
    userCount_ = active_ && um_.getUserCount ? int16_t(um_.getUserCount()) : 0;
    return userCount_;
}

std::vector<PalmUser> TQVUserManager::users() {
    std::vector<PalmUser> list;
    if (!active_ || !um_.getUserID || !um_.getUserName) return list;
    const int16_t count = userCount();
    for (int16_t i = 0; i < count; ++i) {
        PalmUser user;
        // Positions run from 0 to count-1. A position the library refuses is skipped, so the list
        // can be shorter than count.
        if (um_.getUserID(uint16_t(i), &user.id) != 0) continue;
        char name[kUserNameBuffer] = {};
        // size goes in as the capacity. Its value after the call is not used; bufferText cuts at
        // the first NUL instead.
        uint16_t size = kUserNameBuffer;
        if (um_.getUserName(user.id, name, &size) != 0) continue;
        user.name = bufferText(name);
        list.push_back(std::move(user));
    }
    return list;
}

std::optional<std::string> TQVUserManager::userDirectory(uint32_t id) const {
    if (!active_ || !um_.getRootDirectory || !um_.getUserDirectory) return std::nullopt;
    char root[kDirectoryBuffer] = {};
    uint16_t size = kDirectoryBuffer;
    if (um_.getRootDirectory(root, &size) != 0) return std::nullopt;
    char user[kDirectoryBuffer] = {};
    // The first call may have changed size, so it is reset to the capacity before the second call.
    size = kDirectoryBuffer;
    if (um_.getUserDirectory(id, user, &size) != 0) return std::nullopt;
    const std::string rootText = bufferText(root);
    const std::string userText = bufferText(user);
    // Without both parts the folder would be the root or a relative one.
    if (rootText.empty() || userText.empty()) return std::nullopt;
    // For example, a root "/home/a/Palm" and a user folder "JSmith" give "/home/a/Palm/JSmith".
    return withTrailingSlash(rootText) + userText;
}

int32_t TQVUserManager::addUser(const std::string &name) {
    if (!active_ || !um_.addUser) return kNotAvailable;
    // The library's status is returned unchanged; kNotAvailable is used only when the call cannot
    // be made.
    return um_.addUser(name.c_str(), nullptr);
}

int32_t TQVUserManager::deleteUser(const std::string &name) {
    // idFromName already checks active_. An unknown name therefore gives kNotAvailable, as an
    // inactive manager does.
    const auto id = idFromName(name);
    if (!id || !um_.deleteUser) return kNotAvailable;
    return um_.deleteUser(*id);
}

int32_t TQVUserManager::renameUser(uint32_t id, const std::string &name) {
    if (!active_ || !um_.setUserName) return kNotAvailable;
    return um_.setUserName(id, name.c_str());
}

std::optional<uint32_t> TQVUserManager::idFromName(const std::string &name) const {
    if (!active_ || !um_.getIDFromName) return std::nullopt;
    uint32_t id = 0;
    if (um_.getIDFromName(name.c_str(), &id) != 0) return std::nullopt;
    return id;
}

std::vector<PalmSlot> TQVUserManager::slots(uint32_t id) const {
    std::vector<PalmSlot> list;
    if (!active_ || !um_.slotGetSlotCount || !um_.slotGetInfo || !um_.slotGetDisplayName) return list;
    uint16_t count = 0;
    // A zero count returns early, so an empty refs buffer is never handed to the library.
    if (um_.slotGetSlotCount(id, &count) != 0 || count == 0) return list;
    std::vector<uint32_t> refs(count);
    // filled goes in as the capacity of refs and may come back changed. The loop uses the smaller
    // of the two, so it never reads past refs.
    uint16_t filled = count;
    if (um_.slotGetInfo(id, refs.data(), &filled) != 0) return list;
    for (uint16_t i = 0; i < std::min(filled, count); ++i) {
        char name[kDirectoryBuffer] = {};
        uint16_t size = kDirectoryBuffer;
        if (um_.slotGetDisplayName(id, refs[i], name, &size) != 0) continue;
        // position is the index in the library's list, so a slot whose name could not be read
        // leaves a gap in the positions.
        list.push_back({i, refs[i], bufferText(name)});
    }
    return list;
}

}  // namespace desktop
