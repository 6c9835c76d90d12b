// The "Preferences" of a Palm user, without windows: the values the dialog
// edits, read from and written to their three stores, and the checks made
// on what was typed before anything is written.
//
//   the plug-in's settings   sync folder, free memory to leave, backup mode
//                            and days ("usersettings.ini", through the first
//                            plug-in's settings entries)
//   the settings file        sync modes of new RAM and card entries and the
//                            default card folder ("QVDPSettings.ini")
//   the HotSync user data    the action of the first plug-in's conduit at
//                            the next HotSync: a temporary action stands for
//                            the next HotSync only and wins over the default
//   the user's settings      "Keep the desktop document's formatting" (in the
//                            plug-in folder's "usersettings.ini", which the
//                            conduit reads)
#pragma once

#include "desktop_settings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace desktop {

class TQVPluginsList;
class TQVUserManager;

// The next HotSync action, as the HotSync user data stores it.
enum NextHotSyncAction : int32_t {
    kActionSynchronize = 0,
    kActionDesktopOverwrites = 1,
    kActionHandheldOverwrites = 2,
    kActionDoNothing = 3,
};

// Backup modes of the plug-in's settings.
enum BackupMode : int32_t {
    kBackupAndAutodelete = 0,
    kBackupModified = 1,
    kNoBackup = 2,
};

struct Preferences {
    std::string syncFolder;
    int32_t minFreeSpace = 0;   // KB
    int32_t backupMode = kBackupAndAutodelete;
    int32_t backupDays = 0;
    DesktopSettings newEntries;
    int32_t nextAction = kActionSynchronize;
    bool setAsDefault = false;   // the action becomes the default one
    // Handheld edits of a Docs file are merged into its desktop document.
    bool keepDesktopFormatting = true;
};

// What the dialog's edits hold, as typed, and its backup choice.
struct PreferenceEdits {
    std::string cardFolder;
    std::string minFreeSpace;
    int32_t backupMode = kBackupAndAutodelete;
    std::string backupDays;
};

enum class PreferenceField { CardFolder, FreeSpace, BackupDays };

struct PreferenceProblem {
    PreferenceField field;
    std::string message;
};

constexpr char kInvalidCardFolder[] = "Invalid card folder.";
constexpr char kFreeSpaceNotPositive[] = "Please enter positive number for free space.";
constexpr char kBackupDaysNotPositive[] = "Please enter positive number for backup days.";
constexpr char kInvalidSelection[] = "Invalid selection.";

// "'12a' is not a valid integer value.": a text that is not a whole number.
std::string notANumberText(const std::string &text);

// A whole number as typed: optional spaces around it, an optional sign and
// decimal digits; nullopt when the text is not one. Numbers too large for
// 64 bits answer the largest of their sign.
std::optional<int64_t> wholeNumber(const std::string &text);

// Checks the edits in the order the dialog shows its problems (card folder,
// free memory, backup days) and, when all pass, takes them into `values`.
// The days are only demanded when the mode uses them; otherwise a text that
// is not a usable number keeps the days `values` holds.
std::optional<PreferenceProblem> takeEdits(const PreferenceEdits &edits, Preferences &values);

// A folder chosen for the sync folder: it must fit the settings' 260-byte
// field with its terminator, never be cut.
bool fitsSyncFolder(const std::string &folder);

// The three stores of one Palm user.
class PreferenceStores {
public:
    PreferenceStores(const TQVPluginsList &plugins, const TQVUserManager &users, uint32_t userId,
                     std::string settingsFile);

    // The plug-in's settings (defaults where they cannot be read), the
    // settings file as it is now, and the next action: the temporary one
    // when set, else the default one, else synchronize.
    Preferences load() const;
    // Writes the plug-in's settings, the settings file and the action, in
    // that order; stops at the first store that fails and answers its error,
    // which names it. Empty when all three were written.
    std::optional<std::string> save(const Preferences &values) const;

private:
    const TQVPluginsList &plugins_;
    const TQVUserManager &users_;
    uint32_t userId_;
    std::string settingsFile_;
};

}  // namespace desktop

namespace desktop {

// The folder the conduit keeps the user's backups in, "<user folder>/<plug-in
// folder>/BACKUP/", made when missing; nullopt with error set (naming the
// folder) when it cannot be made.
std::optional<std::string> makeBackupFolder(const std::string &userDirectory, const std::string &pluginFolder,
                                            std::string &error);

}  // namespace desktop
