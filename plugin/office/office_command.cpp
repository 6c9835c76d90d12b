/*
 * Carries out the office command: the pair of formats is looked up, the source is copied into a
 * fresh work folder, LibreOffice is started if needed, the filters and the detected type are
 * checked, and the loaded document is stored with the export filter and delivered. Each phase's
 * time in `times` is one lap of a single stopwatch. The work-folder and delivery steps below are
 * shared with the other commands.
 */
#include "office_command.h"

#include "office_instance.h"
#include "office_pairs.h"
#include "office_protocol.h"

#include "uno_support.h"

#include <com/sun/star/frame/XStorable.hpp>

#include <system_error>

namespace qvoffice {

namespace fs = std::filesystem;
using namespace css;
using rtl::OUString;

int runOfficeCommand(const fs::path &runFolder, OfficeInstance &office, const OfficeRequest &request,
                     PhaseTimes &times, std::string &why) {
    // No pair means the conversion is never offered, so this is a failure rather than an
    // unavailable LibreOffice.
    const std::optional<OfficePair> pair = findOfficePair(request.sourceFormat, request.destinationFormat);
    if (!pair) {
        why = "LibreOffice has no conversion from format " + std::to_string(request.sourceFormat) + " to format " +
              std::to_string(request.destinationFormat);
        return kExitFailed;
    }
    fs::path copy;
    // The copy is made before LibreOffice starts, so an unreadable source fails without starting
    // it.
    if (!copyIntoRun(runFolder, request.source, std::string("source.") + pair->sourceExtension, copy, why))
        return kExitFailed;
    // The export sits beside the working copy, so the work folder's removal in deliverResult
    // clears both.
    const fs::path exported = copy.parent_path() / (std::string("converted.") + pair->extension);

    Stopwatch clock;
    // An instance kept running by an earlier command of the same run is reused.
    if (!office.running() && !office.start(why)) return kExitUnavailable;
    times.start = clock.lap();

    try {
        const auto &context = office.context();
        // A LibreOffice without the filters (Calc not installed) is the
        // program that cannot do the conversion at all.
        if (!hasFilter(context, pair->exportFilter) || !hasFilter(context, pair->sourceTypes.front().filter)) {
            why = "this LibreOffice lacks the filters of the conversion";
            return kExitUnavailable;
        }
        const std::string type = detectedType(context, copy);
        // The detected type must be one of the pair's source types, otherwise the file is reported
        // as not of the requested format.
        const ImportType *importType = findImportType(pair->sourceTypes, type);
        if (!importType) {
            why = notOfFormatText(request.sourceFormat, type);
            return kExitFailed;
        }
        if (!hasFilter(context, importType->filter)) {
            why = "this LibreOffice lacks the filter " + std::string(importType->filter);
            return kExitUnavailable;
        }
        ScopedDocument document(loadDocument(context, pair->documentService, importType->filter, copy, true));
        if (!document.is()) {
            // Without an interaction handler a password is never asked for:
            // a protected file fails here as a damaged one does.
            why = "LibreOffice could not load the file: damaged, or protected by a password";
            return kExitFailed;
        }
        times.load = clock.lap();

        auto store = properties({property("FilterName", uno::Any(OUString::createFromAscii(pair->exportFilter))),
                                 property("Overwrite", uno::Any(true))});
        // `properties` holds two entries, and a third slot is added only when the pair has export
        // options.
        if (pair->exportOptions) {
            store.realloc(3);
            store.getArray()[2] = property("FilterOptions", uno::Any(OUString::createFromAscii(pair->exportOptions)));
        }
        // This inner catch closes the document before the store failure is reported.
        try {
            uno::Reference<frame::XStorable>(document, uno::UNO_QUERY_THROW)->storeToURL(fileUrl(exported), store);
        } catch (const uno::Exception &e) {
            document.close();
            why = "LibreOffice could not write the export: " + utf8(e.Message);
            return kExitFailed;
        }
        document.close();
        times.exportStep = clock.lap();
    } catch (const uno::Exception &e) {
        why = "LibreOffice failed: " + utf8(e.Message);
        return kExitFailed;
    }
    return deliverResult(clock, times, exported, request.destination, why);
}

fs::path freshWorkFolder(const fs::path &runFolder) {
    std::error_code ec;
    const fs::path work = runFolder / "work";
    // Errors are not reported here; they show up when copying into the folder fails.
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    return work;
}

bool copyIntoRun(const fs::path &runFolder, const fs::path &source, const std::string &name, fs::path &copy,
                 std::string &why) {
    std::error_code ec;
    copy = freshWorkFolder(runFolder) / name;
    if (!ec && fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec)) return true;
    why = "cannot read " + source.string();
    return false;
}

int deliverResult(Stopwatch &clock, PhaseTimes &times, const fs::path &finished, const fs::path &destination,
                  std::string &why) {
    // The lap up to here is dropped, so `times.store` counts only the check and the storing.
    clock.lap();
    std::error_code ec;
    if (!fs::is_regular_file(finished, ec)) {
        why = "LibreOffice wrote nothing";
        return kExitFailed;
    }
    const bool stored = storeDestination(finished, destination, why);
    // The work folder goes whether or not storing succeeded; `times.store` is set only on success.
    fs::remove_all(finished.parent_path(), ec);
    if (!stored) return kExitFailed;
    times.store = clock.lap();
    return kExitWritten;
}

}  // namespace qvoffice
