// The spreadsheet, word-processor and presentation conversions run in
// qvoffice, which drives LibreOffice.
#include "office_converters.h"

#include "error_record.h"
#include "format_routes.h"
#include "office_protocol.h"
#include "office_runner.h"
#include "status_codes.h"

#include <filesystem>

namespace qvplugin {

namespace {

// Written counts only when a regular file then stands at the destination; otherwise the outcome
// turns to Failed with "no file written". Every outcome other than Written fills the error record,
// naming `reported` rather than the working path.
OfficeOutcome runPresentationCommand(QVDP_Error *error, const char *command, const std::string &source,
                                     const std::string &destination, const std::string &reported) {
    OfficeReport report;
    OfficeOutcome outcome = pluginOfficeSession().run({command, source, destination}, &report);
    // The error_code overload keeps is_regular_file from throwing; an error reads as no file.
    std::error_code ec;
    if (outcome == OfficeOutcome::Written) {
        if (std::filesystem::is_regular_file(destination, ec)) return outcome;
        outcome = OfficeOutcome::Failed;
        report.why = "no file written";
    }
    // Only NotThisDocument gets its own code; Unavailable, TimedOut, NotPlaced and Failed all
    // become conversion errors.
    const int32_t code = outcome == OfficeOutcome::NotThisDocument ? qv::kNotFromThisDocument : qv::kConversionError;
    qv::setConversionError(error, code, qv::fileWithReason(reported, report.why));
    return outcome;
}

}  // namespace

bool runOfficeConversion(const std::string &source, const std::string &destination, int32_t sourceFormat,
                         int32_t destinationFormat, std::string *why) {
    // Other pairs return false without starting the session and leave `why` untouched.
    if (routeBetween(sourceFormat, destinationFormat).kind != RouteKind::Office) return false;
    OfficeReport report;
    // Formats travel as decimal text fields, e.g. 21 becomes "21".
    const OfficeOutcome outcome =
        pluginOfficeSession().run({qvoffice::kOfficeCommand, source, destination, std::to_string(sourceFormat),
                                   std::to_string(destinationFormat)},
                                  &report);
    std::error_code ec;
    const bool written = outcome == OfficeOutcome::Written && std::filesystem::is_regular_file(destination, ec);
    // Empty when written; otherwise the session's reason, or "no file written" when it gave none.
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

OfficeOutcome mergeDocsEdits(const std::string &edited, const std::string &base, const std::string &document,
                             int32_t format, std::string &why) {
    OfficeReport report;
    const OfficeOutcome outcome = pluginOfficeSession().run(
        {qvoffice::kDocsMergeCommand, edited, base, document, std::to_string(format)}, &report);
    // Unlike the conversions above, Written is taken from the answer alone, without checking the
    // document on disk.
    why = outcome == OfficeOutcome::Written ? std::string() : report.why.empty() ? "no answer" : report.why;
    return outcome;
}

}  // namespace qvplugin
