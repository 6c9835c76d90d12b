// The edits a user makes to listed entries, shared by every front end: the
// status shown for an entry (refreshed from its desktop file, never stored),
// adding a batch of files, renaming, the card folder, relinking a missing
// desktop file, the Palm category, choosing another handheld format, and
// removing entries. Each edit stores an edited copy, so that an entry whose
// store fails stays as it was, and answers what happened with the text the
// user is shown.
#pragma once

#include "file_adder.h"
#include "file_database.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace desktop {

class TQVPlugin;
class TQVPluginsList;

constexpr char kCannotChangeFormat[] = "Cannot change handheld format.";
constexpr char kAlreadySynchronizedText[] =
    "The selected file has already been synchronized. You can modify its properties on the Palm device. ";

// The status as shown: a missing desktop file reads 3 (unless the status is
// 11), a file that is back or was changed after the last transfer reads 0.
int32_t displayStatus(const TQVDBRecord &entry);

enum class EditProblem {
    None,
    BadInput,    // the value was refused before anything was stored
    NotStored,   // the database refused the change of `entry`
};

struct EditOutcome {
    EditProblem problem = EditProblem::None;
    std::string message;           // what to tell the user; empty without a problem
    TQVDBRecord *entry = nullptr;  // NotStored: the entry that kept its old value

    bool ok() const { return problem == EditProblem::None; }
};

// Adds the files in order, as the add commands do. Before each file
// proceed(files done), when given, may stop the batch (the user cancelled);
// a stopped batch, and one that ran out of unique names, reports every file
// from there on as cancelled.
AddReport addBatch(FileAdder &adder, const AddTarget &target, const std::vector<std::string> &paths,
                   const std::function<bool(size_t done)> &proceed = {});

// The handheld name: valid for the entry's place ("Invalid database name")
// and not another entry's ("A file with name ... already exists.").
EditOutcome renameEntry(TQVFileDatabase &database, TQVDBRecord &entry, const std::string &name);

// The card folder of each entry in turn ("Invalid Path"); the first entry
// that cannot take it stops the edit, the ones before keep it.
EditOutcome setCardFolder(TQVFileDatabase &database, const std::vector<TQVDBRecord *> &entries,
                          const std::string &folder);

// Another desktop file for the entry, of the same format; its status starts
// again at 0.
EditOutcome relinkEntry(const TQVPluginsList &plugins, TQVFileDatabase &database, TQVDBRecord &entry,
                        const std::string &path);

// The Palm category of each entry in turn; the first that cannot be stored
// stops the edit.
EditOutcome setPalmCategory(TQVFileDatabase &database, const std::vector<TQVDBRecord *> &entries,
                            uint32_t category);

// Gives the entry another handheld format, names it again (the question may
// be asked for a RAM entry) and stores it; false when naming or storing
// fails, the entry then unchanged. Choosing the current format changes nothing.
bool changeHandheldFormat(TQVFileDatabase &database, FileAdder &adder, TQVDBRecord &entry, int32_t handheldFormat);

enum class RemoveOutcome {
    Deleted,          // never synchronized: deleted from its database
    MarkedRemoved,    // synchronized: kept with the removal mark until the next HotSync
    MarkNotStored,    // synchronized, but the mark could not be stored: the entry stays unmarked
    Failed,           // the delete failed; the entry stays
};

// Removes an entry as the remove command does; result is the database's answer.
RemoveOutcome removeEntry(TQVFileDatabase &database, TQVDBRecord &entry, int32_t &result);

// Removes the entries (null ones skipped); empty when all went, else the
// message naming those that stay.
std::string removeEntries(TQVFileDatabase &database, const std::vector<TQVDBRecord *> &entries);

}  // namespace desktop
