// Feeds arbitrary bytes as a Docs file to the Word writer. Whatever the
// input, the writer answers with one of its results; a document it writes
// is a compound file that the Word reader reads back without failing.
#include "byte_stream.h"
#include "compound_file.h"
#include "docs_stream.h"
#include "word_reader.h"
#include "word_to_docs.h"
#include "word_writer.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Handheld bitmaps pass through the temporary folder of a machine folder.
const bool kHomeSet = [] {
    if (std::getenv("PAPYRINE_HOME") == nullptr) {
        std::filesystem::path home = std::filesystem::temp_directory_path() / "qv_word_writer_fuzz";
        ::setenv("PAPYRINE_HOME", home.c_str(), 0);
    }
    return true;
}();

bool knownResult(int rc) {
    switch (rc) {
    case conv::kWriterOk:
    case conv::kWriterBadInput:
    case conv::kFailShortPictureData:
    case conv::kWriterWriteFailed:
    case conv::kWriterNoMemory:
    case conv::kWriterProtected:
    case conv::kWriterTooComplex: return true;
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    (void)kHomeSet;
    conv::MemoryStream source(data, size), destination;
    int rc = conv::convertDocsStreamToWord(source, destination, 1);
    if (!knownResult(rc)) std::abort();
    if (rc != conv::kWriterOk) return 0;

    conv::MemoryStream written(destination.bytes());
    std::unique_ptr<conv::CompoundStorage> storage = conv::openStorage(written);
    if (!storage) std::abort();
    conv::WordStorageStreams streams(*storage);
    // The writer makes no "0Table".
    if (streams.streams().wordDocument == nullptr || streams.streams().table1 == nullptr ||
        streams.streams().table0 != nullptr)
        std::abort();
    conv::MemoryStream docs;
    conv::DocsStream out(docs);
    if (conv::convertWordStreams(streams.streams(), out) != conv::kWordOk) std::abort();
    return 0;
}
