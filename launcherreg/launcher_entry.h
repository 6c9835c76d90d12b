// The launcher entry of the desktop program: its fixed values and the paths
// built from the folder the registration library lies in (the program in
// the program folder of that installation, the pictures beside the library).
#pragma once

#include "launcher_store.h"

#include <cstdint>
#include <string>

namespace regapp {

constexpr char kEntryName[] = "Papyrine";
constexpr uint32_t kEntryId = uint32_t('Q') << 24 | uint32_t('V') << 16 | uint32_t('M') << 8 | uint32_t('B');
constexpr char kProgramFile[] = "PapyrineDesk";
constexpr char kLargeColorPicture[] = "office_32_8bit.bmp";
constexpr char kLargeGrayPicture[] = "office_32_Gray.bmp";
constexpr char kSmallColorPicture[] = "office_16_8bit.bmp";
constexpr char kSmallGrayPicture[] = "office_16_Gray.bmp";
constexpr char kArguments[] = "/u \"USERNAME%\" ";

// The library's own class key in HKEY_CLASSES_ROOT.
constexpr char kClassId[] = "{6F0C1B52-3D8E-4A57-9B21-58E4C7A0D913}";
constexpr char kClassName[] = "QVRegApp Class";

// The entry as registration writes it for a library in `folder` (ending in
// "/"); the program and the pictures lie beside it in the build tree.
palm::launcher::Entry entryFor(const std::string &folder);

// Adds the entry, replacing one of the same name in one save; 0 when the
// program is missing (nothing is written).
int32_t addLauncherEntry(const std::string &folder);
// Removes the entry named "Papyrine" when it starts this installation's program.
int32_t removeLauncherEntry(const std::string &folder);

}  // namespace regapp
