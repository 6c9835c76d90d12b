/*
 * Checks what the preferences dialog typed, then loads and saves a Palm user's preferences across
 * the plug-in's settings, the user's formatting flag, the desktop settings file and the HotSync
 * user data. takeEdits checks every edit before it writes anything into Preferences, so a problem
 * leaves the values untouched; wholeNumber and storableCount are the number rules it uses.
 * PreferenceStores keeps references to the plug-in list and the user manager, so both must outlive
 * it. load falls back to defaults for each store it cannot read, while save writes the stores in a
 * fixed order and stops at the first failure, leaving the earlier stores already written.
 * makeBackupFolder builds the conduit's BACKUP folder under the user's plug-in folder.
 */
#include "preferences.h"

#include "handheld_names.h"
#include "keep_formatting.h"
#include "palm_users.h"
#include "plugin_host.h"
#include "sync_records.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <limits>

namespace desktop {

namespace {

// Casts to unsigned char first, because std::isspace on a negative char other than EOF is
// undefined and the typed text may hold bytes above 127.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A number the settings can keep: 0 to 2147483647.
std::optional<int32_t> storableCount(const std::string &text) {
    const auto value = wholeNumber(text);
    // wholeNumber saturates instead of wrapping, so a huge value such as "99999999999" still lands
    // above the int32 maximum and is refused here.
    if (!value || *value < 0 || *value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return int32_t(*value);
}

// Asks for a count: not a number, negative or too large gives a problem.
std::optional<PreferenceProblem> readCount(const std::string &text, PreferenceField field,
                                           const char *notPositive, int32_t &out) {
    const auto value = wholeNumber(text);
    // The two checks give different messages: "12a" fails wholeNumber and gets the not-a-number
    // text, while "-5" or "3000000000" parse but fail storableCount and get the caller's
    // notPositive message. Zero is accepted. out is written only on success.
    if (!value) return PreferenceProblem{field, notANumberText(text)};
    const auto count = storableCount(text);
    if (!count) return PreferenceProblem{field, notPositive};
    out = *count;
    return std::nullopt;
}

}  // namespace

std::string notANumberText(const std::string &text) { return "'" + text + "' is not a valid integer value."; }

std::optional<int64_t> wholeNumber(const std::string &text) {
    // Trims surrounding whitespace by moving the two indices rather than copying, so " +42 " is
    // read as "+42".
    size_t i = 0, end = text.size();
    while (i < end && isSpace(text[i])) ++i;
    while (end > i && isSpace(text[end - 1])) --end;
    bool negative = false;
    // At most one sign is taken, and negative is set only for '-'. A lone sign or an all-space
    // text leaves i == end and is refused on the next line.
    if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == end) return std::nullopt;
    int64_t value = 0;
    bool overflow = false;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        const int digit = text[i] - '0';
        // Checks before multiplying: value * 10 + digit would pass the int64 maximum exactly when
        // value > (max - digit) / 10. Once overflow is set the loop keeps going, so a later
        // non-digit still refuses the whole text.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) overflow = true;
        else value = value * 10 + digit;
    }
    // A magnitude too large saturates to the limit of its sign, so "-99999999999999999999" gives
    // the int64 minimum; callers then treat it as out of range.
    if (overflow) return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    // value never exceeds the int64 maximum here, so negating it cannot overflow.
    return negative ? -value : value;
}

std::optional<PreferenceProblem> takeEdits(const PreferenceEdits &edits, Preferences &values) {
    // The card folder must pass validCardFolder and be strictly shorter than
    // qv::kDesktopTextWidth.
    if (!validCardFolder(edits.cardFolder) || edits.cardFolder.size() >= qv::kDesktopTextWidth)
        return PreferenceProblem{PreferenceField::CardFolder, kInvalidCardFolder};
    int32_t freeSpace = 0;
    if (auto problem = readCount(edits.minFreeSpace, PreferenceField::FreeSpace, kFreeSpaceNotPositive, freeSpace))
        return problem;
    // days starts from the stored value, so when the mode does not use days and the typed text is
    // not storable, the old count is kept.
    int32_t days = values.backupDays;
    // Only autodelete mode needs the days, so only then can a bad count stop the edits. For
    // example, with kNoBackup an empty text keeps values.backupDays, and "7" stores 7.
    if (edits.backupMode == kBackupAndAutodelete) {
        if (auto problem = readCount(edits.backupDays, PreferenceField::BackupDays, kBackupDaysNotPositive, days))
            return problem;
    } else if (const auto typed = storableCount(edits.backupDays)) {
        days = *typed;
    }
    // Written only after every check has passed, so a returned problem leaves values unchanged;
    // syncFolder is not touched here.
    values.newEntries.defCardDir = edits.cardFolder;
    values.minFreeSpace = freeSpace;
    values.backupMode = edits.backupMode;
    values.backupDays = days;
    return std::nullopt;
}

bool fitsSyncFolder(const std::string &folder) {
    // A folder fits only when it is non-empty, strictly shorter than QVDP_MAX_PATH so that save's
    // memcpy leaves a zero byte from the memset after it, and free of embedded NULs that would cut
    // it short.
    return !folder.empty() && folder.size() < QVDP_MAX_PATH && folder.find('\0') == std::string::npos;
}

PreferenceStores::PreferenceStores(const TQVPluginsList &plugins, const TQVUserManager &users, uint32_t userId,
                                   std::string settingsFile)
    : plugins_(plugins), users_(users), userId_(userId), settingsFile_(std::move(settingsFile)) {}

Preferences PreferenceStores::load() const {
    Preferences p;
    // Each store is read on its own; a store that cannot be read leaves the Preferences defaults
    // in place.
    if (const auto settings = plugins_.loadSettings(userId_)) {
        p.syncFolder = settings->syncDir;
        p.minFreeSpace = settings->minFreeSpaceOnDevice;
        p.backupMode = settings->backupType;
        p.backupDays = settings->backupDays;
    }
    if (const auto folder = users_.userDirectory(userId_))
        p.keepDesktopFormatting = qvplugin::keepsDesktopFormatting(*folder);
    const TQVPlugin *first = plugins_.first();
    std::string ignored;
    // The default card folder comes from the first plug-in when one is loaded, else
    // kDefaultCardFolder. The error text from loadDesktopSettings is ignored.
    loadDesktopSettings(settingsFile_, first ? first->defaultCardFolder() : std::string(kDefaultCardFolder),
                        p.newEntries, ignored);
    const UserManagerEntries &um = users_.entries();
    if (first) {
        const uint32_t creator = first->creatorId();
        int32_t permanent = kActionSynchronize;
        // Function entries may be null; a missing entry and a nonzero return both fall back to
        // synchronize for the default action.
        if (!um.getUserPermSyncPreferences || um.getUserPermSyncPreferences(userId_, creator, &permanent) != 0)
            permanent = kActionSynchronize;
        int32_t next = permanent;
        // The temporary action overrides the default one only when it can be read; otherwise next
        // keeps the default.
        if (!um.getUserTempSyncPreferences || um.getUserTempSyncPreferences(userId_, creator, &next) != 0)
            next = permanent;
        // Any value outside 0..3 read from the user data becomes synchronize; for example, 7 gives
        // kActionSynchronize.
        p.nextAction = next >= kActionSynchronize && next <= kActionDoNothing ? next : kActionSynchronize;
    }
    return p;
}

std::optional<std::string> PreferenceStores::save(const Preferences &values) const {
    const TQVPlugin *first = plugins_.first();
    // save needs the first plug-in's creator id for the action, so without a plug-in nothing at
    // all is written.
    if (!first) return std::string("No document plug-in is loaded: the settings cannot be saved.");
    if (!fitsSyncFolder(values.syncFolder))
        return "The synchronization folder is too long to be stored: " + values.syncFolder;
    QVDP_Settings settings;
    // Zeroing first leaves a zero byte after the copied folder, because fitsSyncFolder already
    // required the folder to be shorter than QVDP_MAX_PATH.
    std::memset(&settings, 0, sizeof settings);
    std::memcpy(settings.syncDir, values.syncFolder.data(), values.syncFolder.size());
    settings.minFreeSpaceOnDevice = values.minFreeSpace;
    settings.backupType = values.backupMode;
    settings.backupDays = values.backupDays;
    if (!plugins_.saveSettings(userId_, settings))
        return std::string("The synchronization and backup settings could not be saved in the plug-in's "
                           "\"usersettings.ini\".");
    std::string error;
    const auto folder = users_.userDirectory(userId_);
    // A missing user directory also fails this step, with an empty error, so the message then ends
    // with a period.
    if (!folder || !qvplugin::setKeepsDesktopFormatting(*folder, values.keepDesktopFormatting, error))
        return "\"Keep the desktop document's formatting\" could not be saved in the plug-in's \"usersettings.ini\"" +
               (error.empty() ? std::string(".") : ": " + error);
    if (!saveDesktopSettings(settingsFile_, values.newEntries, error))
        return "The settings for new files could not be saved in \"QVDPSettings.ini\": " + error;
    const UserManagerEntries &um = users_.entries();
    const uint32_t creator = first->creatorId();
    const char *actionFailed = "The next HotSync action could not be saved in the HotSync user data.";
    // All three entries are checked before any call, so the temporary action is never removed and
    // then left unreplaced.
    if (!um.removeUserTempSyncPreferences || !um.setUserPermSyncPreferences || !um.setUserTempSyncPreferences)
        return std::string(actionFailed);
    // Removing the temporary action first stops an older one from masking the newly saved action;
    // the result is ignored.
    um.removeUserTempSyncPreferences(userId_, creator);   // fails when there is none
    // setAsDefault selects the permanent store; otherwise the action is stored as the temporary
    // one.
    const int32_t stored = values.setAsDefault ? um.setUserPermSyncPreferences(userId_, creator, values.nextAction)
                                               : um.setUserTempSyncPreferences(userId_, creator, values.nextAction);
    if (stored != 0) return std::string(actionFailed);
    return std::nullopt;
}

}  // namespace desktop

namespace desktop {

std::optional<std::string> makeBackupFolder(const std::string &userDirectory, const std::string &pluginFolder,
                                            std::string &error) {
    if (userDirectory.empty() || pluginFolder.empty()) {
        error = "The folder of the Palm user is not known.";
        return std::nullopt;
    }
    // For example, "/home/u" with "QV" gives "/home/u/QV", and the backup folder is
    // "/home/u/QV/BACKUP".
    const std::filesystem::path folder = std::filesystem::path(userDirectory) / pluginFolder;
    const std::filesystem::path backup = folder / "BACKUP";
    std::error_code ec;
    // create_directories reports no error when the folder already exists.
    std::filesystem::create_directories(folder, ec);
    // BACKUP is created only when the first step worked and BACKUP is not already a directory.
    if (!ec && !std::filesystem::is_directory(backup, ec)) std::filesystem::create_directory(backup, ec);
    // Checks again after creating, so a BACKUP name already taken by a plain file is reported as a
    // failure.
    if (ec || !std::filesystem::is_directory(backup)) {
        error = "The backup folder " + backup.string() + " cannot be created" + (ec ? ": " + ec.message() : ".");
        return std::nullopt;
    }
    // The trailing slash lets callers append a file name directly.
    return backup.string() + "/";
}

}  // namespace desktop
