// Feeds arbitrary bytes to the bitmap decoder, as a file and as the
// device-independent bitmap a metafile record carries, then saves and
// resamples what loads. The memory limit is lowered to 32 MB so the
// fuzzer's allocation limit flags only real faults.
#include "bitmap_codec.h"
#include "image.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr uint64_t kLimit = 32u << 20;
    std::span<const uint8_t> bytes(data, size);
    qvimage::Image image;
    image.setMemoryLimit(kLimit);
    if (image.loadFromMemory(bytes, qvimage::kTypeBitmap)) {
        if (image.width() <= 0 || image.height() <= 0 || image.pixels().size() > kLimit) std::abort();
        std::vector<uint8_t> saved = qvimage::encodeBitmapFile(image);
        qvimage::Image again;
        again.setMemoryLimit(kLimit);
        if (!again.loadFromMemory(saved, qvimage::kTypeBitmap) || again.pixels() != image.pixels()) std::abort();
        image.resample(7, 5, size % 3);
    } else if (image.error().empty()) {
        std::abort();
    }
    qvimage::Image dib;
    dib.setMemoryLimit(kLimit);
    std::vector<uint8_t> alpha;
    qvimage::decodeDib(bytes, qvimage::dibBitsOffset(bytes), dib, &alpha);
    return 0;
}
