// The demo documents an installer leaves for one Palm user: the installer
// names the user ("InstallDemoFilesToUserID" in the program's registry key)
// and the documents lie in "Demo Files" beside the program folder. Installing
// adds each to the user's handheld RAM list without asking anything (a taken
// name takes its numbered form) and forgets the request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace desktop {

class DesktopData;

constexpr char kDemoFilesUserValue[] = "InstallDemoFilesToUserID";
constexpr char kDemoFilesFolder[] = "Demo Files";

// The folder the demo documents are taken from.
std::filesystem::path demoFilesFolder();

// Installs the demo documents for the requested user and selects that user
// in data; the user's id, or nullopt when nothing was requested or found.
// Failures of single files are ignored.
std::optional<uint32_t> installDemoFiles(DesktopData &data);

}  // namespace desktop
