// The conversions the office programs carry out: spreadsheets through the
// spreadsheet program (formats 21 and 33 to 37), documents through the word
// processor (formats 1, 38 and 39) and presentations to and from Slides
// files through the presentation program. A program that is not installed
// makes its conversions fail with that reason.
#pragma once

#include "office_runner.h"
#include "qvdp_types.h"

#include <cstdint>
#include <string>

namespace qvplugin {

// true when the destination was written. Only the pairs whose route
// (format_routes.h) is the office program start anything. The conversions
// of a HotSync share one LibreOffice (the plug-in's office session). A
// failure's reason goes to `why` when given.
bool runOfficeConversion(const std::string &source, const std::string &destination, int32_t sourceFormat,
                         int32_t destinationFormat, std::string *why = nullptr);

// The presentation conversions; Written when the destination was written.
// Every other outcome fills the error record, kind 5, naming `reported`
// (the file the user knows) with the reason: "<reported> (<reason>)", code
// 17 (LibreOffice or qvoffice missing or not started, the file refused,
// damaged or encrypted, a hung conversion), or code 18
// (kNotFromThisDocument) when the Slides file does not come from the
// presentation it was to be applied onto.
OfficeOutcome convertPresentationToSlides(QVDP_Error *error, const std::string &presentation,
                                          const std::string &slides, const std::string &reported);
OfficeOutcome convertSlidesToPresentation(QVDP_Error *error, const std::string &slides,
                                          const std::string &presentation, const std::string &reported);

// The handheld's Docs file applied onto the desktop document (qvoffice's
// docs-merge, in the plug-in's office session); Written when `document`
// was rewritten, else `why` says why it was left as it was.
OfficeOutcome mergeDocsEdits(const std::string &edited, const std::string &base, const std::string &document,
                             int32_t format, std::string &why);

}  // namespace qvplugin
