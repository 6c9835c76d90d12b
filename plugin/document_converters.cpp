/*
 * Binds the converter interface to the plug-in's converter functions. Each method forwards its
 * arguments unchanged to one function and reshapes only that function's answer. pluginConverters
 * hands every caller the same single instance.
 */
#include "document_converters.h"

#include "docs_to_word.h"
#include "office_converters.h"
#include "word_to_docs.h"

namespace qvplugin {

namespace {

// Has no state of its own, so the one instance can serve every caller.
class PluginConverters final : public DocumentConverters {
public:
    uint32_t wordToDocs(const std::string &source, const std::string &destination,
                        conv::ConversionFailure &failure) const override {
        // The failure record is passed as a pointer to the caller's reference, so the converter
        // core writes the reason straight into the caller's object.
        return conv::convertWordToDocs(source, destination, &failure);
    }
    uint32_t docsToWord(const std::string &source, const std::string &destination,
                        conv::ConversionFailure &failure) const override {
        return conv::convertDocsToWord(source, destination, &failure);
    }
    bool officeConversion(const std::string &source, const std::string &destination, int32_t sourceFormat,
                          int32_t destinationFormat, std::string &why) const override {
        return runOfficeConversion(source, destination, sourceFormat, destinationFormat, &why);
    }
    bool presentationToSlides(QVDP_Error *error, const std::string &presentation, const std::string &slides,
                              const std::string &reported) const override {
        // Only OfficeOutcome::Written counts as success, and any other outcome becomes false. The
        // same holds for slidesToPresentation below.
        return convertPresentationToSlides(error, presentation, slides, reported) == OfficeOutcome::Written;
    }
    bool slidesToPresentation(QVDP_Error *error, const std::string &slides, const std::string &presentation,
                              const std::string &reported) const override {
        return convertSlidesToPresentation(error, slides, presentation, reported) == OfficeOutcome::Written;
    }
    MergeAnswer docsMerge(const std::string &edited, const std::string &base, const std::string &document,
                          int32_t format, std::string &why) const override {
        // Three outcomes map one-to-one onto MergeAnswer. Any other enumerator of OfficeOutcome
        // falls to Failed through the default branch.
        switch (mergeDocsEdits(edited, base, document, format, why)) {
        case OfficeOutcome::Written: return MergeAnswer::Merged;
        case OfficeOutcome::Unavailable: return MergeAnswer::OfficeMissing;
        case OfficeOutcome::NotPlaced: return MergeAnswer::NotPlaced;
        default: return MergeAnswer::Failed;
        }
    }
};

}  // namespace

const DocumentConverters &pluginConverters() {
    // A function-local static is built once, on the first call, with initialization that C++11
    // makes thread-safe. It lives until the program exits, so the returned reference never
    // dangles.
    static const PluginConverters converters;
    return converters;
}

}  // namespace qvplugin
