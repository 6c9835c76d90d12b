// The converters the conversion driver runs, behind one interface: Word
// documents to and from Docs files (the converter core), presentations to
// and from Slides files, and the spreadsheet and word-processor conversions
// done by the office programs. The driver runs the ones a pair's route
// (format_routes.h) names and turns their answers into the caller's error
// record;
// tests hand the driver converters of their own.
#pragma once

#include "conversion_results.h"
#include "qvdp_types.h"

#include <cstdint>
#include <string>

namespace qvplugin {

class DocumentConverters {
public:
    virtual ~DocumentConverters() = default;

    // 0, or a result code of the converter core (its text is the message the
    // user sees) with the reason in failure. The destination is created or
    // truncated first.
    virtual uint32_t wordToDocs(const std::string &source, const std::string &destination,
                                conv::ConversionFailure &failure) const = 0;
    virtual uint32_t docsToWord(const std::string &source, const std::string &destination,
                                conv::ConversionFailure &failure) const = 0;

    // true when the office program wrote the destination; false for every
    // failure, also for a pair of formats no program converts, with the
    // reason in `why`.
    virtual bool officeConversion(const std::string &source, const std::string &destination, int32_t sourceFormat,
                                  int32_t destinationFormat, std::string &why) const = 0;

    // true when the destination was written. A failed conversion fills the
    // error record: kind 5, naming `reported` (the file the user knows)
    // with the reason, code 17, or 18 (kNotFromThisDocument) when the
    // Slides file does not come from the presentation it is applied onto.
    virtual bool presentationToSlides(QVDP_Error *error, const std::string &presentation, const std::string &slides,
                                      const std::string &reported) const = 0;
    virtual bool slidesToPresentation(QVDP_Error *error, const std::string &slides, const std::string &presentation,
                                      const std::string &reported) const = 0;

    // The handheld's edits (`edited`, a Docs file) applied onto the desktop
    // document `document` of `format`, whose conversion to Docs is `base`.
    // Merged when the document was rewritten; otherwise it is as it was and
    // `why` says what stood in the way.
    enum class MergeAnswer { Merged, OfficeMissing, NotPlaced, Failed };
    virtual MergeAnswer docsMerge(const std::string &edited, const std::string &base, const std::string &document,
                                  int32_t format, std::string &why) const {
        (void)edited, (void)base, (void)document, (void)format;
        why = "no office program";
        return MergeAnswer::OfficeMissing;
    }
};

// The converters of this plug-in.
const DocumentConverters &pluginConverters();

}  // namespace qvplugin
