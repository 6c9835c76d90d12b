// Each conversion LibreOffice does for the plug-in, once, through qvoffice
// as the plug-in runs it: a fresh profile and a new LibreOffice per file.
// The counters give the seconds of each phase: start (LibreOffice started
// and reached), load, export (written in the run folder) and store (moved
// into the destination); the manual time is the whole run, program start
// and end included. The sources are the test fixtures, and a Word document
// written by the project's own programs.
//
// Today's documents as a HotSync converts them: N small .docx files (made by
// LibreOffice from that Word document) each turned into a Docs file, through
// the plug-in's office session (one LibreOffice for all, its start counted
// apart: start_s, per_document_s) and, for comparison, through one
// `soffice --convert-to doc` call each (per_document_s, start included).
//
// Then the slides corpus, below.
#include "corpus_dir.h"
#include "office_fixtures.h"
#include "office_runner.h"
#include "sample_word.h"
#include "slides_file.h"
#include "word_to_docs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path scratch() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "qv_office_bench_XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

fs::path writeFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    const fs::path file = scratch() / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}

// Runs qvoffice --timings, its standard output into a file; the phase
// line, or empty when the run failed.
std::string runTimed(const std::vector<std::string> &command) {
    std::vector<std::string> args = {qvtest::builtProgram("qvoffice").string(), "--timings"};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path output = scratch() / "timings.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::ifstream in(output);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One timed run of a qvoffice command, its phases as counters; false
// (the benchmark skipped) when it failed.
bool timedRun(benchmark::State &state, const std::vector<std::string> &command) {
    const auto started = std::chrono::steady_clock::now();
    const std::string timings = runTimed(command);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    double start = 0, load = 0, exported = 0, store = 0;
    if (std::sscanf(timings.c_str(), "start %lf load %lf export %lf store %lf", &start, &load, &exported, &store) !=
        4) {
        state.SkipWithError(("qvoffice failed: " + command.front() + " " + command[1]).c_str());
        return false;
    }
    state.counters["start_s"] = start;
    state.counters["load_s"] = load;
    state.counters["export_s"] = exported;
    state.counters["store_s"] = store;
    return true;
}

void convertOnce(benchmark::State &state, const fs::path &source, int from, int to) {
    const fs::path destination = scratch() / (source.filename().string() + ".out");
    for (auto _ : state)
        if (!timedRun(state, {"office", source.string(), destination.string(), std::to_string(from),
                              std::to_string(to)}))
            return;
}

// The slides corpus (tests/support/corpus_dir.h finds it; none, none run):
// each presentation to a Slides file, then that file with its last slide's
// text changed applied onto a copy of the presentation (the other slides
// are left as they are), and the copy read again. Counters: the sizes
// before and after the write-back in KB, and whether the slide count, the
// texts, the notes and the slide pictures came through (1) or not (0).
std::string slideText(const qvimage::SlidesSlide &slide) {
    std::string text;
    for (const auto &shape : slide.shapes)
        for (const auto &piece : shape.pieces)
            for (const auto &stretch : piece.stretches) text += stretch.text;
    return text;
}

void presentationToSlides(benchmark::State &state, const fs::path &presentation) {
    for (auto _ : state)
        if (!timedRun(state, {"presentation-to-slides", presentation.string(),
                              (scratch() / (presentation.filename().string() + ".qvs")).string()}))
            return;
}

void slidesOntoCopy(benchmark::State &state, const fs::path &presentation) {
    const std::string name = presentation.filename().string();
    const fs::path slides = scratch() / (name + ".qvs"), edited = scratch() / (name + ".edited.qvs"),
                   copy = scratch() / (name + ".copy.ppt"), again = scratch() / (name + ".again.qvs");
    qvimage::SlidesFile before, after;
    std::string why;
    if (!qvimage::readSlidesFile(slides.string(), before, why) || before.slides.empty()) {
        state.SkipWithError(("no Slides file of " + name).c_str());
        return;
    }
    qvimage::SlidesFile handheld = before;
    for (auto &shape : handheld.slides.back().shapes)
        if (!shape.pieces.empty() && !shape.pieces[0].stretches.empty()) {
            shape.pieces[0].stretches[0].text += " (edited)";
            shape.substitute = 0;
            break;
        }
    std::error_code ec;
    if (!qvimage::writeSlidesFile(edited.string(), handheld, why) ||
        !fs::copy_file(presentation, copy, fs::copy_options::overwrite_existing, ec)) {
        state.SkipWithError("cannot write the edited Slides file");
        return;
    }
    for (auto _ : state)
        if (!timedRun(state, {"slides-to-presentation", edited.string(), copy.string()})) return;
    state.counters["original_KB"] = double(fs::file_size(presentation, ec)) / 1024.0;
    state.counters["written_KB"] = double(fs::file_size(copy, ec)) / 1024.0;
    if (runTimed({"presentation-to-slides", copy.string(), again.string()}).empty() ||
        !qvimage::readSlidesFile(again.string(), after, why))
        return;
    bool texts = after.slides.size() == handheld.slides.size(), notes = texts, pictures = texts;
    for (size_t i = 0; texts && i < after.slides.size(); ++i) {
        const auto &a = after.slides[i], &h = handheld.slides[i];
        texts = texts && slideText(a) == slideText(h);
        notes = notes && a.notes == h.notes;
        pictures = pictures && a.picture.data.empty() == h.picture.data.empty();
    }
    state.counters["slides_kept"] = after.slides.size() == handheld.slides.size();
    state.counters["texts_kept"] = texts;
    state.counters["notes_kept"] = notes;
    state.counters["pictures_kept"] = pictures;
}

// N copies of a small .docx, made once.
std::vector<fs::path> docxDocuments(const fs::path &word, int count) {
    const fs::path folder = scratch() / ("docx-" + std::to_string(count));
    std::vector<fs::path> documents;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path first = folder / "note000.docx";
    qvplugin::OfficeSession session;
    if (session.run({"office", word.string(), first.string(), "1", "53"}) != qvplugin::OfficeOutcome::Written)
        return {};
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "note%03d.docx", i);
        if (i > 0) fs::copy_file(first, folder / name, fs::copy_options::overwrite_existing, ec);
        documents.push_back(folder / name);
    }
    return documents;
}

bool docsFromWord(const fs::path &word, const fs::path &docs) {
    return conv::convertWordToDocs(word.string(), docs.string()) == 0;
}

void docxThroughOneLibreOffice(benchmark::State &state, const fs::path &word) {
    const std::vector<fs::path> documents = docxDocuments(word, int(state.range(0)));
    if (documents.empty()) return state.SkipWithError("LibreOffice made no .docx");
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        qvplugin::OfficeSession session;
        double start = 0;
        for (const fs::path &document : documents) {
            const fs::path middle = document.string() + ".doc";
            qvplugin::OfficeReport report;
            if (session.run({"office", document.string(), middle.string(), "53", "1"}, &report) !=
                    qvplugin::OfficeOutcome::Written ||
                !docsFromWord(middle, document.string() + ".mwd"))
                return state.SkipWithError(("cannot convert " + document.string() + ": " + report.why).c_str());
            start += report.startSeconds;
        }
        session.stop();
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(total);
        state.counters["start_s"] = start;
        state.counters["per_document_s"] = (total - start) / double(documents.size());
    }
}

void docxThroughSofficeEach(benchmark::State &state, const fs::path &word) {
    const std::vector<fs::path> documents = docxDocuments(word, int(state.range(0)));
    if (documents.empty()) return state.SkipWithError("LibreOffice made no .docx");
    const fs::path out = scratch() / "soffice-out", profile = scratch() / "soffice-profile";
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        for (const fs::path &document : documents) {
            const bool ran =
                qvtest::runProgram({"/usr/bin/env", "soffice", "-env:UserInstallation=file://" + profile.string(),
                                    "--headless", "--convert-to", "doc", "--outdir", out.string(), document.string()});
            if (!ran || !docsFromWord(out / (document.stem().string() + ".doc"), document.string() + ".mwd"))
                return state.SkipWithError(("soffice could not convert " + document.string()).c_str());
        }
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(total);
        state.counters["per_document_s"] = total / double(documents.size());
    }
}

struct Pair {
    const char *name;
    std::vector<uint8_t> (*fixture)();
    int from, to;
};

const Pair kPairs[] = {
    {"WKS_to_Excel", qvtest::wksFile, 33, 21},       {"WK1_to_Excel", qvtest::wk1File, 34, 21},
    {"WK3_to_Excel", qvtest::wk3File, 35, 21},       {"WK4_to_Excel", qvtest::wk4File, 36, 21},
    {"WQ1_to_Excel", qvtest::wq1File, 37, 21},       {"WordPerfect_to_Word", qvtest::wordPerfectFile, 38, 1},
    {"HTML_to_Word", qvtest::htmlFile, 39, 1},
};

}  // namespace

int main(int argc, char **argv) {
    for (const Pair &pair : kPairs) {
        const fs::path source = writeFile(std::string(pair.name) + ".src", pair.fixture());
        benchmark::RegisterBenchmark(pair.name, convertOnce, source, pair.from, pair.to)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    const fs::path word = scratch() / "Sample.doc";
    if (qvtest::writeSampleWord(word, {"Office benchmark", "A paragraph of text.", "Another one."}).empty())
        benchmark::RegisterBenchmark("Word_to_HTML", convertOnce, word, 1, 39)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    // The plug-in's session finds qvoffice beside the benchmark's build.
    ::setenv("QV_OFFICE_PROGRAM", qvtest::builtProgram("qvoffice").c_str(), 1);
    benchmark::RegisterBenchmark("Docx_to_Docs_one_LibreOffice", docxThroughOneLibreOffice, word)
        ->Arg(300)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Docx_to_Docs_soffice_each", docxThroughSofficeEach, word)
        ->Arg(30)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    std::vector<fs::path> presentations;
    std::error_code ec;
    for (fs::directory_iterator it(qvtest::corpusFolder("slides"), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".ppt") presentations.push_back(it->path());
    std::sort(presentations.begin(), presentations.end());
    for (const fs::path &presentation : presentations) {
        const std::string name = presentation.stem().string();
        benchmark::RegisterBenchmark(("ppt_to_slides/" + name).c_str(), presentationToSlides, presentation)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("slides_onto_copy/" + name).c_str(), slidesOntoCopy, presentation)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch(), ec);
    return 0;
}
