/*
 * Converts a Word compound file into a Docs stream. convertWordToDocs opens both files and reads a
 * source of up to 64 MiB into a memory stream, then hands it to convertStorage. convertStorage
 * opens the compound storage, wraps each document stream it finds in a DocumentStreamSource, and
 * passes them to convertWordStreams, which writes through a buffer. Internal codes become result
 * codes through resultFromInternal, and an allocation failure during the conversion becomes
 * kWordNoMemory.
 */
#include "word_to_docs.h"

#include "buffered_stream.h"
#include "compound_file.h"
#include "conversion_results.h"
#include "docs_stream.h"
#include "word_reader.h"

#include <memory>
#include <new>
#include <optional>

namespace conv {

bool DocumentStreamSource::readAt(uint64_t offset, void *buffer, size_t count) {
    uint64_t total = size();
    // The range test is written so that offset + count cannot overflow: count is compared with the
    // room left after offset. For example, size 100, offset 90 and count 20 fail because 20 > 10.
    if (offset > total || count > total - offset) return false;
    if (stream_.seek(int64_t(offset), ByteStream::kBegin) != int64_t(offset)) return false;
    // A short read makes readAt return false. The stream's error state is cleared either way, so a
    // later readAt can still seek and read.
    bool complete = stream_.read(buffer, 1, count) == count;
    stream_.clearError();
    return complete;
}

namespace {

// 64 << 20 is 64 MiB; a source of this size or smaller is read into memory whole.
constexpr int64_t kWholeSourceLimit = 64 << 20;

int convertStorage(ByteStream &source, ByteStream &destination) {
    if (!isCompoundFile(source)) return kWordNotCompound;
    std::unique_ptr<CompoundStorage> storage = openStorage(source);
    if (!storage) return kWordNotCompound;

    // The sources live in this frame for the whole of convertWordStreams. found[i] stays null for
    // a stream the storage does not have.
    std::optional<DocumentStreamSource> sources[kWordStreamCount];
    WordSource *found[kWordStreamCount] = {};
    for (int i = 0; i < kWordStreamCount; ++i) {
        if (DocumentStream *s = storage->openDocumentStream(i)) {
            sources[i].emplace(*s);
            found[i] = &*sources[i];
        }
    }
    WordStreams streams;
    streams.wordDocument = found[kWordDocumentStream];
    streams.table0 = found[kTable0Stream];
    streams.table1 = found[kTable1Stream];
    streams.data = found[kDataStream];

    // Records are small; the file gets them in large pieces.
    BufferedStream buffered(destination);
    DocsStream out(buffered);
    int result = convertWordStreams(streams, out);
    // A failed flush only replaces a success, so an earlier conversion error code is kept over the
    // write failure.
    if (!buffered.flush() && result == kWordOk) result = kWordWriteFailed;
    return result;
}

}  // namespace

uint32_t convertWordToDocs(const std::string &sourcePath, const std::string &destinationPath) {
    FileStream file(sourcePath, FileStream::kRead);
    if (!file.isOpen()) return kResultCannotOpenSource;
    FileStream destination(destinationPath, FileStream::kWrite);
    if (!destination.isOpen()) return kResultCannotCreateDestination;
    int internal = kWordOk;
    try {
        // The reader makes many small reads all over the file: a file of
        // ordinary size is read whole once, a larger one where it lies.
        std::optional<MemoryStream> whole;
        if (file.size() <= kWholeSourceLimit) {
            std::vector<uint8_t> bytes = readAll(file);
            // The memory copy is used only when readAll returned every byte; otherwise the file is
            // read in place.
            if (int64_t(bytes.size()) == file.size()) whole.emplace(std::move(bytes));
        }
        // The cast gives both branches of the conditional the common type ByteStream&.
        ByteStream &source = whole ? static_cast<ByteStream &>(*whole) : file;
        internal = convertStorage(source, destination);
    } catch (const std::bad_alloc &) {
        internal = kWordNoMemory;
    }
    return resultFromInternal(internal);
}

}  // namespace conv
