// The "presentation-to-slides" command of qvoffice: a PowerPoint 97
// presentation becomes a Tarvoc Slides file. LibreOffice loads a working
// copy (never saved); the file gets the first slide's master name, the
// pictures of a blank and a title slide of that master, and per slide its
// text shapes as records and a picture of what remains once they are
// removed. Pictures are page-sized Windows metafiles exported in the run
// folder and drawn by the image module. The Slides file is written in the
// run folder and moved into the destination at the end.
#pragma once

#include "office_command.h"

#include <filesystem>
#include <string>

namespace qvoffice {

// An exit code of office_protocol.h; `why` says what failed.
// LibreOffice is started when `office` is not running yet.
int runPresentationToSlides(const std::filesystem::path &runFolder, OfficeInstance &office,
                            const std::filesystem::path &presentation, const std::filesystem::path &slides,
                            PhaseTimes &times, std::string &why);

}  // namespace qvoffice
