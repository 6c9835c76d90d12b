// The converters' output over the corpus stays what it was: every Word file
// converts to the same Docs bytes, and every Docs file so made to the same
// Word bytes, as recorded in conversion_digests.txt (digests only). Each
// Word file is converted by docsconv in a process of its own, as the plug-in
// converts one document; the Word writer runs with a fixed seed.
//
// After a deliberate change of output, rewrite the list with
//   QV_WRITE_DIGESTS=1 tests/word_tests --gtest_filter=ConversionDigests.*
#include "corpus_dir.h"

#include "byte_stream.h"
#include "word_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// FNV-1a over 64 bits with the length beside it: enough to see any change.
std::string digest(const std::vector<uint8_t> &bytes) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
    char text[48];
    std::snprintf(text, sizeof text, "%016llx:%zu", static_cast<unsigned long long>(h), bytes.size());
    return text;
}

std::vector<uint8_t> readBytes(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string quoted(const fs::path &p) { return "'" + p.string() + "'"; }

fs::path manifestPath() { return fs::path(QV_SOURCE_DIR) / "tests" / "word" / "conversion_digests.txt"; }

// name -> "docs-digest word-digest", or "refused" when the Word file does
// not convert.
std::map<std::string, std::string> readManifest() {
    std::map<std::string, std::string> rows;
    std::ifstream in(manifestPath());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab != std::string::npos) rows[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return rows;
}

std::string outputsOf(const fs::path &docsconv, const fs::path &file, const fs::path &work) {
    fs::path docs = work / "out.mwd";
    fs::remove(docs);
    std::string command = quoted(docsconv) + " word2docs " + quoted(file) + " " + quoted(docs) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return "refused";
    std::vector<uint8_t> docsBytes = readBytes(docs);
    conv::MemoryStream source(docsBytes), destination;
    int written = conv::convertDocsStreamToWord(source, destination, 1);
    std::string word = written == 0 ? digest(destination.bytes()) : "failed:" + std::to_string(written);
    return digest(docsBytes) + " " + word;
}

}  // namespace

TEST(ConversionDigests, CorpusConvertsToTheRecordedBytes) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    fs::path docsconv = fs::path(QV_BIN_DIR) / "docsconv";
    ASSERT_TRUE(fs::exists(docsconv));
    fs::path work = fs::temp_directory_path() / ("qv-digests-" + std::to_string(::getpid()));
    fs::create_directories(work);

    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(corpus))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());

    std::map<std::string, std::string> now;
    for (const fs::path &file : files) now[file.filename().string()] = outputsOf(docsconv, file, work);
    fs::remove_all(work);

    if (std::getenv("QV_WRITE_DIGESTS") != nullptr) {
        std::ofstream out(manifestPath());
        out << "# corpus file\tDocs output digest, Word output digest of that Docs file (or refused)\n";
        for (const auto &[name, outputs] : now) out << name << '\t' << outputs << '\n';
        GTEST_SKIP() << "wrote " << manifestPath();
    }
    std::map<std::string, std::string> recorded = readManifest();
    ASSERT_FALSE(recorded.empty()) << manifestPath();
    for (const auto &[name, outputs] : now) {
        auto it = recorded.find(name);
        if (it == recorded.end()) continue;  // a corpus file added since the list was made
        EXPECT_EQ(outputs, it->second) << name;
    }
}
