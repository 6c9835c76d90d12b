#include "conversion_driver.h"

#include "QVDPCommon.h"
#include "conversion_results.h"
#include "docs_container.h"
#include "error_record.h"
#include "format_ids.h"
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
using qv::kFormatExcel;
using qv::kFormatPalmDoc;
using qv::kFormatPresentation;
using qv::kFormatSlides;
using qv::kFormatWord;

// Desktop formats only the office programs read and write.
bool isLotusOrQuattro(int32_t format) { return format >= qv::kFormatLotusWks && format <= qv::kFormatQuattroPro; }
bool isWordPerfectOrHtml(int32_t format) { return format == qv::kFormatWordPerfect || format == qv::kFormatHtml; }

bool isOfficeToHandheld(int32_t from, int32_t to) {
    return (isLotusOrQuattro(from) && to == kFormatExcel) || (isWordPerfectOrHtml(from) && to == kFormatWord);
}
bool isOfficeFromHandheld(int32_t from, int32_t to) {
    return (from == kFormatExcel && isLotusOrQuattro(to)) || (from == kFormatWord && isWordPerfectOrHtml(to));
}

enum class Converter { None, WordToDocs, DocsToWord, PresentationToSlides, SlidesToPresentation, Office };

// A format of today and the 97 format of its family, either way round.
bool isTodayAndItsFamily(int32_t from, int32_t to) {
    return qv::officeFamilyOf(from) == to || qv::officeFamilyOf(to) == from;
}

Converter converterFor(int32_t from, int32_t to) {
    if (from == kFormatWord && to == kFormatDocs) return Converter::WordToDocs;
    if (from == kFormatDocs && to == kFormatWord) return Converter::DocsToWord;
    if (from == kFormatPresentation && to == kFormatSlides) return Converter::PresentationToSlides;
    if (from == kFormatSlides && to == kFormatPresentation) return Converter::SlidesToPresentation;
    if (isOfficeToHandheld(from, to) || isOfficeFromHandheld(from, to)) return Converter::Office;
    if (isTodayAndItsFamily(from, to)) return Converter::Office;
    return Converter::None;
}

// A format of today travels as the 97 format of its family: towards the
// handheld LibreOffice makes the 97 file and that file's own converter the
// handheld format (.docx -> Word -> Docs); back the other way round. The
// family in the middle, or kFormatNone when the pair is no such way.
int32_t familyBetween(int32_t from, int32_t to) {
    // The plug-in's own converters: Word and Docs, presentations and Slides.
    const auto ownConverter = [](int32_t a, int32_t b) {
        const Converter converter = converterFor(a, b);
        return converter != Converter::None && converter != Converter::Office;
    };
    const int32_t towardsHandheld = qv::officeFamilyOf(from);
    if (towardsHandheld != qv::kFormatNone && ownConverter(towardsHandheld, to)) return towardsHandheld;
    const int32_t towardsDesktop = qv::officeFamilyOf(to);
    if (towardsDesktop != qv::kFormatNone && ownConverter(from, towardsDesktop)) return towardsDesktop;
    return qv::kFormatNone;
}

// A desktop format of today and a handheld format it travels as: the 97
// format of its family, or what that format's own converter makes of it.
bool travelsAsItsFamily(int32_t desktopFormat, int32_t handheldFormat) {
    const int32_t family = qv::officeFamilyOf(desktopFormat);
    return family != qv::kFormatNone &&
           (family == handheldFormat || familyBetween(desktopFormat, handheldFormat) == family);
}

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

// Runs the converter the pair of formats needs from source into
// destination. A failure is a conversion error naming the converter's
// message or, for the office programs, `reported` (the file the user knows)
// with the reason when one is known. A failed conversion leaves no
// destination it created or truncated.
bool runConverter(const DocumentConverters &converters, QVDP_Error *error, Converter converter,
                  const std::string &source, const std::string &destination, int32_t from, int32_t to,
                  const std::string &reported) {
    const bool existed = fileExists(destination);
    bool ok = false;
    bool truncates = false;
    switch (converter) {
    case Converter::WordToDocs:
    case Converter::DocsToWord: {
        truncates = true;
        conv::ConversionFailure failure;
        const uint32_t result = converter == Converter::WordToDocs
                                    ? converters.wordToDocs(source, destination, failure)
                                    : converters.docsToWord(source, destination, failure);
        ok = !conv::resultFailed(result);
        std::string blamed;
        if (ok) break;
        if (const int err = fileFailureOf(result, source, destination, blamed))
            qv::setFileError(error, qv::kGeneralFileError, blamed, uint32_t(err));
        else
            qv::setConversionError(error, conversionMessage(result, failure));
        break;
    }
    case Converter::PresentationToSlides:
    case Converter::SlidesToPresentation: {
        const bool ran = converter == Converter::PresentationToSlides
                             ? converters.presentationToSlides(error, source, destination, reported)
                             : converters.slidesToPresentation(error, source, destination, reported);
        ok = ran && error->code == 0;
        // A converter that failed without a word wrote nothing: that is a
        // failed conversion, not an empty presentation.
        if (!ok && error->code == 0) qv::setConversionError(error, reported);
        break;
    }
    case Converter::Office: {
        std::string why;
        ok = converters.officeConversion(source, destination, from, to, why);
        // Why beside the file: LibreOffice missing, the file damaged,
        // protected or not of its format, no export to that format.
        if (!ok) qv::setConversionError(error, qv::fileWithReason(reported, why));
        break;
    }
    case Converter::None:
        qv::setConduitError(error, qv::kFormatNotSupported);
        return false;
    }
    if (!ok && (truncates || !existed)) ::unlink(destination.c_str());
    return ok;
}

// Runs the conversion the pair needs, through the 97 format of the family
// when a format of today is on the desktop side. The presentation converter
// writes into a copy of the desktop presentation (the destination, made
// ready by prepareDestPCFile): that copy is turned into the 97 format first.
bool runConversion(const DocumentConverters &converters, QVDP_Error *error, const std::string &source,
                   const std::string &destination, int32_t from, int32_t to, const std::string &reported) {
    const int32_t family = familyBetween(from, to);
    if (family == qv::kFormatNone)
        return runConverter(converters, error, converterFor(from, to), source, destination, from, to, reported);
    TemporaryFile middle(error);
    if (!middle.ok()) return false;
    // LibreOffice creates its output itself.
    middle.removeFile();
    if (family == qv::officeFamilyOf(from))
        return runConverter(converters, error, Converter::Office, source, middle.path(), from, family, reported) &&
               runConverter(converters, error, converterFor(family, to), middle.path(), destination, family, to,
                            reported);
    struct stat st {};
    if (from == kFormatSlides && ::stat(destination.c_str(), &st) == 0 && st.st_size > 0 &&
        !runConverter(converters, error, Converter::Office, destination, middle.path(), to, family, reported))
        return false;
    return runConverter(converters, error, converterFor(from, family), source, middle.path(), from, family,
                        reported) &&
           runConverter(converters, error, Converter::Office, middle.path(), destination, family, to, reported);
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
    const Converter converter = converterFor(desktopFormat, handheldFormat);
    const bool supported = converter == Converter::WordToDocs || converter == Converter::DocsToWord ||
                           converter == Converter::PresentationToSlides ||
                           isOfficeToHandheld(desktopFormat, handheldFormat) ||
                           travelsAsItsFamily(desktopFormat, handheldFormat);
    if (!supported) {
        qv::setConduitError(error, qv::kFormatNotSupported);
        return;
    }
    TemporaryFile temporary(error);
    if (!temporary.ok()) return;
    // The office programs create their output themselves.
    if (converter == Converter::Office) temporary.removeFile();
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
    const Converter converter = converterFor(handheldFormat, desktopFormat);
    const bool supported = converter == Converter::WordToDocs || converter == Converter::DocsToWord ||
                           converter == Converter::SlidesToPresentation ||
                           isOfficeFromHandheld(handheldFormat, desktopFormat) ||
                           travelsAsItsFamily(desktopFormat, handheldFormat);
    if (!supported) {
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
    runConversion(converters, error, temporary.path(), desktopFile, handheldFormat, desktopFormat, desktopFile);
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
        runConversion(converters, error, temporary.path(), desktopFile, handheldFormat, desktopFormat, desktopFile);
}

void prepareDestPCFile(QVDP_Error *error, const char *desktopFile, const char *temporaryFile, int32_t,
                       int32_t handheldFormat) {
    if (handheldFormat != kFormatSlides) return;
    if (badArguments(error, {desktopFile, temporaryFile})) return;
    const int in = platform::openFile(desktopFile, platform::Access::Read, platform::Disposition::OpenExisting,
                                      platform::Share::Read);
    if (in < 0) {
        // No presentation on the desktop yet: the conversion makes a new one.
        if (errno != ENOENT) qv::setSystemError(error, qv::kGeneralWindowsError, uint32_t(errno));
        return;
    }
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
    if (!ok) qv::setSystemError(error, qv::kGeneralWindowsError, uint32_t(ec.value() ? ec.value() : EIO));
}

}  // namespace qvplugin
