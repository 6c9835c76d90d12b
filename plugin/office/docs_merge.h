// The "docs-merge" command of qvoffice: a Docs file edited on the handheld
// applied onto the desktop document it was made from, changing only what
// was edited. BASE is the Docs file the desktop document converts to (what
// the handheld got), EDITED the handheld's. The desktop document is loaded
// with the import filter of its format; its body paragraphs and table cell
// paragraphs, in order, must read as the base's (else nothing is written
// and the answer is kExitNotPlaced), and so must the plan of the edits
// (planDocsMerge). A changed paragraph has the edited stretch of its text
// replaced and the character formats set where they differ, inside its own
// paragraph; a new paragraph is split off its neighbour, whose style it
// takes; a removed one goes (a table that loses all its paragraphs goes
// whole). Everything else of the document (headers and
// footers, notes, comments, tracked changes, fields, pictures, styles,
// sections) is left to LibreOffice to keep as it loaded it. The result
// must read as the edited document, or nothing is written; it is stored
// with the format's export filter in the run folder and moved over
// DOCUMENT at the end.
#pragma once

#include "office_command.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qvoffice {

// An exit code of office_protocol.h; `why` says what failed.
int runDocsMerge(const std::filesystem::path &runFolder, OfficeInstance &office, const std::filesystem::path &edited,
                 const std::filesystem::path &base, const std::filesystem::path &document, int32_t format,
                 PhaseTimes &times, std::string &why);

}  // namespace qvoffice
