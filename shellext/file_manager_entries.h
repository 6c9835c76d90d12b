// The entries that put "Send To Papyrine" into the file managers, each
// running SendToPapyrine of the extension's installation with the selected
// files: a freedesktop file-manager action, a Nautilus script, a Dolphin
// service menu and a Thunar "Send To" entry, all under $XDG_DATA_HOME
// (default ~/.local/share). Other files in those folders are never touched.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace shellext {

struct EntryFile {
    std::filesystem::path path;   // relative to the data folder
    std::string content;
    bool executable = false;
};

// $XDG_DATA_HOME, or ~/.local/share.
std::filesystem::path dataHome();

// One argument as an Exec line of a desktop entry holds it: quoted where
// needed, then escaped as a desktop entry string ("%" doubled).
std::string desktopExecArgument(const std::string &argument);
// A text as a desktop entry's string value holds it (backslash, line
// breaks and tabs escaped).
std::string desktopEntryString(const std::string &text);
// One argument single-quoted for the shell.
std::string shellQuoted(const std::string &argument);

// The four entries for a SendToPapyrine at `program`, showing `icon` (a
// theme icon name or an icon file's full path).
std::vector<EntryFile> fileManagerEntries(const std::string &program, const std::string &icon);

// Writes the entries (each through a temporary file); on failure removes
// those it wrote and answers false with ec set.
bool installEntries(const std::vector<EntryFile> &entries, std::error_code &ec);
// Removes the entry files of ours; false when one stays.
bool removeEntries();

}  // namespace shellext
