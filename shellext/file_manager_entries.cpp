/*
 * Builds the four file-manager entries that run SendToPapyrine on the selection, and writes or
 * deletes them under the data folder. fileManagerEntries escapes the program path for each format:
 * a shell-quoted path for the Nautilus script, and an Exec argument for the other three.
 * installEntries writes the list in order and, if one write fails, removes the entries written
 * before it. removeEntries deletes the same four fixed paths. The escaping helpers nest:
 * desktopExecArgument quotes, then doubles percent signs, then applies desktopEntryString.
 */
#include "file_manager_entries.h"

#include "shell_texts.h"
#include "temp_files.h"

#include <cstdlib>
#include <sys/stat.h>

namespace shellext {

namespace fs = std::filesystem;

namespace {

const fs::path kActionFile = "file-manager/actions/papyrine-send-to.desktop";
const fs::path kNautilusScript = fs::path("nautilus/scripts") / kMenuText;
const fs::path kServiceMenu = "kio/servicemenus/papyrine-send-to.desktop";
const fs::path kThunarSendTo = "Thunar/sendto/papyrine-send-to.desktop";

// True for an empty argument or one holding any reserved character. For example, "/opt/My Apps/x"
// needs quotes for its space, while "/usr/bin/x" does not.
bool needsQuotes(const std::string &argument) {
    if (argument.empty()) return true;
    for (char c : argument)
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) return true;
    return false;
}

// Creates the folder chain first. The mode is set on the open descriptor before the content is
// written and committed. Any failing step leaves ec set and answers false.
bool writeEntry(const fs::path &file, const EntryFile &entry, std::error_code &ec) {
    fs::create_directories(file.parent_path(), ec);
    if (ec) return false;
    platform::AtomicFile out(file);
    if (!out.open(ec)) return false;
    if (entry.executable && fchmod(out.fd(), 0755) != 0) {
        ec.assign(errno, std::generic_category());
        return false;
    }
    return out.write(entry.content.data(), entry.content.size(), ec) && out.commit(ec);
}

}  // namespace

fs::path dataHome() {
    const char *xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME counts. An empty or relative one falls back to
    // $HOME/.local/share, or to /.local/share when HOME is unset.
    if (xdg && *xdg == '/') return xdg;
    const char *home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".local/share";
}

std::string desktopExecArgument(const std::string &argument) {
    std::string quoted;
    if (needsQuotes(argument)) {
        quoted = "\"";
        for (char c : argument) {
            // Inside the double quotes these four characters get a backslash, so a"b becomes
            // "a\"b".
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    } else {
        quoted = argument;
    }
    // Percent is doubled after quoting so that no field code is read from the path. For example,
    // /x/100% becomes /x/100%% with no quotes, since % is not in the quote set.
    std::string percentsDoubled;
    for (char c : quoted) percentsDoubled += c == '%' ? std::string("%%") : std::string(1, c);
    // The string escape comes last, so a backslash added by quoting is doubled too: /a$b becomes
    // "/a\$b", then "/a\\$b" in the file.
    return desktopEntryString(percentsDoubled);
}

std::string desktopEntryString(const std::string &text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string shellQuoted(const std::string &argument) {
    std::string quoted = "'";
    // Each single quote closes the quote, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<EntryFile> fileManagerEntries(const std::string &program, const std::string &icon) {
    // %F lets the file manager pass each selected file as an argument of its own.
    const std::string exec = "Exec=" + desktopExecArgument(program) + " %F\n";
    const std::string name = std::string("Name=") + kMenuText + "\n";
    const std::string tooltip = std::string("Tooltip=") + kHelpText + "\n";
    const std::string iconLine = "Icon=" + desktopEntryString(icon) + "\n";
    std::vector<EntryFile> entries;
    entries.push_back({kActionFile,
                       "[Desktop Entry]\nType=Action\n" + name + tooltip + iconLine +
                           "Profiles=files;\n\n[X-Action-Profile files]\nName=" + kMenuText +
                           "\nMimeTypes=all/all;\nSelectionCount=>0\n" + exec,
                       false});
    // The script has no Exec field. It execs the shell-quoted program with its own arguments, and
    // it is written with mode 0755.
    entries.push_back({kNautilusScript,
                       "#!/bin/sh\n# " + std::string(kHelpText) + ": Nautilus runs this script in the folder shown, "
                       "with the selected files as arguments.\nexec " + shellQuoted(program) + " \"$@\"\n",
                       true});
    // Also written with mode 0755, like the script; the action and Thunar entries are not.
    entries.push_back({kServiceMenu,
                       "[Desktop Entry]\nType=Service\nMimeType=all/all;\nActions=sendToPapyrine;\n"
                       "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n\n[Desktop Action sendToPapyrine]\n" +
                           name + iconLine + exec,
                       true});
    entries.push_back({kThunarSendTo,
                       "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Papyrine\nComment=" +
                           std::string(kHelpText) + "\n" + iconLine + exec,
                       false});
    return entries;
}

bool installEntries(const std::vector<EntryFile> &entries, std::error_code &ec) {
    const fs::path home = dataHome();
    for (size_t i = 0; i < entries.size(); ++i) {
        // Stops at the first failed write and removes only the entries with lower indexes. Removal
        // errors go to a separate code, so ec keeps the write error.
        if (writeEntry(home / entries[i].path, entries[i], ec)) continue;
        std::error_code ignored;
        for (size_t k = 0; k < i; ++k) fs::remove(home / entries[k].path, ignored);
        return false;
    }
    return true;
}

bool removeEntries() {
    const fs::path home = dataHome();
    bool allGone = true;
    for (const fs::path &file : {kActionFile, kNautilusScript, kServiceMenu, kThunarSendTo}) {
        std::error_code ec;
        fs::remove(home / file, ec);
        // A file counts as gone only when symlink_status reports not_found. A dangling link, or a
        // file that could not be removed, makes the answer false.
        if (fs::symlink_status(home / file, ec).type() != fs::file_type::not_found) allGone = false;
    }
    return allGone;
}

}  // namespace shellext
