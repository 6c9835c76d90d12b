// The spreadsheet, word-processor and presentation conversions run in
// qvoffice, which drives LibreOffice.
#include "office_converters.h"

#include "error_record.h"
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

// A presentation command: false without a word in the error record when
// LibreOffice could not be run at all; a conversion that failed once it
// ran (refused, damaged, encrypted, killed at the time-out) is kind 5,
// code 17 with the destination.
bool runPresentationCommand(QVDP_Error *error, const char *command, const std::string &source,
                            const std::string &destination) {
    const OfficeOutcome outcome = runOfficeProgram({command, source, destination});
    if (outcome == OfficeOutcome::Unavailable) return false;
    std::error_code ec;
    if (outcome == OfficeOutcome::Written && std::filesystem::is_regular_file(destination, ec)) return true;
    qv::setConversionError(error, destination);
    return false;
}

}  // namespace

bool runOfficeConversion(const std::string &source, const std::string &destination, int32_t sourceFormat,
                         int32_t destinationFormat) {
    const bool spreadsheets = bothIn({21, 33, 34, 35, 36, 37}, sourceFormat, destinationFormat);
    const bool documents = bothIn({1, 38, 39}, sourceFormat, destinationFormat);
    if (!spreadsheets && !documents) return false;
    const OfficeOutcome outcome = runOfficeProgram({qvoffice::kOfficeCommand, source, destination,
                                                    std::to_string(sourceFormat), std::to_string(destinationFormat)});
    std::error_code ec;
    return outcome == OfficeOutcome::Written && std::filesystem::is_regular_file(destination, ec);
}

bool convertPresentationToSlides(QVDP_Error *error, const std::string &presentation, const std::string &slides) {
    return runPresentationCommand(error, qvoffice::kPresentationToSlidesCommand, presentation, slides);
}

bool convertSlidesToPresentation(QVDP_Error *error, const std::string &slides, const std::string &presentation) {
    return runPresentationCommand(error, qvoffice::kSlidesToPresentationCommand, slides, presentation);
}

}  // namespace qvplugin
