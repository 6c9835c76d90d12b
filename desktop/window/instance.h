// One running PapyrineDesk per user: the named mutex tells a second start
// that a window exists, and the second start hands its files to that window
// (restore it, then either "/I" or the files as a copy-data block with the
// program's marker) and ends. This module holds the block's layout and the
// second start's side.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desk {

constexpr char kInstanceMutex[] = "TarvocPapyrineMutex";
constexpr char kMainWindowClass[] = "TQVPapyrineMainForm";
constexpr char kInstallDemoArgument[] = "/I";
constexpr char kUserArgument[] = "/u";

// Messages the main window accepts (WM_USER + n).
constexpr uint32_t kShowConduitDialogMessage = 0x0400 + 13;
constexpr uint32_t kReloadUserMessage = 0x0400 + 14;
constexpr uint32_t kDamagedInstallationMessage = 0x0400 + 15;
constexpr uint32_t kAddFileListMessage = 0x0400 + 16;
constexpr uint32_t kAddPendingFilesMessage = 0x0400 + 17;
constexpr uint32_t kRestoreMessage = 0x0400 + 19;
constexpr uint32_t kSelectFirstRowMessage = 0x0400 + 20;
constexpr uint32_t kInstallDemoFilesMessage = 0x0400 + 21;

// {89D62F82-D9AB-49C9-AC66-7977DB89DB2B} in its memory form.
constexpr std::array<uint8_t, 16> kHandOverMarker = {0x82, 0x2F, 0xD6, 0x89, 0xAB, 0xD9, 0xC9, 0x49,
                                                     0xAC, 0x66, 0x79, 0x77, 0xDB, 0x89, 0xDB, 0x2B};

// The block: marker, every path followed by CR LF, NUL.
std::string encodeHandOver(const std::vector<std::string> &paths);
// Whether a path can travel in the block: UTF-8 without NUL, CR or LF.
bool travelsInHandOver(std::string_view path);
// The paths of a block; nullopt when it lacks the marker or the final NUL,
// holds another NUL, or is not UTF-8. Empty lines are dropped.
std::optional<std::vector<std::string>> decodeHandOver(std::string_view block);

// A leading "/u NAME" (the launcher starts the program so for the current
// Palm user): removed from the arguments and answered as the user to select.
std::optional<std::string> takeUserArgument(std::vector<std::string> &args);

// The arguments as absolute, normalised paths ("/I" alone is kept as it is).
std::vector<std::string> absoluteArguments(const std::vector<std::string> &args);

// A name as messages show it: line breaks and other control characters,
// and bytes that are not UTF-8, as escapes (\n, \r, \xNN).
std::string printableName(std::string_view name);

// How long a second start waits for the first one's window to appear.
constexpr int kWindowWaitMs = 5000;

struct HandOverResult {
    int status = 0;                    // 0 when the window took what could travel, else 1
    std::string failure;               // why the window took nothing
    std::vector<std::string> sent;     // the paths that travelled (or were to)
    std::vector<std::string> refused;  // the names that cannot travel in the block
};

// The second start: waits up to waitMs for the window, restores it and hands
// over the arguments that can travel in the block. Status 1 when no window
// appeared or took the files, or when none of the files could travel.
HandOverResult handOverToRunningInstance(const std::vector<std::string> &args, int waitMs);
// What the second start tells the user; empty when everything went.
std::string handOverMessage(const HandOverResult &result);

}  // namespace desk
