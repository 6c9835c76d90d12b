// Keeping the handheld's file beside the desktop file instead of over it,
// when it cannot or must not replace it: the entry's format cannot be
// written (writeback_format.h), or the handheld's file is another document
// than the desktop file (a presentation beamed over the handheld's copy).
// The handheld's file becomes a new desktop file beside the listed one,
// under a numbered name when the name is taken, the listed file is left as
// it was, and the entry follows the new file from then on; one line of the
// HotSync log and the entry's status say so.
#pragma once

#include "conduit_context.h"

#include <string>

namespace conduit {

// Writes the item's file in `format` as a new file beside the entry's
// desktop file, converted afresh (not onto the desktop file), and moves the
// entry to it. `because` says why, after the file names in the log line.
// false when it failed (the error record says why); the entry and the
// desktop file are then as they were. `alsoNoted` as markSynchronized.
bool keepBeside(ConduitContext &context, DesktopEntry &entry, const HandheldItem &item, int32_t format,
                const std::string &because, QVDP_Error &error, const DesktopEntry *alsoNoted = nullptr);

// The log line of a kept file: the listed file, the new file and why.
std::string keptBesideLine(const std::string &listedFile, const std::string &keptFile, const std::string &because);

}  // namespace conduit
