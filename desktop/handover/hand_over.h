// One running PapyrineDesk per user: the named mutex tells a second start
// that a window exists, and the second start hands its files to that window
// (restore it, then either "/I" or the files as a copy-data block with the
// protocol's marker) and ends. This module holds the block's layout, the
// rule of which names can travel in it, and the second start's side; it
// has no windows, so "Send To Papyrine" shares it with the window program.
#pragma once

#include "desktop_protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desk {

constexpr char kInstallDemoArgument[] = "/I";
constexpr char kUserArgument[] = "/u";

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
