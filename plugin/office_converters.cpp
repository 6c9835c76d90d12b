// The spreadsheet and word-processor conversions run in qvoffice, which
// drives LibreOffice. The presentation converters need the presentation
// program's picture export; until that is there they fail as they do where
// the program is not installed.
#include "office_converters.h"

#include "format_ids.h"
#include "office_protocol.h"
#include "office_runner.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

namespace qvplugin {

namespace {

bool bothIn(std::initializer_list<int32_t> family, int32_t a, int32_t b) {
    return std::find(family.begin(), family.end(), a) != family.end() &&
           std::find(family.begin(), family.end(), b) != family.end();
}

}  // namespace

bool runOfficeConversion(const std::string &source, const std::string &destination, int32_t sourceFormat,
                         int32_t destinationFormat, std::string *why) {
    const bool spreadsheets = bothIn({21, 33, 34, 35, 36, 37}, sourceFormat, destinationFormat);
    const bool documents = bothIn({1, 38, 39}, sourceFormat, destinationFormat);
    const bool today = qv::officeFamilyOf(sourceFormat) == destinationFormat ||
                       qv::officeFamilyOf(destinationFormat) == sourceFormat;
    if (!spreadsheets && !documents && !today) return false;
    OfficeReport report;
    const OfficeOutcome outcome =
        pluginOfficeSession().run({qvoffice::kOfficeCommand, source, destination, std::to_string(sourceFormat),
                                   std::to_string(destinationFormat)},
                                  &report);
    std::error_code ec;
    const bool written = outcome == OfficeOutcome::Written && std::filesystem::is_regular_file(destination, ec);
    if (why) *why = written ? std::string() : report.why.empty() ? std::string("no file written") : report.why;
    return written;
}

bool convertPresentationToSlides(QVDP_Error *, const std::string &, const std::string &) { return false; }

bool convertSlidesToPresentation(QVDP_Error *, const std::string &, const std::string &) { return false; }

}  // namespace qvplugin
