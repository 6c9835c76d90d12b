// The image module's speed and memory:
// - drawing each corpus metafile at its picture size (skipped without the
//   corpus);
// - the picture step of one slide: a slide metafile as LibreOffice exports
//   it drawn at 960 x 720, shrunk to 320 x 240, mapped to 16-bit pixels and
//   compressed (goal: at most 30 ms on the two-core build machine);
// - a 4000 x 4000 metafile through the same step, with the peak resident
//   memory (goal: at most 160 MB).
#include "corpus_dir.h"
#include "image.h"
#include "slide_picture.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void renderMetafile(benchmark::State &state, const Bytes &file) {
    for (auto _ : state) {
        qvimage::Image image;
        if (!image.loadFromMemory(file, qvimage::kTypeMetafile)) {
            state.SkipWithError(image.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(image.pixels().data());
    }
}

void slidePicture(benchmark::State &state, const Bytes &file) {
    for (auto _ : state) {
        auto picture = qvimage::makeSlidePicture(file);
        if (!picture) {
            state.SkipWithError("no picture");
            return;
        }
        benchmark::DoNotOptimize(picture->data.data());
    }
    state.counters["peak_MB"] = peakMegabytes();
}

// A placeable metafile of `side` x `side` pixels: a filled rectangle and
// an ellipse over the whole box.
Bytes largeMetafile(int16_t side) {
    Bytes b;
    auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v), u16(v >> 16); };
    const std::vector<std::vector<uint16_t>> records = {
        {0x02FC, 0, 0x00FF, 0x0080, 0}, {0x012D, 0}, {0x041B, uint16_t(side), uint16_t(side), 0, 0},
        {0x0418, uint16_t(side), uint16_t(side), 10, 10}, {0x0000}};
    Bytes body;
    u32(0x9AC6CDD7), u16(0), u16(0), u16(0), u16(uint16_t(side)), u16(uint16_t(side)), u16(96), u32(0);
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= uint16_t(b[i] | (b[i + 1] << 8));
    u16(sum);
    size_t words = 9;
    for (const auto &r : records) words += 2 + r.size();
    u16(1), u16(9), u16(0x300), u32(uint32_t(words)), u16(1), u32(8), u16(0);
    for (const auto &r : records) {
        u32(uint32_t(2 + r.size()));
        for (uint16_t v : r) u16(v);
    }
    return b;
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    const std::filesystem::path fixtures = std::filesystem::path(QV_SOURCE_DIR) / "tests" / "image" / "fixtures";
    static std::vector<std::pair<std::string, Bytes>> inputs;
    for (const char *name : {"with_textbox.wmf", "bullets.wmf", "fonts_and_alignments.wmf"})
        inputs.emplace_back(name, readFile(fixtures / name));
    for (const auto &[name, bytes] : inputs) {
        benchmark::RegisterBenchmark(("SlidePicture/" + name).c_str(), slidePicture, bytes)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("RenderSlide/" + name).c_str(), renderMetafile, bytes)->Unit(benchmark::kMillisecond);
    }
    static std::vector<std::pair<std::string, Bytes>> corpus;
    if (auto dir = qvtest::corpusFolder("metafile"); !dir.empty()) {
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            corpus.emplace_back(entry.path().filename().string(), readFile(entry.path()));
        std::sort(corpus.begin(), corpus.end());
        for (const auto &[name, bytes] : corpus)
            benchmark::RegisterBenchmark(("RenderCorpus/" + name).c_str(), renderMetafile, bytes)->Unit(benchmark::kMillisecond);
    } else {
        std::printf("%s\n", qvtest::corpusMissingLine("metafile").c_str());
    }
    static const Bytes large = largeMetafile(4000);
    benchmark::RegisterBenchmark("SlidePicture/4000x4000", slidePicture, large)->Unit(benchmark::kMillisecond)->Iterations(3);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
