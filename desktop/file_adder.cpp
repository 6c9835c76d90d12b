/*
 * FileAdder turns desktop paths into new database entries. createEntry checks the file, finds a
 * plug-in that recognizes it, fills every field of a new record, rejects duplicates, names the
 * entry and inserts it. addFiles repeats that for each path and collects the results into an
 * AddReport. nameEntry is also used by moves and format changes: card names come straight from the
 * plug-in, while RAM names are made unique over all RAM entries and may go through the
 * FileNameQuestion. exhausted_ is set while naming and read by addFiles to end the batch.
 */
#include "file_adder.h"

#include "card_list.h"
#include "desktop_settings.h"
#include "desktop_text.h"
#include "guid.h"
#include "handheld_names.h"
#include "plugin_host.h"
#include "times.h"

#include <filesystem>

namespace desktop {

// Codes outside the enum give "Unknown error".
const char *addResultText(int32_t code) {
    switch (code) {
    case kAddAlreadyAdded: return "Already added";
    case kAddNotSupported: return "Not supported file format";
    case kAddAlreadyTransferred: return "Already transferred to Palm device";
    case kAddCanceled: return "Canceled";
    case kAddDatabaseError: return "Database error";
    case kAddNotAFile: return "The item is not a file";
    case kAddFileMissing: return "The file does not exist";
    case kAddFormatNotOffered: return "The handheld format is not offered for this file";
    case kAddPathTooLong: return "The path is too long (259 characters at most)";
    case kAddBadCardName: return "The name cannot be used on a memory card (a backslash or a line break)";
    default: return "Unknown error";
    }
}

AddTarget AddTarget::of(const TQVCard &card) { return {card.kind, card.identity}; }

FileAdder::FileAdder(const TQVPluginsList &plugins, TQVFileDatabase &database, const DesktopSettings &settings,
                     FileNameQuestion *question)
    : plugins_(plugins), database_(database), settings_(settings), question_(question) {}

// Every loaded entry is scanned, whatever its database. Entries with removed == 1 and the one
// whose id is *except do not count, and names compare ASCII case-insensitively, so "Notes" is
// taken by "NOTES".
bool FileAdder::ramNameTaken(const std::string &name, const qv::Guid *except) const {
    for (size_t i = 0; i < database_.count(); ++i) {
        const qv::SyncFileRecord &r = database_.at(i).record;
        if (except && r.recordId == *except) continue;
        if (r.locationKind == qv::kLocationRam && r.removed != 1 && sameText(r.handheldName, name)) return true;
    }
    return false;
}

bool FileAdder::nameEntry(TQVDBRecord &entry) {
    qv::SyncFileRecord &r = entry.record;
    const TQVPlugin *plugin = plugins_.pluginForFile(r.desktopPath);
    if (!plugin) return false;
    if (r.locationKind != qv::kLocationRam) {
        // Card names are taken as the plug-in gives them, with no uniqueness check here;
        // createEntry and EntryMover::move test them with validCardFileName afterwards.
        r.handheldName = plugin->cardEntryName(r.desktopPath, int32_t(r.handheldFormat));
        return true;
    }
    const std::string proposal = plugin->ramEntryName(r.desktopPath, int32_t(r.handheldFormat));
    // The entry's own name is not taken: a format change may keep it.
    const auto taken = [&](const std::string &n) { return ramNameTaken(n, &r.recordId); };
    // When makeNameUnique gives nothing, exhausted_ is set, and addFiles treats that as the end of
    // the batch.
    const auto unique = makeNameUnique(proposal, taken);
    if (!unique) {
        exhausted_ = true;
        return false;
    }
    std::string name = *unique;
    // A changed proposal, or one the handheld cannot take, goes to the user,
    // who is asked again while the answer is invalid or another entry has it.
    if (!sameText(name, proposal) || !validHandheldName(name, kMaxRamNameLength)) {
        // Each answer is checked against validity and the other RAM entries, and the user is asked
        // again until it passes or is cancelled.
        do {
            const auto answer = question_ ? question_->askFileName(name) : std::nullopt;
            if (!answer) return false;
            name = *answer;
        } while (!validHandheldName(name, kMaxRamNameLength) || taken(name));
    }
    r.handheldName = name;
    return true;
}

TQVDBRecord *FileAdder::createEntry(const AddTarget &target, const std::string &path, int32_t &code) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Because the status is taken with an error code, a path whose status cannot be read is
    // neither a directory nor existing, so it reports kAddFileMissing.
    if (std::filesystem::is_directory(status)) {
        code = kAddNotAFile;
        return nullptr;
    }
    if (!std::filesystem::exists(status)) {
        code = kAddFileMissing;
        return nullptr;
    }
    // Paths of QVDP_MAX_PATH bytes or more are refused; size counts bytes, not characters.
    if (path.size() >= QVDP_MAX_PATH) {
        code = kAddPathTooLong;
        return nullptr;
    }
    // Devices, pipes and sockets are not documents.
    if (!std::filesystem::is_regular_file(status)) {
        code = kAddNotAFile;
        return nullptr;
    }
    const TQVPlugin *plugin = plugins_.pluginForFile(path);
    // A plug-in that does not recognize the file is treated the same as no plug-in.
    const QVDP_Format *row = plugin ? plugin->recognize(path) : nullptr;
    if (!row) {
        code = kAddNotSupported;
        return nullptr;
    }
    auto entry = std::make_unique<TQVDBRecord>();
    // databaseIndex comes from the plug-in and selects which file list holds the entry.
    entry->databaseIndex = plugin->index;
    qv::SyncFileRecord &r = entry->record;
    r.recordId = platform::createGuid();
    r.dateAdded = platform::oleDateNow();
    r.desktopPath = path;
    const bool ram = target.kind == qv::kLocationRam;
    r.locationKind = target.kind;
    r.locationId = ram ? qv::Guid{} : target.identity;
    r.cardFolder = settings_.defCardDir;
    r.pluginId = uint32_t(plugin->pluginId());
    r.desktopFormat = uint32_t(row->id);
    r.desktopCategory = uint32_t(row->category);
    // When a chooser is set, its answer replaces the plug-in's default, and nullopt refuses the
    // file.
    if (chooser_) {
        const auto chosen = chooser_(*plugin, row->id);
        if (!chosen) {
            code = kAddFormatNotOffered;
            return nullptr;
        }
        r.handheldFormat = uint32_t(*chosen);
    } else {
        r.handheldFormat = uint32_t(plugin->defaultHandheldFormat(row->id));
    }
    r.handheldSize = 0;
    r.status = 0;
    r.palmCategory = palmCategory_;
    r.syncMode = uint32_t(ram ? settings_.palmSyncType : settings_.cardSyncType);
    // Formats that cannot be synchronized are always stored as copy-only, whatever the default
    // sync type.
    if (!plugins_.formatCanBeSynchronized(row->id)) r.syncMode = qv::kSyncCopyOnly;
    r.creationMark = qv::kCreatedByDesktop;
    r.syncedFileTime = 0;
    r.handheldStamp = 0;
    r.removed = 0;
    r.handheldFlags = 0;

    // This runs before naming, so a file already listed is refused without asking the name
    // question; insert checks again once the name is set.
    if (database_.duplicateCheck(*entry) != 0) {
        code = kAddAlreadyAdded;
        return nullptr;
    }
    if (!nameEntry(*entry)) {
        code = kAddCanceled;
        return nullptr;
    }
    if (!ram && !validCardFileName(r.handheldName)) {
        code = kAddBadCardName;
        return nullptr;
    }
    TQVDBRecord *stored = nullptr;
    // On success the database owns the entry, and stored points at it inside the database's list.
    const int32_t result = database_.insert(std::move(entry), &stored);
    if (result != 0) {
        // A duplicate found by insert reads as already added; any other refusal reads as a
        // database error.
        code = result == kDuplicateEntry ? kAddAlreadyAdded : kAddDatabaseError;
        return nullptr;
    }
    return stored;
}

AddReport FileAdder::addFiles(const AddTarget &target, const std::vector<std::string> &paths,
                              const std::function<bool(size_t done)> &proceed) {
    AddReport report;
    for (size_t i = 0; i < paths.size(); ++i) {
        // proceed receives the count of files handled so far, 0 before the first.
        if (proceed && !proceed(i)) {
            report.stopped = true;
            break;
        }
        const std::string &path = paths[i];
        int32_t code = 0;
        if (TQVDBRecord *entry = createEntry(target, path, code)) {
            report.added.push_back(entry);
            continue;
        }
        // The file that exhausted naming is not recorded in failures; callers such as addBatch
        // account for it from the counts.
        if (exhausted_) {
            report.stopped = true;
            break;
        }
        report.failures.push_back({fileNameOf(path), code});
    }
    return report;
}

}  // namespace desktop
