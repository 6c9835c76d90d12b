// Notes of the transfers a run has made, kept beside the desktop list
// ("<list>.done") until the run has written the desktop list. A run cut
// short after moving documents but before writing that list leaves its
// notes; the next run takes them into its entries before pairing, so it
// finds each pair in step (the handheld version and record id the entry was
// brought to, the time of the transfer) instead of seeing a change on both
// sides and keeping both versions twice. Each note is the entry's record as
// it stood after the transfer, with the desktop file's last-write time and
// size then: a desktop file changed since still counts as changed.
#pragma once

#include "conduit_context.h"

namespace conduit {

// Appends a note for the entry; failures are ignored (the note only spares
// the next run work it would otherwise redo).
void noteTransfer(const ConduitContext &context, const DesktopEntry &entry);

// Takes the notes a cut-short run left into the loaded entries: an entry
// the list still holds in its older state is brought to the noted one; an
// entry the list lacks is added (its desktop file must exist, and the list
// must not have been edited since), and a handheld item of its name that no
// entry owns is linked to it again.
void takeTransferNotes(ConduitContext &context);

// Removes the notes once the desktop list holds everything they say.
void forgetTransferNotes(const ConduitContext &context);

}  // namespace conduit
