/*
 * Sets up program-wide state in a fixed order and switches it to one Palm user. The constructor
 * names the log and creates the user manager. It then finds the last user, from the program key or
 * else from the Palm preferences, and creates the plug-ins. Last it loads the settings, with a
 * default card folder taken from the first plug-in. selectUser clears the per-user state, then
 * builds that user's card list and opens the file databases with it.
 */
#include "desktop_data.h"

#include "card_records.h"
#include "desktop_paths.h"
#include "home.h"
#include "registry.h"

#include <algorithm>

namespace desktop {

namespace {

int64_t readLastUser() {
    using platform::Hive;
    using platform::Registry;
    const auto id = Registry::readDword(Hive::CurrentUser, kProgramKey, "Last User");
    // The stored value 0xFFFFFFFF means no user and reads as -1, which matches what storeLastUser
    // writes for -1.
    return id && *id != 0xFFFFFFFFu ? int64_t(*id) : -1;
}

}  // namespace

DesktopData::DesktopData(const DesktopDataOptions &options) : files_(options.databaseLibrary) {
    desktopLog.setFileName((platform::programFolder() / kDesktopLogFile).string());
    users_ = std::make_unique<TQVUserManager>(options.programFolder);
    lastUser_ = readLastUser();
    // The Palm preferences name is only consulted when the program key gave no usable id.
    if (lastUser_ == -1) {
        const auto name = platform::Registry::readString(platform::Hive::CurrentUser, kPalmPreferencesKey,
                                                         "LastUserName");
        if (name)
            if (const auto id = users_->idFromName(*name)) lastUser_ = int64_t(*id);
    }
    plugins_ = std::make_unique<TQVPluginsList>(&desktopLog);
    // A missing plug-ins key leaves plugins_ null, which callers must check.
    if (!plugins_->keyFound()) plugins_.reset();
    const std::string defaultCardDir =
        plugins_ && plugins_->first() ? plugins_->first()->defaultCardFolder() : std::string(kDefaultCardFolder);
    loadDesktopSettings(desktopSettingsPath(), defaultCardDir, settings_, settingsProblem_);
}

void DesktopData::storeLastUser() const {
    platform::Registry::writeDword(platform::Hive::CurrentUser, kProgramKey, "Last User",
                                   uint32_t(lastUser_ < 0 ? 0xFFFFFFFF : lastUser_));
}

bool DesktopData::preferUserNamed(const std::string &name) {
    const auto id = users_->idFromName(name);
    if (id) lastUser_ = int64_t(*id);
    return id.has_value();
}

std::optional<uint32_t> DesktopData::defaultUser() {
    const auto users = users_->users();
    if (users.empty()) return std::nullopt;
    const auto last = std::find_if(users.begin(), users.end(),
                                   [&](const PalmUser &u) { return int64_t(u.id) == lastUser_; });
    // When the last user is no longer listed, the first user is shown instead.
    return last != users.end() ? last->id : users.front().id;
}

bool DesktopData::selectUser(uint32_t userId, std::string &problem) {
    selectedUser_ = userId;
    // The user becomes the last user even when loading its data fails below.
    lastUser_ = int64_t(userId);
    // The per-user values are cleared first, so a user without a directory has no cards and
    // unknown free memory.
    cards_.reset();
    memoryTotal_ = 0;
    freeMemory_ = kNoMemoryValue;
    const auto directory = users_->userDirectory(userId);
    userDirectory_ = directory.value_or(std::string());
    if (directory) {
        cards_ = TQVCardList::build(*users_, userId, withTrailingSlash(*directory) + qv::kCardsTableFileName);
        memoryTotal_ = cards_->handheldMemoryTotal().value_or(0);
        freeMemory_ = cards_->handheldFreeMemory().value_or(kNoMemoryValue);
    }
    // Opened even with an empty directory and no cards; hasDatabases alone decides success.
    files_.openForUser(userDirectory_, plugins_.get(), cards_ ? &*cards_ : nullptr);
    if (!files_.hasDatabases()) {
        problem = kCannotLoadSyncData;
        return false;
    }
    return true;
}

}  // namespace desktop
