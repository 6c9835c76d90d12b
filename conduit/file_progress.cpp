/*
 * Turns a finished pair into a progress report for the HotSync Manager: the handheld name, the way
 * its action went, and either "done" or the error's main line flattened onto one line. A pair with
 * no action and no error is not reported, and any exception while reporting is swallowed.
 */
#include "file_progress.h"

#include "conduit_log.h"
#include "hotsync_log.h"

namespace conduit {

namespace {

const char *directionOf(SyncAction action) {
    switch (action) {
    case SyncAction::UpdateHandheld:
    case SyncAction::CreateHandheld: return "to the handheld";
    case SyncAction::UpdateDesktop:
    case SyncAction::CreateDesktop: return "to the desktop";
    case SyncAction::KeepBoth: return "both versions kept";
    default: return "not moved";
    }
}

// The log's main line of an error, its line breaks made spaces.
std::string oneLine(std::string text) {
    // Line breaks become spaces, then each run of spaces shrinks to one. Example: "a\r\nFile : b"
    // becomes "a  File : b", then "a File : b".
    for (char &c : text)
        if (c == '\r' || c == '\n') c = ' ';
    std::string single;
    for (char c : text)
        if (c != ' ' || single.empty() || single.back() != ' ') single += c;
    return single;
}

}  // namespace

void reportFileDone(const SyncPair &pair, const QVDP_Error &error) {
    // A nonzero code, or any kind other than QVDP_KIND_NONE, counts as a failure.
    const bool failed = error.code != 0 || error.kind != QVDP_KIND_NONE;
    if (pair.action == SyncAction::None && !failed) return;
    try {
        palm::hslog::FileProgress progress;
        // The handheld item's name is preferred over the desktop entry's; a pair with neither
        // leaves the name unset.
        if (pair.item) progress.name = pair.item->record.name;
        else if (pair.entry) progress.name = pair.entry->record.handheldName;
        progress.direction = directionOf(pair.action);
        progress.result = failed ? oneLine(errorLine(error)) : "done";
        palm::hslog::reportFileDone(progress);
    } catch (...) {
        // Progress is for show; it never stops a run.
    }
}

}  // namespace conduit
