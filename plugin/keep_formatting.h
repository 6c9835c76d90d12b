// The per-user setting "Keep the desktop document's formatting": when on
// (the default), a Docs file the handheld edited is merged into its
// desktop document (.doc, .docx, .odt, .rtf) so that only the edited
// paragraphs change; when off, the handheld's document is converted whole
// as before. Kept beside the plug-in's settings in the user's
// "usersettings.ini" (key "KeepDesktopFormatting", 1 or 0), where the
// conduit, the desktop program and the command line all read it.
#pragma once

#include "plugin_names.h"
#include "profile_file.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace qvplugin {

inline constexpr const char *kKeepFormattingKey = "KeepDesktopFormatting";
inline constexpr const char *kKeepFormattingCaption = "Keep the desktop document's formatting";

inline std::filesystem::path userSettingsFileOf(const std::filesystem::path &userFolder) {
    return pluginFolderOf(userFolder) / kSettingsFileName;
}

// On unless the user's settings file says 0.
inline bool keepsDesktopFormatting(const std::filesystem::path &userFolder) {
    platform::ProfileFile profile;
    std::error_code ec;
    if (!profile.load(userSettingsFileOf(userFolder), ec)) return true;
    const auto value = profile.value(kSettingsSection, kKeepFormattingKey);
    return !value || platform::profileInteger(*value) != 0;
}

// false with `why` when the settings file cannot be written; its other
// lines stay.
inline bool setKeepsDesktopFormatting(const std::filesystem::path &userFolder, bool on, std::string &why) {
    const std::filesystem::path file = userSettingsFileOf(userFolder);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    platform::ProfileFile profile;
    if (!profile.load(file, ec)) {
        why = ec.message();
        return false;
    }
    profile.setValue(kSettingsSection, kKeepFormattingKey, on ? "1" : "0");
    if (profile.save(file, ec)) return true;
    why = ec.message();
    return false;
}

}  // namespace qvplugin
