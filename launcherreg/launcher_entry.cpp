/*
 * Builds the launcher entry for an installation folder and adds or removes it through the
 * palm::launcher store. entryFor derives every path from the install layout of the library's
 * folder. Both addLauncherEntry and removeLauncherEntry start the manager and look the entry up by
 * name before acting, so createManager must succeed first. Adding fills in a fresh entry that
 * replaces any existing one only when it is saved. Removing deletes only an entry whose program
 * path matches this folder's.
 */
#include "launcher_entry.h"

#include "install_layout.h"
#include "palm_errors.h"

#include <filesystem>

namespace regapp {

namespace launcher = palm::launcher;

palm::launcher::Entry entryFor(const std::string &folder) {
    // The program path comes from the layout's program folder and the four pictures from its
    // library folder; name, short name and long name all share one constant.
    const platform::InstallLayout layout = platform::layoutOfLibraryFolder(folder);
    launcher::Entry e;
    e.name = e.shortName = e.longName = kEntryName;
    e.id = kEntryId;
    e.program = layout.programs + kProgramFile;
    e.largeColorPicture = layout.libraries + kLargeColorPicture;
    e.largeGrayPicture = layout.libraries + kLargeGrayPicture;
    e.smallColorPicture = layout.libraries + kSmallColorPicture;
    e.smallGrayPicture = layout.libraries + kSmallGrayPicture;
    e.arguments = kArguments;
    return e;
}

int32_t addLauncherEntry(const std::string &folder) {
    // Any nonzero manager result is returned as it is, before the store is read.
    if (int32_t e = launcher::createManager()) return e;
    launcher::Entry existing;
    const int32_t found = launcher::findEntry(kEntryName, existing);
    // Only a real lookup failure stops here; a missing entry is the normal first-install case and
    // goes on.
    if (found != palm::kLauncherOk && found != palm::kLauncherNotFound) return found;
    const launcher::Entry wanted = entryFor(folder);
    std::error_code ec;
    // A missing or unreadable program answers 0, success, without writing anything.
    if (!std::filesystem::is_regular_file(wanted.program, ec)) return 0;
    // The new entry replaces the old one when it is saved, so a failure on
    // the way leaves the old entry as it was.
    launcher::Entry entry;
    if (int32_t e = launcher::createEntry(wanted.name, wanted.id, wanted.program, entry)) return e;
    entry.shortName = wanted.shortName;
    entry.longName = wanted.longName;
    entry.largeColorPicture = wanted.largeColorPicture;
    entry.largeGrayPicture = wanted.largeGrayPicture;
    entry.smallColorPicture = wanted.smallColorPicture;
    entry.smallGrayPicture = wanted.smallGrayPicture;
    entry.arguments = wanted.arguments;
    return launcher::saveEntry(entry);
}

int32_t removeLauncherEntry(const std::string &folder) {
    if (int32_t e = launcher::createManager()) return e;
    launcher::Entry existing;
    const int32_t found = launcher::findEntry(kEntryName, existing);
    // Nothing to remove counts as success.
    if (found == palm::kLauncherNotFound) return 0;
    if (found != palm::kLauncherOk) return found;
    // Another installation's entry of the same name is not ours to remove.
    if (existing.program != entryFor(folder).program) return 0;
    return launcher::deleteEntry(kEntryName);
}

}  // namespace regapp
