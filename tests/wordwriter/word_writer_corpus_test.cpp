// The Word writer over the shared corpus: every Docs file the Word reader
// makes of a corpus document is written back to Word, and reading that
// again gives the same records, except ids (compared as docsRecords does:
// formats where they change, pictures by the image they show).
#include "writer_support.h"

#include "conversion_results.h"
#include "corpus_dir.h"
#include "docs_to_word.h"
#include "word_to_docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Documents whose second reading differs for a reason of the reader's, and why.
const std::map<std::string, std::string> kReaderDifferences = {
    {"Bug50936_1.doc",
     "the reader adds an empty paragraph before a page break in the paragraph after a page break; written "
     "back, that paragraph is real and the reader adds another"},
    {"TestBug52372.doc",
     "a floating table right after a plain one is a table of its own; written back, an empty paragraph keeps "
     "the two apart (Word would join them) and the second reading has that paragraph"},
    {"watermark.doc", "a field the first reading leaves open is closed at the end of the text the second time"},
};

std::vector<uint8_t> readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string firstDifference(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    auto at = [](const std::vector<std::string> &v, size_t i) { return i < v.size() ? v[i].substr(0, 160) : "(end)"; };
    return "record " + std::to_string(i) + "\n  first:  " + at(a, i) + "\n  again:  " + at(b, i);
}

}  // namespace

TEST(WordWriterCorpus, WordToDocsToWordToDocsGivesTheSameRecords) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    fs::path dir = fs::temp_directory_path() / ("qv_wordwriter_corpus_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("PAPYRINE_HOME", (dir / "home").c_str(), 1);
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(corpus))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    int compared = 0;
    for (const fs::path &file : files) {
        std::string name = file.filename().string();
        fs::path first = dir / "first.mwd", word = dir / "word.doc", again = dir / "again.mwd";
        if (kReaderDifferences.count(name)) continue;
        if (conv::convertWordToDocs(file.string(), first.string()) != 0) continue;  // refused by the reader
        uint32_t written = conv::convertDocsToWord(first.string(), word.string());
        ASSERT_EQ(written, 0u) << name << ": " << conv::resultText(written);
        uint32_t read = conv::convertWordToDocs(word.string(), again.string());
        ASSERT_EQ(read, 0u) << name << ": " << conv::resultText(read);
        std::vector<std::string> a = wwtest::docsRecords(readFile(first));
        std::vector<std::string> b = wwtest::docsRecords(readFile(again));
        EXPECT_TRUE(a == b) << name << " differs at " << firstDifference(a, b);
        ++compared;
    }
    EXPECT_GT(compared, 90);
    fs::remove_all(dir);
}
