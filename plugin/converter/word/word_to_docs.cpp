/*
 * Turns a Word 97 compound file into a Docs file. convertWordToDocs opens the source and creates
 * the destination, reads a source of up to 64 MiB whole into memory, and hands it to
 * convertStorage. That function checks the compound signature, opens the storage, finds the
 * document streams through WordStorageStreams (each seen through DocumentStreamSource's random
 * access) and lets convertWordStreams write records through a buffered Docs stream. Every failure
 * is noted in a ConversionFailure, whose code becomes the returned result.
 */
#include "word_to_docs.h"

#include "buffered_stream.h"
#include "compound_file.h"
#include "conversion_results.h"
#include "docs_stream.h"
#include "word_reader.h"

#include <memory>
#include <exception>
#include <new>
#include <optional>

namespace conv {

bool DocumentStreamSource::readAt(uint64_t offset, void *buffer, size_t count) {
    uint64_t total = size();
    // Written as count > total - offset so that offset + count cannot overflow; a range past the
    // end fails without reading.
    if (offset > total || count > total - offset) return false;
    if (stream_.seek(int64_t(offset), ByteStream::kBegin) != int64_t(offset)) return false;
    bool complete = stream_.read(buffer, 1, count) == count;
    // The error state is cleared after each read so a short read does not taint later ones; the
    // result still reports it.
    stream_.clearError();
    return complete;
}

WordStorageStreams::WordStorageStreams(CompoundStorage &storage) : storage_(storage) {
    // The reader reaches metafile() through this pointer when it asks for an embedded object's
    // picture.
    streams_.objects = this;
    // A missing stream leaves its pointer null and its optional empty.
    streams_.wordDocument = open(storage, kWordDocumentStreamName, document_);
    streams_.table0 = open(storage, kTable0StreamName, table0_);
    streams_.table1 = open(storage, kTable1StreamName, table1_);
    streams_.data = open(storage, kDataStreamName, data_);
}

WordSource *WordStorageStreams::metafile(uint32_t objectId) {
    // Object 7 gives the storage name "_7" inside the object pool.
    std::string id = "_" + std::to_string(objectId);
    DocumentStream *stream = storage_.openStream(std::vector<std::u16string>{
        std::u16string(kObjectPoolName), std::u16string(id.begin(), id.end()), std::u16string(kObjectMetafileName)});
    if (stream == nullptr) return nullptr;
    // Every call opens a fresh source and keeps it for the life of this object, so returned
    // pointers stay valid until it is destroyed.
    objectSources_.push_back(std::make_unique<DocumentStreamSource>(*stream));
    return objectSources_.back().get();
}

WordSource *WordStorageStreams::open(CompoundStorage &storage, std::u16string_view name,
                                     std::optional<DocumentStreamSource> &source) {
    DocumentStream *stream = storage.openStream(name);
    if (stream == nullptr) return nullptr;
    source.emplace(*stream);
    return &*source;
}

namespace {

// 64 MiB.
constexpr int64_t kWholeSourceLimit = 64 << 20;

int convertStorage(ByteStream &source, ByteStream &destination, ConversionFailure &failure) {
    if (!isCompoundFile(source)) {
        failure.note(kWordNotCompound, "no compound file signature", 0);
        return kWordNotCompound;
    }
    std::unique_ptr<CompoundStorage> storage = openStorage(source);
    if (!storage) {
        failure.note(kWordNotCompound, "its header or directory does not hold together");
        return kWordNotCompound;
    }

    WordStorageStreams streams(*storage);

    // Records are small; the file gets them in large pieces.
    BufferedStream buffered(destination);
    DocsStream out(buffered);
    int result = convertWordStreams(streams.streams(), out, &failure);
    // A flush failure replaces only a successful result, so the first error is the one reported.
    if (!buffered.flush() && result == kWordOk) {
        result = kWordWriteFailed;
        failure.note(kWordWriteFailed);
    }
    return result;
}

}  // namespace

uint32_t convertWordToDocs(const std::string &sourcePath, const std::string &destinationPath,
                           ConversionFailure *failure) {
    ConversionFailure ignored;
    // Callers that pass no failure still get the code, through a local record.
    ConversionFailure &reason = failure ? *failure : ignored;
    FileStream file(sourcePath, FileStream::kRead);
    if (!file.isOpen()) {
        reason.note(kFailCannotOpenSource, sourcePath);
        return resultCode(kFailCannotOpenSource);
    }
    // The destination is created before anything is read, so it exists (perhaps empty) on every
    // later failure.
    FileStream destination(destinationPath, FileStream::kWrite);
    if (!destination.isOpen()) {
        reason.note(kFailCannotCreateDestination, destinationPath);
        return resultCode(kFailCannotCreateDestination);
    }
    try {
        // The reader makes many small reads all over the file: a file of
        // ordinary size is read whole once, a larger one where it lies.
        std::optional<MemoryStream> whole;
        if (file.size() <= kWholeSourceLimit) {
            std::vector<uint8_t> bytes = readAll(file);
            // The memory copy is used only when readAll returned the whole file; otherwise reads
            // go to the file.
            if (int64_t(bytes.size()) == file.size()) whole.emplace(std::move(bytes));
        }
        ByteStream &source = whole ? static_cast<ByteStream &>(*whole) : file;
        // The return value is not used: the outcome is read from reason.code, so each failure path
        // notes its code there.
        convertStorage(source, destination, reason);
    } catch (const std::bad_alloc &) {
        reason.note(kWordNoMemory);
    } catch (const std::exception &e) {
        reason.note(kFailUnexpected, e.what());
    }
    return resultCode(reason.code);
}

}  // namespace conv
