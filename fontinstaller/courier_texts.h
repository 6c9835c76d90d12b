// The font installer's texts and names.
#pragma once

#include <cstdint>

namespace courier {

// Texts, registry locations and the size limit for the font installer. The window, the dialogs and
// the install code all draw their titles, column headers, style words, error messages and registry
// value names from here, so a change here shows up in every place that uses it.
constexpr char kTitle[] = "FontCourier";
constexpr char kVersion[] = "1.0";
constexpr char kColumnFontName[] = "True Type Font Name";
constexpr char kColumnStyles[] = "Font Styles";
constexpr char kColumnDestination[] = "Destination";
// Shown after an install in which at least one row was queued; the trailing space is part of the
// text.
constexpr char kInstalledNextHotSync[] = "The font(s) will be installed on your handheld during the next HotSync! ";
constexpr char kSelectFont[] = "Please select font.";
// The style words are joined by spaces in the Styles column, for example "Regular Bold Italic".
constexpr char kTextRegular[] = "Regular";
constexpr char kTextBold[] = "Bold";
constexpr char kTextItalic[] = "Italic";
constexpr char kTextUnderline[] = "Underline";
constexpr char kErrorUserId[] = "Error getting user ID!";
constexpr char kErrorUserName[] = "Error getting user name!";
constexpr char kErrorUserCount[] = "Error getting user count!";
constexpr char kErrorLoadingSetupHelpers[] = "Error loading SetupHelpers!";
constexpr char kErrorPalmUsers[] = "Error getting Palm users!";
// A prefix: the names of the fonts that failed are added after it, separated by commas.
constexpr char kCouldNotConvert[] = "Could not convert:";
// The installer's own key, where an install stores the user it sent fonts for under
// kLastSyncUserValue.
constexpr char kSettingsKey[] = "Software\\Tarvoc\\FontCourier";
// The sync software's preferences key; its kLastUserNameValue picks the user that is selected
// first. The trailing backslash is part of the key path.
constexpr char kPalmPreferencesKey[] = "Software\\U.S. Robotics\\Pilot Desktop\\Preferences\\";
constexpr char kLastUserNameValue[] = "LastUserName";
constexpr char kHandheld[] = "Handheld";
constexpr char kErrorUserIdFromName[] = "Error getting user ID from name!";
constexpr char kErrorSlotCount[] = "Error getting slot count!";
constexpr char kErrorSlotInfo[] = "Error getting slot information!";
// Shown when a RAM row was skipped because one of its files is larger than kMaxRamFontSize.
constexpr char kCardOnly[] = "Fonts with size over 6MB can be installed on card only.";
constexpr char kLastSyncUserValue[] = "Last Sync User";

// Largest font file handheld RAM takes.
constexpr uint64_t kMaxRamFontSize = 6000000;

}  // namespace courier
