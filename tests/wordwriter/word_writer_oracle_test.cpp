// Other programs read what the writer writes: every corpus document the
// Word reader converts is written back to Word from its Docs file, and the
// text LibreOffice and antiword read from that Word file equals the Docs
// text. Both texts lose white space, table bars and control characters and
// are compared without case, as in the reader's test against antiword.
// LibreOffice converts the whole batch in one run.
#include "libreoffice_text.h"
#include "writer_support.h"

#include "corpus_dir.h"
#include "docs_to_word.h"
#include "word_to_docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Documents whose text antiword reads otherwise, and why.
const std::map<std::string, std::string> kAntiwordDifferences = {
    {"clusterfuzz-testcase-minimized-POIHWPFFuzzer-4951943183990784.doc",
     "a damaged copy whose table rows antiword skips as unmatched (the reader skips it too)"},
};

// Documents whose text LibreOffice does not take from the file, and why.
const std::map<std::string, std::string> kLibreOfficeDifferences = {
    {"Bug44431.doc", "LibreOffice recomputes the FILENAME field from the file's own name"},
    {"TestSectionDictionary.doc", "LibreOffice recomputes the FILENAME field from the file's own name"},
    {"test-fields.doc", "LibreOffice recomputes the EDITTIME field of its text box"},
    {"clusterfuzz-testcase-minimized-POIHWPFFuzzer-5440721166139392.doc",
     "a damaged copy whose text runs on into binary bytes, some of which LibreOffice drops"},
};

using lotest::decode;
using lotest::excerpt;
using lotest::libreOfficeMatches;
using lotest::normalise;
using lotest::quoted;
using lotest::run;
using lotest::sameUpTo;

// antiword's DocBook output as plain text: the chapter only, without
// markup, picture marks and the marks of notes that are not main text.
std::string antiwordText(const std::string &xml) {
    size_t start = xml.find("<chapter>");
    std::string s = start == std::string::npos ? std::string() : xml.substr(start + 9);
    size_t rule = s.find("-----------------------");
    if (rule != std::string::npos) s.resize(rule);
    s = std::regex_replace(s, std::regex("<[^>]*>"), " ");
    s = std::regex_replace(s, std::regex("\\[pic\\]|\\[\\?\\]"), " ");
    const std::pair<const char *, const char *> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (auto [from, to] : entities) s = std::regex_replace(s, std::regex(from), to);
    return s;
}

std::u32string docsText(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return lotest::docsText(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

}  // namespace

TEST(WordWriterOracle, LibreOfficeAndAntiwordReadTheDocsText) {
    QV_CORPUS_OR_SKIP(folder, "word");
    std::string version;
    ASSERT_TRUE(run("antiword -h 2>&1 | grep -q Version", version))
        << "antiword (Debian package antiword) is needed for this test";
    ASSERT_TRUE(run("soffice --version", version))
        << "LibreOffice (Debian package libreoffice-writer-nogui) is needed for this test";

    fs::path dir = fs::temp_directory_path() / ("qv_wordwriter_oracle_" + std::to_string(::getpid()));
    fs::create_directories(dir / "lo");
    ::setenv("PAPYRINE_HOME", (dir / "home").c_str(), 1);
    std::vector<fs::path> corpus;
    for (const auto &e : fs::directory_iterator(folder))
        if (e.is_regular_file()) corpus.push_back(e.path());
    std::sort(corpus.begin(), corpus.end());

    // Docs files from the reader, Word files from the writer.
    std::vector<std::pair<std::string, fs::path>> written;  // name, stem in dir
    std::string batch;
    for (const fs::path &file : corpus) {
        fs::path stem = dir / ("doc" + std::to_string(written.size()));
        fs::path docs = stem.string() + ".mwd", word = stem.string() + ".doc";
        if (conv::convertWordToDocs(file.string(), docs.string()) != 0) continue;
        ASSERT_EQ(conv::convertDocsToWord(docs.string(), word.string()), 0u) << file.filename();
        written.push_back({file.filename().string(), stem});
        batch += " " + quoted(word);
    }
    ASSERT_GT(written.size(), 90u);

    // One LibreOffice run over all of them, with a profile of its own.
    std::string log;
    ASSERT_TRUE(run("soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                        " --headless --convert-to txt:Text --outdir " + quoted(dir / "lo") + batch + " 2>&1",
                    log))
        << log;

    for (const auto &[name, stem] : written) {
        std::u32string ours = docsText(stem.string() + ".mwd");
        fs::path word = stem.string() + ".doc";
        std::string theirs;
        ASSERT_TRUE(run("antiword -r -s -x db " + quoted(word) + " 2>/dev/null", theirs)) << name << " antiword";
        if (!kAntiwordDifferences.count(name)) {
            std::u32string aw = normalise(decode(antiwordText(theirs)));
            size_t same = sameUpTo(ours, 0, aw);
            EXPECT_TRUE(same == ours.size() && same == aw.size())
                << name << ": antiword differs at " << same << "\n  ours:     " << excerpt(ours, same)
                << "\n  antiword: " << excerpt(aw, same);
        }

        if (kLibreOfficeDifferences.count(name)) continue;
        fs::path lo = dir / "lo" / (stem.filename().string() + ".txt");
        std::ifstream in(lo, std::ios::binary);
        ASSERT_TRUE(in.good()) << name << ": LibreOffice did not open the file";
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 0;
        EXPECT_TRUE(libreOfficeMatches(ours, text, at))
            << name << ": LibreOffice differs at " << at << "\n  ours: " << excerpt(ours, at);
    }
    fs::remove_all(dir);
}
