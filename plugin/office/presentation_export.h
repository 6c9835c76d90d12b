// The "slides-to-presentation" command of qvoffice: a handheld's Slides
// file applied back onto a presentation. The Slides file is read and
// checked whole (records and slide order) before LibreOffice starts, so a
// damaged one leaves the presentation untouched. The destination, when it
// holds a presentation, is the desktop copy the handheld's slides are
// applied onto; otherwise a new 4:3 presentation is made (from the named
// design template when LibreOffice's installation has one of that name).
//
// Each slide record finds the desktop slide it was made from by the number
// it keeps (planSlides): desktop slides no record names go, a moved slide
// moves with its graphics, notes and animations, and a slide the handheld
// made is added where it stands on the handheld. A matched slide whose
// text records and notes are what the desktop slide gives already is left
// as it is; in a changed one only the text shapes that changed are
// replaced by the records' (all of them when their number changed). A Slides file none of whose slides matches its desktop slide
// comes from another presentation: it is answered kExitNotThisDocument and
// nothing is written. LibreOffice cannot move slides in a document without a view,
// so a new order is made in the flat OpenDocument form, reloaded and saved.
// When nothing changed at all the destination is not rewritten. The result
// is saved as PowerPoint 97 in the run folder and moved into the
// destination at the end.
#pragma once

#include "office_command.h"

#include <filesystem>
#include <string>

namespace qvoffice {

// An exit code of office_protocol.h; `why` says what failed.
// LibreOffice is started when `office` is not running yet.
int runSlidesToPresentation(const std::filesystem::path &runFolder, OfficeInstance &office,
                            const std::filesystem::path &slides, const std::filesystem::path &presentation,
                            PhaseTimes &times, std::string &why);

}  // namespace qvoffice
