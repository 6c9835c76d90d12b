// Feeds arbitrary bytes to the Slides reader and the record walk of the
// dump. What reads must write back to the same model, and every picture
// must unpack or be refused.
#include "handheld_bitmap.h"
#include "slides_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    std::string error;
    std::vector<qvimage::SlidesRecordInfo> records;
    qvimage::walkSlidesRecords(bytes, records, error);

    qvimage::SlidesFile file;
    if (!qvimage::decodeSlidesFile(bytes, file, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    std::vector<uint8_t> written = qvimage::encodeSlidesFile(file);
    qvimage::SlidesFile again;
    if (!qvimage::decodeSlidesFile(written, again, error) || qvimage::encodeSlidesFile(again) != written) std::abort();
    for (const qvimage::SlidesSlide &slide : file.slides) {
        const qvimage::SlidesPicture &p = slide.picture;
        if (p.bitsPerPixel != 8 && p.bitsPerPixel != 16) continue;
        const size_t size = conv::pictureDataSize(p.width, p.height, p.bitsPerPixel);
        const size_t limit = p.bitsPerPixel == 16 ? qvimage::kMaxPictureData16 : qvimage::kMaxPictureData8;
        std::vector<uint8_t> raw;
        if (size <= limit && p.data.size() != size) conv::decompressPixels(p.data, p.bitsPerPixel, size, raw);
    }
    return 0;
}
