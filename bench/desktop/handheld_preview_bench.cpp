// The handheld preview of a 300-page document (12,000 paragraphs, as a
// Word document and as a Docs file): how long the window waits when the
// preview is asked for (it only starts the drawing; the budget is a few
// milliseconds, never the document's size), and how long the drawing takes
// off the window's thread until it is shown. Offscreen, in a machine
// folder of its own; the documents are made with the built docsfromtext and
// docsconv.
#include "preview_panel.h"
#include "format_ids.h"
#include "offscreen_benchmark_main.h"

#include <QApplication>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kParagraphs = 12000;   // 40 lines a page
std::string g_home;
std::string g_word, g_docs;
std::unique_ptr<desk::PreviewPanel> g_panel;
// Every request names another file, so that no kept drawing answers it.
int g_serial = 0;

void run(const std::string &command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void setUp() {
    char pattern[] = "/tmp/preview-bench-XXXXXX";
    g_home = mkdtemp(pattern);
    setenv("PAPYRINE_HOME", g_home.c_str(), 1);
    const std::string text = g_home + "/long.txt";
    {
        std::ofstream out(text);
        out << "A document of three hundred pages\n";
        for (int i = 1; i < kParagraphs; ++i)
            out << "Paragraph " << i << " of the long document, long enough to wrap on the handheld.\n";
    }
    g_docs = g_home + "/long.mwd";
    g_word = g_home + "/long.doc";
    const std::string bin = QV_BIN_DIR;
    run("'" + bin + "/docsfromtext' '" + g_docs + "' '" + text + "'");
    run("'" + bin + "/docsconv' docs2word '" + g_docs + "' '" + g_word + "'");
    g_panel = std::make_unique<desk::PreviewPanel>();
}

qv::SyncFileRecord entryOf(const std::string &path, int32_t desktopFormat, int serial) {
    qv::SyncFileRecord e;
    e.desktopPath = path;
    e.desktopFormat = desktopFormat;
    e.handheldFormat = qv::kFormatDocs;
    e.handheldName = "Long " + std::to_string(serial);   // never drawn before
    return e;
}

// The window's side: asking for the preview of a document not drawn yet.
void BM_PreviewAsked(benchmark::State &state, int32_t format) {
    const std::string &path = format == qv::kFormatWord ? g_word : g_docs;
    QSignalSpy shown(g_panel.get(), &desk::PreviewPanel::previewShown);
    for (auto _ : state) {
        g_panel->showEntry(entryOf(path, format, ++g_serial), "");
        state.PauseTiming();
        shown.clear();
        while (shown.isEmpty()) QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
    }
    state.counters["paragraphs"] = kParagraphs;
}
BENCHMARK_CAPTURE(BM_PreviewAsked, word, qv::kFormatWord)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PreviewAsked, docs, qv::kFormatDocs)->Unit(benchmark::kMicrosecond);

// From asking to the drawing shown, the work done off the window's thread.
void BM_PreviewShown(benchmark::State &state, int32_t format) {
    const std::string &path = format == qv::kFormatWord ? g_word : g_docs;
    QSignalSpy shown(g_panel.get(), &desk::PreviewPanel::previewShown);
    for (auto _ : state) {
        shown.clear();
        g_panel->showEntry(entryOf(path, format, ++g_serial), "");
        while (shown.isEmpty()) QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    state.counters["picture"] = g_panel->shownPicture().isNull() ? 0 : 1;
}
BENCHMARK_CAPTURE(BM_PreviewShown, word, qv::kFormatWord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewShown, docs, qv::kFormatDocs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    return qvbench::runOffscreenBenchmarks(argc, argv, setUp, [] { g_panel.reset(); }, g_home);
}
