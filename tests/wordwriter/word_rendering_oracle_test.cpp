// What LibreOffice shows of a written file matches the original: every
// corpus document the reader converts is written back to Word from its Docs
// file, LibreOffice renders the original and the written file to PDF (one
// run for all), pdftotext lays both out as text, and their lines are
// compared, indentation and list numbers included. Each file gets a
// similarity figure (twice the lines in common, in order, over the lines of
// both); the median must stay high and not too many files may fall below
// 0.9. What remains different is what a Docs file does not carry: headers
// and footers, notes, text boxes, capitals formatting, right-to-left runs,
// list level indents and number texts, fields that LibreOffice computes
// anew.
#include "corpus_dir.h"
#include "libreoffice_text.h"

#include "docs_to_word.h"
#include "word_to_docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The lines pdftotext lays out, without trailing blanks, empty lines and
// page feeds.
std::vector<std::string> layoutLines(const fs::path &pdf) {
    std::string text;
    if (!lotest::run("pdftotext -layout " + lotest::quoted(pdf) + " - 2>/dev/null", text)) return {};
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Twice the longest common subsequence of lines over the lines of both.
double similarity(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    if (a.empty() && b.empty()) return 1.0;
    std::vector<uint32_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j)
            next[j + 1] = a[i] == b[j] ? row[j] + 1 : std::max(next[j], row[j + 1]);
        std::swap(row, next);
    }
    return 2.0 * row[b.size()] / double(a.size() + b.size());
}

// Measured over the corpus (104 files): median 0.857, 55 files below 0.9.
// The corpus is rich in what a Docs file does not carry (headers, footers,
// notes, text boxes, capitals formatting, list level indents and number
// texts), so many files stay low; the bounds catch a fault that moves the
// whole corpus, such as list levels lost.
constexpr double kMedianBound = 0.8;
constexpr double kLowFigure = 0.9;
constexpr double kMostFilesBelowLow = 0.6;

}  // namespace

TEST(WordRenderingOracle, LibreOfficeShowsTheWrittenFileAsTheOriginal) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    std::string out;
    ASSERT_TRUE(lotest::libreOfficePresent()) << "LibreOffice (Debian package libreoffice-writer-nogui) is needed";
    ASSERT_TRUE(lotest::run("pdftotext -v 2>&1", out)) << "pdftotext (Debian package poppler-utils) is needed";

    fs::path dir = fs::temp_directory_path() / ("qv_word_rendering_" + std::to_string(::getpid()));
    fs::create_directories(dir / "in");
    ::setenv("PAPYRINE_HOME", (dir / "home").c_str(), 1);
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(corpus))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());

    std::vector<std::pair<std::string, std::string>> pairs;  // name, stem
    std::vector<fs::path> batch;
    for (const fs::path &file : files) {
        std::string stem = std::to_string(pairs.size());
        fs::path docs = dir / (stem + ".mwd");
        if (conv::convertWordToDocs(file.string(), docs.string()) != 0) continue;
        fs::path original = dir / "in" / ("o" + stem + ".doc"), written = dir / "in" / ("w" + stem + ".doc");
        ASSERT_EQ(conv::convertDocsToWord(docs.string(), written.string()), 0u) << file.filename();
        fs::copy_file(file, original);
        pairs.push_back({file.filename().string(), stem});
        batch.push_back(original);
        batch.push_back(written);
    }
    ASSERT_FALSE(pairs.empty());
    ASSERT_TRUE(lotest::convertWithLibreOffice(batch, "pdf", dir / "pdf", dir / "profile", out)) << out;

    std::vector<double> figures;
    std::vector<std::string> low;
    for (const auto &[name, stem] : pairs) {
        fs::path original = dir / "pdf" / ("o" + stem + ".pdf"), written = dir / "pdf" / ("w" + stem + ".pdf");
        if (!fs::exists(original)) continue;  // LibreOffice does not render the original either
        EXPECT_TRUE(fs::exists(written)) << name << ": LibreOffice does not render the written file";
        double figure = similarity(layoutLines(original), layoutLines(written));
        std::printf("%-70s %.3f\n", name.c_str(), figure);
        figures.push_back(figure);
        if (figure < kLowFigure) low.push_back(name);
    }
    ASSERT_FALSE(figures.empty());
    std::vector<double> sorted = figures;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[sorted.size() / 2];
    std::printf("files %zu, median %.3f, below %.1f: %zu\n", figures.size(), median, kLowFigure, low.size());
    EXPECT_GE(median, kMedianBound);
    EXPECT_LE(double(low.size()), kMostFilesBelowLow * double(figures.size()));
    fs::remove_all(dir);
}
