#include "office_command.h"

#include "office_instance.h"
#include "office_pairs.h"
#include "office_protocol.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/XTypeDetection.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/uno/Sequence.hxx>
#include <osl/file.hxx>

#include <chrono>
#include <initializer_list>
#include <system_error>

namespace qvoffice {

namespace fs = std::filesystem;
using namespace css;
using rtl::OUString;

namespace {

class Stopwatch {
public:
    double lap() {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return seconds;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

OUString fileUrl(const fs::path &path) {
    OUString url;
    osl::FileBase::getFileURLFromSystemPath(OUString::fromUtf8(path.string().c_str()), url);
    return url;
}

std::string text(const OUString &value) { return value.toUtf8().getStr(); }

beans::PropertyValue property(const char *name, const uno::Any &value) {
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

uno::Sequence<beans::PropertyValue> properties(std::initializer_list<beans::PropertyValue> list) {
    return uno::Sequence<beans::PropertyValue>(list.begin(), sal_Int32(list.size()));
}

uno::Reference<uno::XInterface> service(const uno::Reference<uno::XComponentContext> &context, const char *name) {
    return context->getServiceManager()->createInstanceWithContext(OUString::createFromAscii(name), context);
}

// The detected type of the file, by its content ("" when none).
std::string detectedType(const uno::Reference<uno::XComponentContext> &context, const fs::path &file) {
    const uno::Reference<document::XTypeDetection> detection(service(context, "com.sun.star.document.TypeDetection"),
                                                             uno::UNO_QUERY_THROW);
    auto descriptor = properties({property("URL", uno::Any(fileUrl(file)))});
    return text(detection->queryTypeByDescriptor(descriptor, true));
}

bool hasFilter(const uno::Reference<uno::XComponentContext> &context, const char *filter) {
    const uno::Reference<container::XNameAccess> filters(service(context, "com.sun.star.document.FilterFactory"),
                                                         uno::UNO_QUERY_THROW);
    return filters->hasByName(OUString::createFromAscii(filter));
}

const ImportType *typeOfSource(const OfficePair &pair, const std::string &type) {
    for (const ImportType &candidate : pair.sourceTypes)
        if (type == candidate.type) return &candidate;
    return nullptr;
}

void closeDocument(const uno::Reference<lang::XComponent> &document) {
    try {
        const uno::Reference<util::XCloseable> closeable(document, uno::UNO_QUERY);
        if (closeable.is())
            closeable->close(true);
        else
            document->dispose();
    } catch (const uno::Exception &) {
        // LibreOffice is terminated next; an unclosed document goes with it.
    }
}

// Loads the file into a document of its own, without a window or a view:
// hidden views still build parts of the user interface, which LibreOffice
// without its user-interface files cannot. No interaction handler: a
// password-protected file fails at once. An empty reference when the
// filter refused the file.
uno::Reference<lang::XComponent> loadDocument(const uno::Reference<uno::XComponentContext> &context,
                                              const OfficePair &pair, const ImportType &type, const fs::path &file) {
    const uno::Reference<lang::XComponent> document(service(context, pair.documentService), uno::UNO_QUERY_THROW);
    const auto load = properties({property("URL", uno::Any(fileUrl(file))),
                                  property("FilterName", uno::Any(OUString::createFromAscii(type.filter))),
                                  property("ReadOnly", uno::Any(true)), property("Hidden", uno::Any(true))});
    try {
        uno::Reference<frame::XLoadable>(document, uno::UNO_QUERY_THROW)->load(load);
    } catch (const uno::Exception &) {
        closeDocument(document);
        return {};
    }
    return document;
}

// Moves the finished export into the destination: a rename where both lie
// on one file system, else a copy beside the destination renamed over it.
bool storeDestination(const fs::path &exported, const fs::path &destination, std::string &why) {
    std::error_code ec;
    fs::rename(exported, destination, ec);
    if (!ec) return true;
    const fs::path beside = destination.string() + ".qvoffice.tmp";
    fs::copy_file(exported, beside, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(beside, destination, ec);
    if (!ec) return true;
    fs::remove(beside, ec);
    why = "cannot write " + destination.string();
    return false;
}

}  // namespace

int runOfficeCommand(const fs::path &runFolder, OfficeInstance &office, const OfficeRequest &request,
                     PhaseTimes &times, std::string &why) {
    const std::optional<OfficePair> pair = findOfficePair(request.sourceFormat, request.destinationFormat);
    if (!pair) {
        why = "LibreOffice has no conversion from format " + std::to_string(request.sourceFormat) + " to format " +
              std::to_string(request.destinationFormat);
        return kExitFailed;
    }
    // LibreOffice works on a copy: the source is never opened by it, and
    // its lock files stay in the run folder. The working folder starts
    // empty, also when an earlier command of the same run left files.
    std::error_code ec;
    const fs::path work = runFolder / "work";
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    const fs::path copy = work / ("source" + request.source.extension().string());
    if (ec || !fs::copy_file(request.source, copy, fs::copy_options::overwrite_existing, ec)) {
        why = "cannot read " + request.source.string();
        return kExitFailed;
    }
    const fs::path exported = work / (std::string("converted.") + pair->extension);

    Stopwatch clock;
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
        const ImportType *importType = typeOfSource(*pair, type);
        if (!importType) {
            why = "the file is not of format " + std::to_string(request.sourceFormat) +
                  (type.empty() ? std::string(" (not recognised)") : " (LibreOffice takes it for " + type + ")");
            return kExitFailed;
        }
        if (!hasFilter(context, importType->filter)) {
            why = "this LibreOffice lacks the filter " + std::string(importType->filter);
            return kExitUnavailable;
        }
        const uno::Reference<lang::XComponent> document = loadDocument(context, *pair, *importType, copy);
        if (!document.is()) {
            // Without an interaction handler a password is never asked for:
            // a protected file fails here as a damaged one does.
            why = "LibreOffice could not load the file: damaged, or protected by a password";
            return kExitFailed;
        }
        times.load = clock.lap();

        auto store = properties({property("FilterName", uno::Any(OUString::createFromAscii(pair->exportFilter))),
                                 property("Overwrite", uno::Any(true))});
        if (pair->exportOptions) {
            store.realloc(3);
            store.getArray()[2] = property("FilterOptions", uno::Any(OUString::createFromAscii(pair->exportOptions)));
        }
        try {
            uno::Reference<frame::XStorable>(document, uno::UNO_QUERY_THROW)->storeToURL(fileUrl(exported), store);
        } catch (const uno::Exception &e) {
            closeDocument(document);
            why = "LibreOffice could not write the export: " + text(e.Message);
            return kExitFailed;
        }
        closeDocument(document);
        times.exportStep = clock.lap();
    } catch (const uno::Exception &e) {
        why = "LibreOffice failed: " + text(e.Message);
        return kExitFailed;
    }
    if (!fs::is_regular_file(exported, ec)) {
        why = "LibreOffice wrote no export";
        return kExitFailed;
    }
    const bool stored = storeDestination(exported, request.destination, why);
    fs::remove_all(work, ec);
    if (!stored) return kExitFailed;
    times.store = clock.lap();
    return kExitWritten;
}

}  // namespace qvoffice
