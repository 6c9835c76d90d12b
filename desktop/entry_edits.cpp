/*
 * Implements the entry commands shared by the front ends. Every edit except removal changes a copy
 * and hands it to TQVFileDatabase::updateFromCopy, which replaces the entry only after the write
 * succeeds, so a refused change leaves the entry as it was. storeEach applies that pattern to one
 * entry or to many. Failures come back as an EditOutcome carrying the text the user sees, and
 * removals come back as a RemoveOutcome. displayStatus checks the desktop file's presence and
 * write time on every call and stores nothing.
 */
#include "entry_edits.h"

#include "desktop_text.h"
#include "file_adder.h"
#include "handheld_names.h"
#include "plugin_host.h"
#include "status_codes.h"
#include "times.h"

#include <filesystem>

namespace desktop {

namespace {

EditOutcome badInput(const std::string &message) { return {EditProblem::BadInput, message, nullptr}; }

// A refused store: a duplicate names the entry whose name is taken, anything
// else is a database error.
EditOutcome notStored(TQVDBRecord &entry, int32_t result, const std::string &name) {
    // A duplicate refusal names `name`; every other nonzero result reads as the add result text
    // for a database error.
    return {EditProblem::NotStored,
            result == kDuplicateEntry ? "A file with name " + name + " already exists."
                                      : std::string(addResultText(kAddDatabaseError)),
            &entry};
}

// Stores a copy of each entry changed by `edit`, in turn; the first refusal
// stops, its entry unchanged.
template <typename Edit, typename Refusal>
EditOutcome storeEach(TQVFileDatabase &database, const std::vector<TQVDBRecord *> &entries, Edit edit,
                      Refusal refusal) {
    // Entries before a refusal keep their stored change, while the refused entry and those after
    // it stay untouched. An empty list gives a default outcome, which is ok().
    for (TQVDBRecord *e : entries) {
        TQVDBRecord copy = *e;
        edit(copy.record);
        if (const int32_t result = database.updateFromCopy(copy, *e); result != 0) return refusal(*e, result);
    }
    return {};
}

}  // namespace

int32_t displayStatus(const TQVDBRecord &entry) {
    const qv::SyncFileRecord &r = entry.record;
    std::error_code ec;
    // An error from exists counts as a missing file.
    const bool exists = std::filesystem::exists(r.desktopPath, ec);
    if (exists) {
        // A file that was reported missing and is present again needs sync.
        if (r.status == qv::kMissingDesktopFile) return qv::kNeedSync;
        if (r.status == qv::kSynchronized) {
            const auto written = platform::lastWriteFileTime(r.desktopPath);
            // A synchronized file written after syncedFileTime needs sync; when the write time
            // cannot be read, the stored status stands.
            if (written && *written > r.syncedFileTime) return qv::kNeedSync;
        }
        return r.status;
    }
    // Without the file, every status reads kMissingDesktopFile except kConversionErrorStatus,
    // which is kept.
    return r.status == qv::kConversionErrorStatus ? r.status : int32_t(qv::kMissingDesktopFile);
}

AddReport addBatch(FileAdder &adder, const AddTarget &target, const std::vector<std::string> &paths,
                   const std::function<bool(size_t done)> &proceed) {
    AddReport report = adder.addFiles(target, paths, proceed);
    // The files not tried start at added + failures. With 5 paths, 1 added and 1 failed, paths 2
    // to 4 are reported as kAddCanceled, and this includes a file whose naming ran out of unique
    // names, which addFiles does not record.
    if (report.stopped)
        for (size_t k = report.added.size() + report.failures.size(); k < paths.size(); ++k)
            report.failures.push_back({fileNameOf(paths[k]), kAddCanceled});
    return report;
}

EditOutcome renameEntry(TQVFileDatabase &database, TQVDBRecord &entry, const std::string &name) {
    // RAM and card entries use different length limits for validHandheldName.
    const size_t maximum = entry.record.locationKind == qv::kLocationRam ? kMaxRamNameLength : kMaxCardNameLength;
    if (!validHandheldName(name, maximum)) return badInput("Invalid database name");
    return storeEach(
        database, {&entry}, [&](qv::SyncFileRecord &r) { r.handheldName = name; },
        [&](TQVDBRecord &e, int32_t result) { return notStored(e, result, name); });
}

EditOutcome setCardFolder(TQVFileDatabase &database, const std::vector<TQVDBRecord *> &entries,
                          const std::string &folder) {
    // The folder is checked once, before any entry is stored.
    if (!validCardFolder(folder)) return badInput("Invalid Path");
    // The duplicate message names each refused entry's own, unchanged, handheld name.
    return storeEach(
        database, entries, [&](qv::SyncFileRecord &r) { r.cardFolder = folder; },
        [](TQVDBRecord &e, int32_t result) { return notStored(e, result, e.record.handheldName); });
}

EditOutcome relinkEntry(const TQVPluginsList &plugins, TQVFileDatabase &database, TQVDBRecord &entry,
                        const std::string &path) {
    const TQVPlugin *plugin = plugins.pluginForFile(path);
    if (!plugin) return badInput(path + " : unknown file format");
    // The new file must have the entry's desktop format as the plug-in reads it.
    if (plugin->desktopFormatOf(path) != int32_t(entry.record.desktopFormat))
        return badInput("The format of the selected file is different than the original. Please select a file "
                        "with the same format.");
    return storeEach(
        database, {&entry},
        [&](qv::SyncFileRecord &r) {
            // The plug-in id follows the new file, and the status restarts at 0.
            r.desktopPath = path;
            r.pluginId = uint32_t(plugin->pluginId());
            r.status = 0;
        },
        [](TQVDBRecord &e, int32_t) {
            // The database's result is not used; every refusal gets this one text.
            return EditOutcome{EditProblem::NotStored,
                               "The item cannot be modified. The same file is already added or the new file type "
                               "is unknown.",
                               &e};
        });
}

EditOutcome setPalmCategory(TQVFileDatabase &database, const std::vector<TQVDBRecord *> &entries,
                            uint32_t category) {
    return storeEach(
        database, entries, [&](qv::SyncFileRecord &r) { r.palmCategory = category; },
        [](TQVDBRecord &e, int32_t) {
            return EditOutcome{EditProblem::NotStored, "Internal error. Cannot change category.", &e};
        });
}

bool changeHandheldFormat(TQVFileDatabase &database, FileAdder &adder, TQVDBRecord &entry, int32_t handheldFormat) {
    // Choosing the current format stores nothing and counts as success.
    if (int32_t(entry.record.handheldFormat) == handheldFormat) return true;
    TQVDBRecord copy = entry;
    copy.record.handheldFormat = uint32_t(handheldFormat);
    // nameEntry works on the copy, so a cancelled name question leaves the entry as it was. Its
    // own recordId is excluded from the name check, so the old RAM name can stay.
    if (!adder.nameEntry(copy)) return false;
    return database.updateFromCopy(copy, entry) == 0;
}

RemoveOutcome removeEntry(TQVFileDatabase &database, TQVDBRecord &entry, int32_t &result) {
    // A synchronized entry is only marked removed, in place and without the duplicate check. When
    // that store fails, the mark is cleared again so the in-memory entry matches the file.
    if (entry.synchronized()) {
        entry.record.removed = 1;
        result = database.updateInPlace(entry, true);
        if (result == 0) return RemoveOutcome::MarkedRemoved;
        entry.record.removed = 0;
        return RemoveOutcome::MarkNotStored;
    }
    // An entry that was never synchronized is deleted from its file and from the database's list.
    result = database.remove(entry);
    return result == 0 ? RemoveOutcome::Deleted : RemoveOutcome::Failed;
}

std::string removeEntries(TQVFileDatabase &database, const std::vector<TQVDBRecord *> &entries) {
    std::string kept;
    for (TQVDBRecord *e : entries) {
        if (!e) continue;
        // The name is read before removeEntry, because a delete that succeeds erases the entry
        // from the database's list.
        const std::string name = e->record.handheldName;
        int32_t result = 0;
        const RemoveOutcome outcome = removeEntry(database, *e, result);
        // Only entries that are still present are listed, one per line.
        if (outcome == RemoveOutcome::MarkNotStored || outcome == RemoveOutcome::Failed) kept += "\n" + name;
    }
    // An empty string means every non-null entry was removed or marked.
    return kept.empty() ? kept : "The following files could not be removed because their list is in use:" + kept;
}

}  // namespace desktop
