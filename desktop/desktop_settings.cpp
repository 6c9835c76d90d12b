/*
 * Reads and writes the three values of the "Settings" section of the desktop settings file beside
 * the program. Loading starts from defaults, so a failed load still leaves usable settings in out.
 * Saving loads the file first and changes only these keys, so other sections and keys are kept.
 */
#include "desktop_settings.h"

#include "handheld_names.h"
#include "home.h"
#include "profile_file.h"
#include "sync_records.h"

namespace desktop {

namespace {

constexpr char kSection[] = "Settings";

int32_t syncTypeOf(const platform::ProfileFile &file, const char *key) {
    const auto text = file.value(kSection, key);
    // Only a value that profileInteger reads as 0 gives 0. A missing key or any other value gives
    // 1.
    return text && platform::profileInteger(*text) == 0 ? 0 : 1;
}

bool usableCardFolder(const std::string &folder) {
    // A folder must also be shorter than the desktop text width of the records.
    return validCardFolder(folder) && folder.size() < qv::kDesktopTextWidth;
}

}  // namespace

std::string desktopSettingsPath() { return (platform::programFolder() / kDesktopSettingsFile).string(); }

bool loadDesktopSettings(const std::string &path, const std::string &defaultCardDir, DesktopSettings &out,
                         std::string &error) {
    out = DesktopSettings{};
    // An unusable default is replaced by kDefaultCardFolder, so defCardDir is never left unusable.
    out.defCardDir = usableCardFolder(defaultCardDir) ? defaultCardDir : std::string(kDefaultCardFolder);
    platform::ProfileFile file;
    std::error_code ec;
    if (!file.load(path, ec)) {
        // On failure out still holds the defaults set above.
        error = path + ": " + ec.message();
        return false;
    }
    out.palmSyncType = syncTypeOf(file, "PalmSyncType");
    out.cardSyncType = syncTypeOf(file, "CardSyncType");
    // A stored folder that fails the check keeps the default.
    if (const auto folder = file.value(kSection, "DefCardDir"); folder && usableCardFolder(*folder))
        out.defCardDir = *folder;
    return true;
}

bool saveDesktopSettings(const std::string &path, const DesktopSettings &settings, std::string &error) {
    platform::ProfileFile file;
    std::error_code ec;
    // When the file cannot be loaded, nothing is written and the error names the path.
    if (!file.load(path, ec)) {
        error = path + ": " + ec.message();
        return false;
    }
    file.setValue(kSection, "PalmSyncType", std::to_string(settings.palmSyncType));
    file.setValue(kSection, "CardSyncType", std::to_string(settings.cardSyncType));
    file.setValue(kSection, "DefCardDir", settings.defCardDir);
    if (!file.save(path, ec)) {
        error = path + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace desktop
