// The extension's resources: its texts and the ids of its two pictures.
#pragma once

#include <cstdint>

namespace shellext {

constexpr char kModuleName[] = "QVShell";                          // string 100
constexpr char kMenuText[] = "Send To Papyrine";                   // string 101
constexpr char kHelpText[] = "Send files to Tarvoc Papyrine";      // string 102
constexpr uint32_t kMenuBitmap = 201;
constexpr uint32_t kMenuCheckedBitmap = 202;

constexpr char kProgramFile[] = "PapyrineDesk";
constexpr char kSendToProgramFile[] = "SendToPapyrine";
// The desktop program's icon in the hicolor theme.
constexpr char kProgramIconName[] = "papyrine-desk";

}  // namespace shellext
