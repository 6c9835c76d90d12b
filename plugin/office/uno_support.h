// What the qvoffice commands share when they talk to LibreOffice: file
// URLs, property lists, services, the detected type of a file, loading a
// document without a view, closing it, and moving a finished file into its
// destination. Also the stopwatch that times a command's phases.
#pragma once

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace qvoffice {

class Stopwatch {
public:
    // Seconds since the last lap (or the start).
    double lap();

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

rtl::OUString fileUrl(const std::filesystem::path &path);
std::string utf8(const rtl::OUString &value);

css::beans::PropertyValue property(const char *name, const css::uno::Any &value);
css::uno::Sequence<css::beans::PropertyValue> properties(std::initializer_list<css::beans::PropertyValue> list);

css::uno::Reference<css::uno::XInterface> service(const css::uno::Reference<css::uno::XComponentContext> &context,
                                                  const char *name);

// LibreOffice's type of the file, by its content ("" when none).
std::string detectedType(const css::uno::Reference<css::uno::XComponentContext> &context,
                         const std::filesystem::path &file);
bool hasFilter(const css::uno::Reference<css::uno::XComponentContext> &context, const char *filter);

// Loads the file into a new document of the service, without a window or a
// view: hidden views still build parts of the user interface, which
// LibreOffice without its user-interface files cannot. No interaction
// handler: a password-protected file fails at once. An empty reference when
// the filter refused the file.
css::uno::Reference<css::lang::XComponent> loadDocument(
    const css::uno::Reference<css::uno::XComponentContext> &context, const char *documentService,
    const char *filter, const std::filesystem::path &file, bool readOnly);

// Closes (or disposes) the document; failures are ignored, as LibreOffice
// is terminated next.
void closeDocument(const css::uno::Reference<css::lang::XComponent> &document);

// A loaded document that is closed when its guard ends, on every path (an
// exception included): a serving LibreOffice keeps no document of an
// earlier command open.
class ScopedDocument {
public:
    using Reference = css::uno::Reference<css::lang::XComponent>;
    ScopedDocument() = default;
    explicit ScopedDocument(Reference document) : document_(std::move(document)) {}
    ~ScopedDocument() { close(); }
    ScopedDocument(const ScopedDocument &) = delete;
    ScopedDocument &operator=(const ScopedDocument &) = delete;
    ScopedDocument &operator=(ScopedDocument &&other) noexcept {
        if (this != &other) {
            close();
            document_ = std::move(other.document_);
            other.document_.clear();
        }
        return *this;
    }

    bool is() const { return document_.is(); }
    operator const Reference &() const { return document_; }
    void close() {
        closeDocument(document_);
        document_.clear();
    }

private:
    Reference document_;
};

// Moves a finished file into the destination: a rename where both lie on
// one file system, else a copy beside the destination renamed over it.
bool storeDestination(const std::filesystem::path &finished, const std::filesystem::path &destination,
                      std::string &why);

}  // namespace qvoffice
