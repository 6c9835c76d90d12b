// Feeds arbitrary bytes to the metafile player (placeable WMF and EMF) with
// the memory limit lowered to 32 MB, so the fuzzer's allocation limit flags
// only real faults. Text needs the offscreen GUI application, made once.
#include "image.h"
#include "metafile_player.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

namespace {

void ensureApplication() {
    if (QGuiApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "metafile_loader_fuzz";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
}

}  // namespace

// Fontconfig keeps the fonts it looked up for the life of the process.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ensureApplication();
    qvimage::Image image;
    image.setMemoryLimit(32u << 20);
    if (image.loadFromMemory(std::span<const uint8_t>(data, size), qvimage::kTypeMetafile)) {
        if (image.width() > qvimage::kMetafileMaxSide || image.height() > qvimage::kMetafileMaxSide) std::abort();
    } else if (image.error().empty()) {
        std::abort();
    }
    return 0;
}
