// convertWordToDocs: a Word 97 document file becomes a Tarvoc Docs file.
// The source (read into memory when of ordinary size) is opened as a
// compound file, its document streams are found and the Word reader writes
// the Docs stream into the destination, which is created (or truncated)
// first and left as it is when the conversion fails.
#pragma once

#include "compound_file.h"
#include "compound_stream.h"
#include "word_format.h"
#include "word_reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace conv {

// Returns 0, a result code of conversion_results.h, or one of the two
// bypass codes when a file cannot be opened or created. failure (when
// given) receives the reason.
uint32_t convertWordToDocs(const std::string &sourcePath, const std::string &destinationPath,
                           ConversionFailure *failure = nullptr);

// A stream of a compound file seen through the Word reader's random access.
class DocumentStreamSource : public WordSource {
public:
    explicit DocumentStreamSource(DocumentStream &stream) : stream_(stream) {}
    uint64_t size() const override { return uint64_t(stream_.size()); }
    bool readAt(uint64_t offset, void *buffer, size_t count) override;

private:
    DocumentStream &stream_;
};

// The streams of the Word document in a storage, found by their names;
// those that are missing stay null. Embedded objects' metafiles are opened
// when the reader asks for them.
class WordStorageStreams : public EmbeddedObjects {
public:
    explicit WordStorageStreams(CompoundStorage &storage);
    WordStorageStreams(const WordStorageStreams &) = delete;
    WordStorageStreams &operator=(const WordStorageStreams &) = delete;
    const WordStreams &streams() const { return streams_; }
    WordSource *metafile(uint32_t objectId) override;

private:
    CompoundStorage &storage_;
    std::vector<std::unique_ptr<DocumentStreamSource>> objectSources_;
    WordSource *open(CompoundStorage &storage, std::u16string_view name, std::optional<DocumentStreamSource> &source);

    std::optional<DocumentStreamSource> document_, table0_, table1_, data_;
    WordStreams streams_;
};

}  // namespace conv
