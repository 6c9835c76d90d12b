#include "conversion_driver.h"

#include "QVDPCommon.h"
#include "conversion_results.h"
#include "docs_container.h"
#include "error_record.h"
#include "format_ids.h"
#include "format_routes.h"
#include "format_tables.h"
#include "palm_doc_file.h"
#include "shared_file.h"
#include "slides_container.h"
#include "status_codes.h"
#include "temp_files.h"
#include "temporary_file.h"

#include <cerrno>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qvplugin {

namespace {

using qv::kFormatDocs;
using qv::kFormatPalmDoc;
using qv::kFormatSlides;

bool fileExists(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool badArguments(QVDP_Error *error, std::initializer_list<const char *> texts) {
    for (const char *text : texts) {
        if (!text || !*text) {
            qv::setConduitError(error, qv::kBadParameters);
            return true;
        }
    }
    return false;
}

// The file-system failure behind a failed Word or Docs conversion, judged
// while its output is still on disk: a source that cannot be opened, a
// destination that cannot be opened for writing, or a destination folder
// left without room. 0 when the files are usable (the document itself was
// the trouble).
int fileFailureOf(uint32_t result, const std::string &source, const std::string &destination,
                  std::string &blamed) {
    if (result == conv::kResultCannotOpenSource) {
        blamed = source;
        const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        ::close(fd);
        return 0;
    }
    blamed = destination;
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    ::close(fd);
    const std::string::size_type slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : destination.substr(0, slash + 1);
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) == 0 && space.f_bavail == 0) return ENOSPC;
    return 0;
}

// The converter's message, with the reason beside it when one is known:
// "Bad or not supported file format (the piece table is damaged ...)".
std::string conversionMessage(uint32_t result, const conv::ConversionFailure &failure) {
    std::string message = conv::resultText(result);
    if (failure) message += " (" + failure.describe() + ")";
    return message;
}

// A converter's run from source into destination: a failure fills the
// error record and leaves no destination that the converter created or
// truncated.
template <typename Run>
bool runStep(const std::string &destination, bool truncates, Run run) {
    const bool existed = fileExists(destination);
    const bool ok = run();
    if (!ok && (truncates || !existed)) ::unlink(destination.c_str());
    return ok;
}

// One of the plug-in's own converters. A failure is a conversion error
// naming the converter's message or, for presentations, `reported` (the
// file the user knows) with the reason when one is known.
bool runOwnConverter(const DocumentConverters &converters, QVDP_Error *error, OwnConverter converter,
                     const std::string &source, const std::string &destination, const std::string &reported) {
    switch (converter) {
    case OwnConverter::WordToDocs:
    case OwnConverter::DocsToWord:
        return runStep(destination, true, [&] {
            conv::ConversionFailure failure;
            const uint32_t result = converter == OwnConverter::WordToDocs
                                        ? converters.wordToDocs(source, destination, failure)
                                        : converters.docsToWord(source, destination, failure);
            if (!conv::resultFailed(result)) return true;
            std::string blamed;
            if (const int err = fileFailureOf(result, source, destination, blamed))
                qv::setFileError(error, qv::kGeneralFileError, blamed, uint32_t(err));
            else
                qv::setConversionError(error, conversionMessage(result, failure));
            return false;
        });
    case OwnConverter::PresentationToSlides:
    case OwnConverter::SlidesToPresentation:
        return runStep(destination, false, [&] {
            const bool ran = converter == OwnConverter::PresentationToSlides
                                 ? converters.presentationToSlides(error, source, destination, reported)
                                 : converters.slidesToPresentation(error, source, destination, reported);
            const bool ok = ran && error->code == 0;
            // A converter that failed without a word wrote nothing: that is
            // a failed conversion, not an empty presentation.
            if (!ok && error->code == 0) qv::setConversionError(error, reported);
            return ok;
        });
    }
    return false;
}

// The office program from one format into the other; a failure names
// `reported` with the reason (LibreOffice missing, the file damaged,
// protected or not of its format, no export to that format).
bool runOffice(const DocumentConverters &converters, QVDP_Error *error, const std::string &source,
               const std::string &destination, int32_t from, int32_t to, const std::string &reported) {
    return runStep(destination, false, [&] {
        std::string why;
        const bool ok = converters.officeConversion(source, destination, from, to, why);
        if (!ok) qv::setConversionError(error, qv::fileWithReason(reported, why));
        return ok;
    });
}

// Runs the conversion the pair's route needs. Through a family: towards
// the handheld LibreOffice makes the 97 file and its own converter the
// handheld format (.docx -> Word -> Docs); back the other way round. The
// presentation converter writes into a copy of the desktop presentation
// (the destination, made ready by prepareDestPCFile): that copy is turned
// into the 97 format first.
bool runConversion(const DocumentConverters &converters, QVDP_Error *error, const std::string &source,
                   const std::string &destination, int32_t from, int32_t to, const std::string &reported) {
    const FormatRoute route = routeBetween(from, to);
    switch (route.kind) {
    case RouteKind::None:
    case RouteKind::Refused:
        qv::setConduitError(error, qv::kFormatNotSupported);
        return false;
    case RouteKind::Own:
        return runOwnConverter(converters, error, route.converter, source, destination, reported);
    case RouteKind::Office:
        return runOffice(converters, error, source, destination, from, to, reported);
    case RouteKind::ThroughFamily:
        break;
    }
    TemporaryFile middle(error);
    if (!middle.ok()) return false;
    // LibreOffice creates its output itself.
    middle.removeFile();
    if (route.direction == RouteDirection::ToHandheld)
        return runOffice(converters, error, source, middle.path(), from, route.family, reported) &&
               runOwnConverter(converters, error, route.converter, middle.path(), destination, reported);
    struct stat st {};
    if (from == kFormatSlides && ::stat(destination.c_str(), &st) == 0 && st.st_size > 0 &&
        !runOffice(converters, error, destination, middle.path(), to, route.family, reported))
        return false;
    return runOwnConverter(converters, error, route.converter, source, middle.path(), reported) &&
           runOffice(converters, error, middle.path(), destination, route.family, to, reported);
}

// The desktop formats a handheld's Docs file is merged into rather than
// converted over.
bool mergesIntoDesktopDocument(int32_t desktopFormat) {
    return desktopFormat == qv::kFormatWord || desktopFormat == qv::kFormatWordOpenXml ||
           desktopFormat == qv::kFormatOpenText || desktopFormat == qv::kFormatRichText;
}

bool holdsFile(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The handheld's Docs file merged into the desktop document the conduit
// copied into `document`: the base is what that document converts to now,
// which is what the handheld got. false, with the reason in `why`, when the
// document is left as it was.
bool mergeIntoDesktopDocument(const DocumentConverters &converters, const std::string &docs,
                              const std::string &document, int32_t format, std::string &why) {
    QVDP_Error baseError{};
    TemporaryFile base(&baseError);
    if (!base.ok()) {
        why = "the merge failed: no temporary file";
        return false;
    }
    base.removeFile();
    if (!runConversion(converters, &baseError, document, base.path(), format, kFormatDocs, document)) {
        why = "the merge failed: the desktop document does not convert (" + std::string(baseError.text) + ")";
        return false;
    }
    std::string reason;
    switch (converters.docsMerge(docs, base.path(), document, format, reason)) {
    case DocumentConverters::MergeAnswer::Merged: return true;
    case DocumentConverters::MergeAnswer::OfficeMissing: why = "LibreOffice is missing (" + reason + ")"; break;
    case DocumentConverters::MergeAnswer::NotPlaced:
        why = "the edits cannot be placed with confidence (" + reason + ")";
        break;
    case DocumentConverters::MergeAnswer::Failed: why = "the merge failed (" + reason + ")"; break;
    }
    return false;
}

// A handheld file converted into the desktop file. A Docs file whose
// desktop document the conduit put in place (the document keeps its
// formatting) is merged into it; when that cannot be done it is converted
// whole as before, and the error record, left without a code, carries the
// reason as a note for the HotSync log.
void convertBack(const DocumentConverters &converters, QVDP_Error *error, const std::string &source,
                 const std::string &destination, int32_t from, int32_t to, const std::string &reported) {
    std::string note;
    if (from == kFormatDocs && mergesIntoDesktopDocument(to) && holdsFile(destination)) {
        if (mergeIntoDesktopDocument(converters, source, destination, to, note)) return;
    }
    if (runConversion(converters, error, source, destination, from, to, reported) && error->code == 0 &&
        !note.empty())
        qv::setErrorText(error, note);
}

// The free-memory check before anything goes into handheld RAM: the file
// must fit with `reserve` bytes left free, else kind 1, code 14.
bool fitsOnHandheld(QVDP_Error *error, const std::string &file, int32_t reserve) {
    const int32_t fits = CheckAvailableSpaceOnPalmDevice(error, file.c_str(), reserve);
    if (error->code != 0) return false;
    if (!fits) qv::setConduitError(error, qv::kNotEnoughPalmMemory);
    return fits != 0;
}

bool writeStream(QVDP_Error *error, const std::string &file, const char *name, uint32_t creator, uint32_t type) {
    return StreamCopyFileToPalmDevice(error, file.c_str(), name, creator, type) != 0 && error->code == 0;
}

bool readStream(QVDP_Error *error, const char *name, const std::string &file) {
    return StreamCopyFileFromPalmDevice(error, file.c_str(), name) != 0 && error->code == 0;
}

// The desktop file written into handheld RAM in the container of its format.
void storeOnHandheld(QVDP_Error *error, const std::string &file, const char *name, const QVDP_Format &row) {
    if (row.id == kFormatPalmDoc)
        installPalmDocFile(error, file, name);
    else if (row.id == kFormatDocs)
        writeDocsContainer(error, file, name);
    else
        writeStream(error, file, name, row.creator, row.type);
}

}  // namespace

void convertFile(const DocumentConverters &converters, QVDP_Error *error, const char *sourceFile,
                 const char *destinationFile, int32_t sourceFormat, int32_t destinationFormat) {
    if (badArguments(error, {sourceFile, destinationFile})) return;
    runConversion(converters, error, sourceFile, destinationFile, sourceFormat, destinationFormat, sourceFile);
}

void convertToPalmDB(const DocumentConverters &converters, QVDP_Error *error, const char *desktopFile,
                     const char *databaseName, int32_t desktopFormat, int32_t handheldFormat,
                     int32_t bytesToKeepFree, uint32_t creator, uint32_t type) {
    if (badArguments(error, {desktopFile, databaseName})) return;
    const FormatRoute route = routeBetween(desktopFormat, handheldFormat);
    if (!route.carriesToHandheld()) {
        qv::setConduitError(error, qv::kFormatNotSupported);
        return;
    }
    TemporaryFile temporary(error);
    if (!temporary.ok()) return;
    // The office programs create their output themselves.
    if (route.kind == RouteKind::Office) temporary.removeFile();
    if (!runConversion(converters, error, desktopFile, temporary.path(), desktopFormat, handheldFormat, desktopFile))
        return;
    if (!fitsOnHandheld(error, temporary.path(), bytesToKeepFree)) return;
    switch (handheldFormat) {
    case kFormatDocs: writeDocsContainer(error, temporary.path(), databaseName); break;
    case kFormatSlides: writeSlidesContainer(error, temporary.path(), databaseName); break;
    default: writeStream(error, temporary.path(), databaseName, creator, type); break;
    }
}

void convertFromPalmDB(const DocumentConverters &converters, QVDP_Error *error, const char *databaseName,
                       const char *desktopFile, int32_t handheldFormat, int32_t desktopFormat) {
    if (badArguments(error, {databaseName, desktopFile})) return;
    if (!routeBetween(handheldFormat, desktopFormat).carriesToDesktop()) {
        qv::setConduitError(error, qv::kFormatNotSupported);
        return;
    }
    TemporaryFile temporary(error);
    if (!temporary.ok()) return;
    bool read = false;
    switch (handheldFormat) {
    case kFormatSlides: read = readSlidesContainer(error, databaseName, temporary.path()); break;
    case kFormatDocs: read = readDocsContainer(error, databaseName, temporary.path()); break;
    default: read = readStream(error, databaseName, temporary.path()); break;
    }
    if (!read) return;
    convertBack(converters, error, temporary.path(), desktopFile, handheldFormat, desktopFormat, desktopFile);
}

void copyToPalmDevice(const DocumentConverters &converters, QVDP_Error *error, const char *desktopFile,
                      const char *databaseName, int32_t desktopFormat, int32_t handheldFormat,
                      int32_t bytesToKeepFree) {
    const QVDP_Format *row = nullptr;
    if (QVGetFormat(handheldFormat, formatTable(), &row) != qv::kOk || !row) {
        qv::setConduitError(error, qv::kFormatNotSupported);
        return;
    }
    if (desktopFormat != handheldFormat) {
        convertToPalmDB(converters, error, desktopFile, databaseName, desktopFormat, handheldFormat, bytesToKeepFree,
                        row->creator, row->type);
        return;
    }
    if (badArguments(error, {desktopFile, databaseName})) return;
    if (!fitsOnHandheld(error, desktopFile, bytesToKeepFree)) return;
    storeOnHandheld(error, desktopFile, databaseName, *row);
}

void copyFromPalmDevice(const DocumentConverters &converters, QVDP_Error *error, const char *desktopFile,
                        const char *databaseName, int32_t desktopFormat, int32_t handheldFormat) {
    if (desktopFormat != handheldFormat) {
        convertFromPalmDB(converters, error, databaseName, desktopFile, handheldFormat, desktopFormat);
        return;
    }
    if (badArguments(error, {desktopFile, databaseName})) return;
    if (handheldFormat == kFormatPalmDoc)
        exportPalmDocFile(error, databaseName, desktopFile);
    else if (handheldFormat == kFormatDocs)
        readDocsContainer(error, databaseName, desktopFile);
    else
        readStream(error, databaseName, desktopFile);
}

void copyToPalmCard(const DocumentConverters &converters, QVDP_Error *error, const char *desktopFile,
                    uint32_t cardFile, int32_t desktopFormat, int32_t handheldFormat) {
    if (badArguments(error, {desktopFile})) return;
    if (desktopFormat == handheldFormat) {
        DirectCopyFileToPalmCard(error, desktopFile, cardFile);
        return;
    }
    TemporaryFile temporary(error);
    if (!temporary.ok()) return;
    if (runConversion(converters, error, desktopFile, temporary.path(), desktopFormat, handheldFormat, desktopFile))
        DirectCopyFileToPalmCard(error, temporary.c_str(), cardFile);
}

void copyFromPalmCard(const DocumentConverters &converters, QVDP_Error *error, const char *desktopFile,
                      uint32_t cardFile, int32_t desktopFormat, int32_t handheldFormat) {
    if (badArguments(error, {desktopFile})) return;
    if (desktopFormat == handheldFormat) {
        DirectCopyFileFromPalmCard(error, desktopFile, cardFile);
        return;
    }
    TemporaryFile temporary(error);
    if (!temporary.ok()) return;
    if (DirectCopyFileFromPalmCard(error, temporary.c_str(), cardFile) && error->code == 0)
        convertBack(converters, error, temporary.path(), desktopFile, handheldFormat, desktopFormat, desktopFile);
}

namespace {

// The desktop file copied into the temporary file through a temporary
// file of its own. 0, ENOENT when there is no desktop file, or the error.
// 0 when copied, kNoDesktopFile when there is none, else the errno of the
// read or the write that failed.
constexpr int kNoDesktopFile = -1;
int copyDesktopFile(const char *desktopFile, const char *temporaryFile) {
    const int in = platform::openFile(desktopFile, platform::Access::Read, platform::Disposition::OpenExisting,
                                      platform::Share::Read);
    if (in < 0) return errno == ENOENT ? kNoDesktopFile : errno;
    platform::AtomicFile out(temporaryFile);
    std::error_code ec;
    bool ok = out.open(ec);
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ec = std::error_code(errno, std::generic_category());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = out.write(buffer, size_t(n), ec);
    }
    platform::closeFile(in);
    if (ok) ok = out.commit(ec);
    return ok ? 0 : ec.value() ? ec.value() : EIO;
}

}  // namespace

void prepareDestPCFile(QVDP_Error *error, const char *desktopFile, const char *temporaryFile, int32_t desktopFormat,
                       int32_t handheldFormat) {
    const bool merged = handheldFormat == kFormatDocs && mergesIntoDesktopDocument(desktopFormat);
    if (handheldFormat != kFormatSlides && !merged) return;
    if (badArguments(error, {desktopFile, temporaryFile})) return;
    const int failure = copyDesktopFile(desktopFile, temporaryFile);
    // No presentation on the desktop yet: the conversion makes a new one. A
    // document to merge into that cannot be copied is converted over whole,
    // and that conversion tells what stands in its way.
    if (failure == 0 || failure == kNoDesktopFile) return;
    if (merged) {
        ::unlink(temporaryFile);
        return;
    }
    qv::setSystemError(error, qv::kGeneralWindowsError, uint32_t(failure));
}

}  // namespace qvplugin
