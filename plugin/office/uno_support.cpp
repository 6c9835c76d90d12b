/*
 * Wraps the LibreOffice UNO calls the qvoffice commands share: paths become file URLs, property
 * sequences are built from initializer lists, and services are created through the context's
 * service manager. Type detection and the filter check ask the TypeDetection and FilterFactory
 * services. Loading creates an empty document service and loads the file into it, closing the
 * document again when loading throws. A finished file is moved into its destination by a rename,
 * or by a copy beside the destination that is then renamed over it.
 */
#include "uno_support.h"

#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/XTypeDetection.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <osl/file.hxx>

#include <system_error>

namespace qvoffice {

namespace fs = std::filesystem;
using namespace css;
using rtl::OUString;

// Measures from last_, which is set at construction or by the previous lap, then resets it, so
// successive laps add up to the whole elapsed time.
double Stopwatch::lap() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return seconds;
}

OUString fileUrl(const fs::path &path) {
    OUString url;
    osl::FileBase::getFileURLFromSystemPath(OUString::fromUtf8(path.string().c_str()), url);
    return url;
}

std::string utf8(const OUString &value) { return value.toUtf8().getStr(); }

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
    // The untyped result is queried by each caller; UNO_QUERY_THROW there turns a service lacking
    // the interface into an exception.
    return context->getServiceManager()->createInstanceWithContext(OUString::createFromAscii(name), context);
}

std::string detectedType(const uno::Reference<uno::XComponentContext> &context, const fs::path &file) {
    const uno::Reference<document::XTypeDetection> detection(service(context, "com.sun.star.document.TypeDetection"),
                                                             uno::UNO_QUERY_THROW);
    auto descriptor = properties({property("URL", uno::Any(fileUrl(file)))});
    // The descriptor is a named local because the call takes it as an in/out parameter; true
    // allows deep detection from the content.
    return utf8(detection->queryTypeByDescriptor(descriptor, true));
}

bool hasFilter(const uno::Reference<uno::XComponentContext> &context, const char *filter) {
    const uno::Reference<container::XNameAccess> filters(service(context, "com.sun.star.document.FilterFactory"),
                                                         uno::UNO_QUERY_THROW);
    return filters->hasByName(OUString::createFromAscii(filter));
}

void closeDocument(const uno::Reference<lang::XComponent> &document) {
    if (!document.is()) return;
    try {
        // UNO_QUERY, not THROW: a document without XCloseable falls back to dispose.
        const uno::Reference<util::XCloseable> closeable(document, uno::UNO_QUERY);
        if (closeable.is())
            closeable->close(true);
        else
            document->dispose();
    } catch (const uno::Exception &) {
        // LibreOffice is terminated next; an unclosed document goes with it.
    }
}

uno::Reference<lang::XComponent> loadDocument(const uno::Reference<uno::XComponentContext> &context,
                                              const char *documentService, const char *filter, const fs::path &file,
                                              bool readOnly) {
    const uno::Reference<lang::XComponent> document(service(context, documentService), uno::UNO_QUERY_THROW);
    const auto load = properties({property("URL", uno::Any(fileUrl(file))),
                                  property("FilterName", uno::Any(OUString::createFromAscii(filter))),
                                  property("ReadOnly", uno::Any(readOnly)), property("Hidden", uno::Any(true))});
    try {
        // A refusing filter or an encrypted file throws here; the half-loaded document is closed
        // so none stays open, and the empty reference tells the caller.
        uno::Reference<frame::XLoadable>(document, uno::UNO_QUERY_THROW)->load(load);
    } catch (const uno::Exception &) {
        closeDocument(document);
        return {};
    }
    return document;
}

bool storeDestination(const fs::path &finished, const fs::path &destination, std::string &why) {
    std::error_code ec;
    fs::rename(finished, destination, ec);
    if (!ec) return true;
    // A name beside the destination keeps the final rename on one file system, e.g. /x/deck.odp is
    // copied to /x/deck.odp.qvoffice.tmp first, overwriting a stale one.
    const fs::path beside = destination.string() + ".qvoffice.tmp";
    fs::copy_file(finished, beside, fs::copy_options::overwrite_existing, ec);
    // Runs only when the copy succeeded; the finished file stays where it was on this path.
    if (!ec) fs::rename(beside, destination, ec);
    if (!ec) return true;
    fs::remove(beside, ec);
    why = "cannot write " + destination.string();
    return false;
}

}  // namespace qvoffice
