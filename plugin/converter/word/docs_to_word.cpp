#include "docs_to_word.h"

#include "byte_stream.h"
#include "conversion_results.h"
#include "word_writer.h"

#include <ctime>
#include <exception>
#include <new>

namespace conv {

uint32_t convertDocsToWord(const std::string &sourcePath, const std::string &destinationPath,
                           ConversionFailure *failure) {
    ConversionFailure ignored;
    ConversionFailure &reason = failure ? *failure : ignored;
    FileStream destination(destinationPath, FileStream::kWrite);
    if (!destination.isOpen()) {
        reason.note(kFailCannotCreateDestination, destinationPath);
        return resultCode(kFailCannotCreateDestination);
    }
    // The destination stays behind (empty) when the source cannot be opened.
    FileStream source(sourcePath, FileStream::kRead);
    if (!source.isOpen()) {
        reason.note(kFailCannotOpenSource, sourcePath);
        return resultCode(kFailCannotOpenSource);
    }
    try {
        convertDocsStreamToWord(source, destination, uint32_t(std::time(nullptr)), &reason);
    } catch (const std::bad_alloc &) {
        reason.note(kFailNoMemory);
    } catch (const std::exception &e) {
        reason.note(kFailUnexpected, e.what());
    }
    return resultCode(reason.code);
}

}  // namespace conv
