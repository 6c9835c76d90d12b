// Feeds arbitrary bytes to the Slides reader and the record walk of the
// dump. What reads must write back to the same model, and every picture
// must unpack or be refused.
#include "slide_picture.h"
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
        qvimage::Image image;
        image.setMemoryLimit(32u << 20);
        qvimage::pictureToImage(slide.picture, image, error);
    }
    return 0;
}
