// Moving entries that were never synchronized between handheld RAM and the
// slots and cards of the user. There are four ways, which differ in what
// they reset besides the location:
//   BetweenLists   rows dragged from one list into the other: a new handheld
//                  name, status "Need sync", the target's default sync mode;
//   OntoTab        rows dropped on a card tab: nothing else changes;
//   MoveCommand    "Move File(s) to ..." of a list: a new handheld name;
//   LocationChoice the details' location selector: a new handheld name.
// A move stores an edited copy of the entry; when anything fails the entry
// and its database stay as they were, and the reason is an add result code
// (0 the place already has an entry of that name or file, 2 already
// transferred, 3 canceled, 4 database error).
#pragma once

#include "file_adder.h"

#include <cstdint>
#include <optional>

namespace desktop {

enum class MoveWay { BetweenLists, OntoTab, MoveCommand, LocationChoice };

// The heading of the failure list of a move command.
const char *moveFailuresHeading(MoveWay way);

// The entry lives at the place: RAM for a RAM entry, else the same kind and
// identity.
bool isAtPlace(const qv::SyncFileRecord &record, const AddTarget &place);

class EntryMover {
public:
    EntryMover(const TQVPluginsList &plugins, TQVFileDatabase &database, const DesktopSettings &settings,
               FileNameQuestion *question);

    // Moves the entry to the place; nullopt when it moved, else the code.
    std::optional<int32_t> move(TQVDBRecord &entry, const AddTarget &place, MoveWay way);

private:
    const TQVPluginsList &plugins_;
    TQVFileDatabase &database_;
    const DesktopSettings &settings_;
    FileAdder adder_;
};

}  // namespace desktop
