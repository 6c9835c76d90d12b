// Tells the HotSync Manager each file the run is done with: its handheld
// name, the way it went and how it ended, so that a long run shows progress
// while it lasts; a failure ends with the log's main line for it. Pairs that
// needed nothing are not told.
#pragma once

#include "qvdp_types.h"
#include "sync_lists.h"

namespace conduit {

void reportFileDone(const SyncPair &pair, const QVDP_Error &error);

}  // namespace conduit
