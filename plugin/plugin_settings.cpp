/*
 * Builds, reads and writes the plug-in settings record against a profile file, all under
 * kSettingsSection. defaultSettings supplies the starting record; loadSettingsFile overlays
 * whatever keys the file holds on those defaults, and saveSettingsFile loads the existing file
 * first so that only the four keys change before it is written back.
 */
#include "plugin_settings.h"

#include "home.h"
#include "plugin_names.h"
#include "profile_file.h"
#include "status_codes.h"

#include <cstring>
#include <string>

namespace qvplugin {

namespace {

// The key names under kSettingsSection; load and save must use the same spelling or a saved value
// is never found again.
constexpr const char *kSyncDirKey = "SyncDir";
constexpr const char *kMinFreeSpaceKey = "MinFreeSpaceOnDevice";
constexpr const char *kBackupTypeKey = "BackupType";
constexpr const char *kBackupDaysKey = "BackupDays";

// Copies text into the folder field when it fits with its terminator.
bool setSyncDir(QVDP_Settings &settings, const std::string &text) {
    // The field must also hold the terminator, so the longest accepted text is one byte shorter
    // than the field; a longer text leaves the field as it was.
    if (text.size() >= sizeof settings.syncDir) return false;
    // The size plus one also copies the terminator from c_str.
    std::memcpy(settings.syncDir, text.c_str(), text.size() + 1);
    return true;
}

// A present key is parsed by profileInteger, whatever its text; only an absent key gives the
// fallback.
int32_t readInteger(const platform::ProfileFile &profile, const char *key, int32_t fallback) {
    const auto text = profile.value(kSettingsSection, key);
    return text ? platform::profileInteger(*text) : fallback;
}

}  // namespace

QVDP_Settings defaultSettings() {
    QVDP_Settings settings{};
    // The documents folder always has a path here; one too long for the
    // field leaves it empty rather than cut.
    setSyncDir(settings, platform::documentsFolder().string());
    settings.minFreeSpaceOnDevice = kDefaultMinFreeSpace;
    settings.backupType = kDefaultBackupType;
    settings.backupDays = kDefaultBackupDays;
    return settings;
}

int32_t loadSettingsFile(const std::filesystem::path &file, QVDP_Settings &out) {
    // Resetting first means every early return still leaves the defaults, and a folder rejected by
    // setSyncDir keeps the default folder.
    out = defaultSettings();
    platform::ProfileFile profile;
    std::error_code ec;
    if (!profile.load(file, ec)) return qv::kReadFileError;
    int32_t result = qv::kOk;
    // An oversized folder is only reported; the three numbers below are still read.
    if (const auto folder = profile.value(kSettingsSection, kSyncDirKey); folder && !setSyncDir(out, *folder))
        result = qv::kBufferTooSmall;
    out.minFreeSpaceOnDevice = readInteger(profile, kMinFreeSpaceKey, kDefaultMinFreeSpace);
    out.backupType = readInteger(profile, kBackupTypeKey, kDefaultBackupType);
    out.backupDays = readInteger(profile, kBackupDaysKey, kDefaultBackupDays);
    return result;
}

int32_t saveSettingsFile(const std::filesystem::path &file, const QVDP_Settings &in, std::string *reason) {
    const auto fail = [reason](int32_t code, const std::string &why) {
        if (reason) *reason = why;
        return code;
    };
    // Checked before strpbrk, which needs a terminator inside the field to stop.
    if (std::memchr(in.syncDir, 0, sizeof in.syncDir) == nullptr)
        return fail(qv::kBadParameters, "the folder does not fit 260 bytes");
    // A line break would end the value and start a line of its own.
    if (std::strpbrk(in.syncDir, "\r\n")) return fail(qv::kBadParameters, "the folder holds a line break");
    platform::ProfileFile profile;
    std::error_code ec;
    // A load failure counts as a write failure, since nothing can be written over a file that
    // cannot be read.
    if (!profile.load(file, ec)) return fail(qv::kWriteFileError, ec.message());
    profile.setValue(kSettingsSection, kSyncDirKey, in.syncDir);
    profile.setValue(kSettingsSection, kMinFreeSpaceKey, std::to_string(in.minFreeSpaceOnDevice));
    profile.setValue(kSettingsSection, kBackupTypeKey, std::to_string(in.backupType));
    profile.setValue(kSettingsSection, kBackupDaysKey, std::to_string(in.backupDays));
    return profile.save(file, ec) ? qv::kOk : fail(qv::kWriteFileError, ec.message());
}

}  // namespace qvplugin
