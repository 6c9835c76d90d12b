/*
 * EntryMover moves an entry that was never synchronized to another RAM or card place. It edits a
 * copy, renames it through its own FileAdder (built over the same plug-ins, database, settings and
 * question) and stores it with updateFromCopy, so the entry changes only when the store succeeds.
 * Each failure maps to an add result code.
 */
#include "entry_moves.h"

#include "desktop_settings.h"
#include "handheld_names.h"
#include "plugin_host.h"

namespace desktop {

const char *moveFailuresHeading(MoveWay way) {
    // BetweenLists and OntoTab get the "cannot be moved" heading; the other two ways get the
    // location heading.
    return way == MoveWay::BetweenLists || way == MoveWay::OntoTab
               ? "The following files cannot be moved:"
               : "The location of the following files cannot be changed:";
}

bool isAtPlace(const qv::SyncFileRecord &record, const AddTarget &place) {
    // For RAM the identity is not compared, since RAM entries carry a zero location.
    if (place.kind == qv::kLocationRam) return record.locationKind == qv::kLocationRam;
    return record.locationKind == place.kind && record.locationId == place.identity;
}

EntryMover::EntryMover(const TQVPluginsList &plugins, TQVFileDatabase &database, const DesktopSettings &settings,
                       FileNameQuestion *question)
    : plugins_(plugins), database_(database), settings_(settings), adder_(plugins, database, settings, question) {}

std::optional<int32_t> EntryMover::move(TQVDBRecord &entry, const AddTarget &place, MoveWay way) {
    // The handheld has the file where it is now; every way refuses it, not
    // only those whose commands are open to synchronized entries.
    if (entry.synchronized()) return kAddAlreadyTransferred;
    TQVDBRecord copy = entry;
    qv::SyncFileRecord &r = copy.record;
    const bool ram = place.kind == qv::kLocationRam;
    r.locationKind = place.kind;
    // RAM copies get a zero location id, as isAtPlace and deleteCardEntries expect.
    r.locationId = ram ? qv::Guid{} : place.identity;
    if (way == MoveWay::BetweenLists) {
        r.status = 0;
        r.syncMode = uint32_t(ram ? settings_.palmSyncType : settings_.cardSyncType);
        // Formats that cannot be synchronized are forced to copy-only, as createEntry does for new
        // entries.
        if (!plugins_.formatCanBeSynchronized(int32_t(r.desktopFormat))) r.syncMode = qv::kSyncCopyOnly;
    }
    if (way != MoveWay::OntoTab) {
        // OntoTab keeps the name. The other ways name the copy again for its new place, which may
        // ask the user for a RAM name.
        if (!adder_.nameEntry(copy)) return kAddCanceled;
        if (!ram && !validCardFileName(r.handheldName)) return kAddBadCardName;
    }
    const int32_t stored = database_.updateFromCopy(copy, entry);
    // The copy keeps its recordId, so the duplicate check never matches the entry itself; a match
    // is another entry with the same file or name at the place.
    if (stored == kDuplicateEntry) return kAddAlreadyAdded;
    // Anything else that kept the store from happening is not a duplicate.
    if (stored != 0) return kAddDatabaseError;
    return std::nullopt;
}

}  // namespace desktop
