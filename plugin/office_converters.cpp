// The spreadsheet, word-processor and presentation conversions run in
// qvoffice, which drives LibreOffice.
#include "office_converters.h"

#include "error_record.h"
#include "format_ids.h"
#include "office_protocol.h"
#include "office_runner.h"
#include "status_codes.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

namespace qvplugin {

namespace {

bool bothIn(std::initializer_list<int32_t> family, int32_t a, int32_t b) {
    return std::find(family.begin(), family.end(), a) != family.end() &&
           std::find(family.begin(), family.end(), b) != family.end();
}

OfficeOutcome runPresentationCommand(QVDP_Error *error, const char *command, const std::string &source,
                                     const std::string &destination, const std::string &reported) {
    OfficeReport report;
    OfficeOutcome outcome = pluginOfficeSession().run({command, source, destination}, &report);
    std::error_code ec;
    if (outcome == OfficeOutcome::Written) {
        if (std::filesystem::is_regular_file(destination, ec)) return outcome;
        outcome = OfficeOutcome::Failed;
        report.why = "no file written";
    }
    const int32_t code = outcome == OfficeOutcome::NotThisDocument ? qv::kNotFromThisDocument : qv::kConversionError;
    qv::setConversionError(error, code, qv::fileWithReason(reported, report.why));
    return outcome;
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

OfficeOutcome convertPresentationToSlides(QVDP_Error *error, const std::string &presentation,
                                          const std::string &slides, const std::string &reported) {
    return runPresentationCommand(error, qvoffice::kPresentationToSlidesCommand, presentation, slides, reported);
}

OfficeOutcome convertSlidesToPresentation(QVDP_Error *error, const std::string &slides,
                                          const std::string &presentation, const std::string &reported) {
    return runPresentationCommand(error, qvoffice::kSlidesToPresentationCommand, slides, presentation, reported);
}

}  // namespace qvplugin
