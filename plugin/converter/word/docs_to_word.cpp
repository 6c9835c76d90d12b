/*
 * Opens the destination and then the source by path, hands both streams to convertDocsStreamToWord
 * with a picture id seed, and turns a thrown exception into a noted failure. The result code is
 * derived from the recorded failure reason.
 */
#include "docs_to_word.h"

#include "byte_stream.h"
#include "conversion_results.h"
#include "word_writer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <new>

namespace conv {

uint32_t pictureIdSeed() {
    // SOURCE_DATE_EPOCH (seconds, decimal) stands for the clock when set,
    // so the same input gives the same bytes.
    if (const char *epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        char *end = nullptr;
        errno = 0;
        unsigned long long seconds = std::strtoull(epoch, &end, 10);
        // The isdigit test rejects a leading space, sign or plus, which strtoull would accept. The
        // *end test rejects trailing text such as "12s". A value above 2^32-1 keeps only its low
        // 32 bits.
        if (*end == '\0' && errno == 0 && std::isdigit(static_cast<unsigned char>(*epoch))) return uint32_t(seconds);
    }
    return uint32_t(std::time(nullptr));
}

uint32_t convertDocsToWord(const std::string &sourcePath, const std::string &destinationPath,
                           ConversionFailure *failure) {
    ConversionFailure ignored;
    // Without a caller's object, notes go to a local one, so every later note has a target.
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
        convertDocsStreamToWord(source, destination, pictureIdSeed(), &reason);
    } catch (const std::bad_alloc &) {
        reason.note(kFailNoMemory);
    } catch (const std::exception &e) {
        reason.note(kFailUnexpected, e.what());
    }
    // The code is read from reason.code, whether it was noted inside the stream conversion or by
    // the handlers above.
    return resultCode(reason.code);
}

}  // namespace conv
