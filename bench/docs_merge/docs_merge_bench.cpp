// What a handheld's edits keep of the desktop document, over the Word
// corpus and the .docx and .odt LibreOffice makes of each file: one
// paragraph appended, one replaced and one removed on the handheld, then
// merged into the desktop document by qvoffice's docs-merge in one
// LibreOffice (as a HotSync does), or, where the merge declines, converted
// whole as the fallback does. Each result and the desktop document are
// counted in the .docx LibreOffice makes of them: headers and footers,
// footnotes and endnotes, comments, tracked changes, tables, pictures,
// fields, bookmarks, hyperlinks, list paragraphs, words in bold or italic
// and all words; a feature is kept in the share min(after, before) / before
// summed over the documents. An edit arrives when the result reads as the
// handheld's document. Times: the merge next to today's whole conversion.
//
//   bench_docs_merge [MAX_FILES]     (the corpus from PAPYRINE_CORPUS or beside the sources)
#include "corpus_dir.h"
#include "docs_edits.h"
#include "docs_merge_plan.h"
#include "docs_paragraphs.h"
#include "docs_to_word.h"
#include "office_package.h"
#include "office_runner.h"
#include "sample_word.h"
#include "word_to_docs.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using mergetest::DocsEdit;
using mergetest::occurrences;

namespace {

// The names are indexed in step with the Counts that countDocx fills, c[0] to c[11], and
// printFigures prints each name beside the count at the same index. A new feature therefore needs
// a name here and a count there, in the same place.
constexpr const char *kFeatures[] = {"headers and footers", "footnotes and endnotes", "comments", "tracked changes",
                                     "tables", "pictures", "fields", "bookmarks", "hyperlinks", "list paragraphs",
                                     "words in bold or italic", "all words"};
// Counts is sized from this list, so the array grows whenever a name is added.
constexpr size_t kFeatureCount = std::size(kFeatures);
using Counts = std::array<long, kFeatureCount>;

// The words of the <w:t> texts in [from, to) of the XML.
long wordsIn(const std::string &xml, size_t from = 0, size_t to = std::string::npos) {
    // Clamping lets the default npos, or any bound past the end, stop at the end of the text.
    to = std::min(to, xml.size());
    long words = 0;
    // Each pass finds the next "<w:t" from `from`. The loop ends once a match starts at or beyond
    // `to`, and a failed find also ends it, because npos is never below `to`.
    for (size_t at = xml.find("<w:t", from); at < to; at = xml.find("<w:t", at + 4)) {
        // Only "<w:t>" and "<w:t " open a text. Tags that merely share the prefix, such as
        // "<w:tbl>", "<w:tc>" or "<w:tab/>", fail this check on their fifth character.
        if (at + 4 >= xml.size() || (xml[at + 4] != '>' && xml[at + 4] != ' ')) continue;
        const size_t open = xml.find('>', at), close = xml.find("</w:t>", at);
        // Self-closing text elements, unclosed ones, and ones whose close lies beyond `to` are
        // skipped. This keeps a run's bound from counting words of a later run.
        if (open == std::string::npos || close == std::string::npos || close > to || xml[open - 1] == '/') continue;
        bool inWord = false;
        // A word is counted where a non-blank character follows a blank or the start. For example,
        // " two  words" counts 2, at 't' and at 'w'. Only space and tab are blanks.
        for (size_t i = open + 1; i < close; ++i) {
            const bool blank = xml[i] == ' ' || xml[i] == '\t';
            if (!blank && !inWord) ++words;
            inWord = !blank;
        }
    }
    return words;
}

// The features of a .docx file.
Counts countDocx(const fs::path &docx) {
    // All counts come from the main body part alone. Headers, footers, notes and comments are
    // counted by their references in it.
    const std::string body = mergetest::packagePart(docx, "word/document.xml");
    Counts c{};
    c[0] = occurrences(body, "<w:headerReference") + occurrences(body, "<w:footerReference");
    c[1] = occurrences(body, "<w:footnoteReference") + occurrences(body, "<w:endnoteReference");
    c[2] = occurrences(body, "<w:commentReference");
    // The trailing spaces match only opening tags that carry attributes, not closing tags.
    c[3] = occurrences(body, "<w:ins ") + occurrences(body, "<w:del ") + occurrences(body, "<w:moveFrom ") +
           occurrences(body, "<w:moveTo ");
    c[4] = occurrences(body, "<w:tbl>");
    c[5] = occurrences(body, "<w:drawing>") + occurrences(body, "<w:pict>") + occurrences(body, "<w:pict ");
    c[6] = occurrences(body, "w:fldCharType=\"begin\"") + occurrences(body, "<w:fldSimple");
    c[7] = occurrences(body, "<w:bookmarkStart");
    c[8] = occurrences(body, "<w:hyperlink");
    c[9] = occurrences(body, "<w:numPr>");
    long emphasised = 0;
    // A run is "<w:r>" or "<w:r ...". The check below excludes "<w:rPr>", "<w:rFonts" and other
    // tags sharing the prefix.
    for (size_t at = body.find("<w:r"); at != std::string::npos; at = body.find("<w:r", at + 4)) {
        if (at + 4 >= body.size() || (body[at + 4] != '>' && body[at + 4] != ' ')) continue;
        const size_t end = body.find("</w:r>", at);
        // Without a closing tag no later run can be bounded, so counting stops.
        if (end == std::string::npos) break;
        const size_t properties = body.find("</w:rPr>", at);
        const bool styled = properties != std::string::npos && properties < end;
        // The properties are taken from the run's start to its first "</w:rPr>", and only when
        // that lies inside the run. Otherwise they are empty and the run counts as plain.
        const std::string rPr = styled ? body.substr(at, properties - at) : std::string();
        if (rPr.find("<w:b/>") != std::string::npos || rPr.find("<w:i/>") != std::string::npos ||
            rPr.find("<w:b w:val=\"true\"/>") != std::string::npos || rPr.find("<w:i w:val=\"true\"/>") != std::string::npos)
            emphasised += wordsIn(body, at, end);
        // The next search starts inside this run's "</w:r>", so the run's own tags are not met
        // again.
        at = end;
    }
    c[10] = emphasised;
    c[11] = wordsIn(body);
    return c;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The vector is taken by copy so it can be sorted. For an even size the upper middle value is
// returned: {1,2,3,4} gives 3. An empty vector gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A Bench runs every conversion and merge through one OfficeSession and stops it on destruction.
// The helpers overwrite fixed scratch names (count.doc, read.doc, whole.doc), so a result must be
// used before the next call that writes the same name.
class Bench {
public:
    explicit Bench(fs::path scratch) : scratch_(std::move(scratch)) {}
    ~Bench() { session_.stop(); }

    bool office(const fs::path &from, const fs::path &to, int32_t fromFormat, int32_t toFormat) {
        // The target is removed first, so success reflects this run alone. Only the Written
        // outcome counts. Format codes pair as in main: 1 .doc, 53 .docx, 54 .odt.
        fs::remove(to);
        return session_.run({"office", from.string(), to.string(), std::to_string(fromFormat), std::to_string(toFormat)}) ==
               qvplugin::OfficeOutcome::Written;
    }
    // Any of the three formats into a .doc, and into the .docx LibreOffice makes.
    bool toWord(const fs::path &file, int32_t format, const fs::path &word) {
        // A .doc needs no conversion. It is copied unless source and target are the same path.
        if (format == 1) return file == word || fs::copy_file(file, word, fs::copy_options::overwrite_existing);
        return office(file, word, format, 1);
    }
    bool toDocx(const fs::path &file, int32_t format, const fs::path &docx) {
        if (format == 53) return file == docx || fs::copy_file(file, docx, fs::copy_options::overwrite_existing);
        const fs::path word = scratch_ / "count.doc";
        // Any format other than .docx takes two office runs: into count.doc, then into .docx.
        return toWord(file, format, word) && office(word, docx, 1, 53);
    }
    bool toDocs(const fs::path &file, int32_t format, const fs::path &docs) {
        const fs::path word = scratch_ / "read.doc";
        if (!toWord(file, format, word)) return false;
        conv::ConversionFailure failure;
        // The conversion's failure details are not used; only success or failure is returned.
        return !conv::resultFailed(conv::convertWordToDocs(word.string(), docs.string(), &failure));
    }
    std::vector<std::u16string> texts(const fs::path &docs) {
        std::vector<qvmerge::EditableParagraph> paragraphs;
        std::string why;
        std::vector<std::u16string> out;
        // An unreadable file yields an empty list.
        if (!qvmerge::readEditableParagraphs(docs, paragraphs, why)) return out;
        for (const auto &p : paragraphs) out.push_back(qvoffice::comparableText(p.text()));
        return out;
    }
    // Today's conversion of the handheld's document into the format.
    bool wholeConversion(const fs::path &docs, const fs::path &out, int32_t format) {
        // For a .doc target the Docs conversion writes straight to `out`; other formats go through
        // whole.doc and then one office run.
        const fs::path word = format == 1 ? out : scratch_ / "whole.doc";
        conv::ConversionFailure failure;
        if (conv::resultFailed(conv::convertDocsToWord(docs.string(), word.string(), &failure))) return false;
        return format == 1 || office(word, out, 1, format);
    }
    qvplugin::OfficeOutcome merge(const fs::path &edited, const fs::path &base, const fs::path &document, int32_t format,
                                  std::string &why) {
        qvplugin::OfficeReport report;
        // The document is passed as the file to merge into. The report's reason is copied back
        // whatever the outcome.
        const auto outcome = session_.run(
            {"docs-merge", edited.string(), base.string(), document.string(), std::to_string(format)}, &report);
        why = report.why;
        return outcome;
    }

private:
    fs::path scratch_;
    qvplugin::OfficeSession session_;
};

// One Tally per extension. before and kept are summed over every counted edit, and edits, merged
// and arrived count the edits.
struct Tally {
    Counts before{}, kept{};
    int edits = 0, arrived = 0, merged = 0;
    std::map<std::string, int> declined;  // the first words of each reason
    std::vector<double> mergeSeconds, wholeSeconds;
};

void printFigures(const std::map<std::string, Tally> &tallies, int documents, size_t files) {
    std::printf("documents: %d (from %zu corpus Word files)\n", documents, files);
    for (const auto &[extension, t] : tallies) {
        std::printf("\n.%s: %d edits, %d merged, %d arrived; median merge %.2f s, today's conversion %.2f s\n",
                    extension.c_str(), t.edits, t.merged, t.arrived, median(t.mergeSeconds), median(t.wholeSeconds));
        for (const auto &[reason, n] : t.declined) std::printf("  not merged (%d): %s\n", n, reason.c_str());
        for (size_t f = 0; f < kFeatureCount; ++f)
            std::printf("  %-24s kept %6ld of %6ld  %6.2f %%\n", kFeatures[f], t.kept[f], t.before[f],
                        t.before[f] ? 100.0 * double(t.kept[f]) / double(t.before[f]) : 100.0);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// Where two documents' texts part, for the log.
std::string firstDifference(const std::vector<std::u16string> &got, const std::vector<std::u16string> &want) {
    const auto narrow = [](const std::u16string &text) {
        std::string out;
        // Only the first 40 code units are shown, with non-ASCII ones as '?'.
        for (char16_t c : text.substr(0, 40)) out += c < 0x80 ? char(c) : '?';
        return out;
    };
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i])
            return "paragraph " + std::to_string(i + 1) + " reads \"" + narrow(got[i]) + "\" against \"" +
                   narrow(want[i]) + "\"";
    // With no differing paragraph in the shared length, the texts differ only in their number of
    // paragraphs.
    return std::to_string(got.size()) + " paragraphs against " + std::to_string(want.size());
}

}  // namespace

int main(int argc, char **argv) {
    // With no argument, size_t(-1) lets every file through.
    const size_t maxFiles = argc > 1 ? size_t(std::atol(argv[1])) : size_t(-1);
    const fs::path corpus = qvtest::corpusFolder("word");
    if (corpus.empty()) {
        std::printf("%s\n", qvtest::corpusMissingLine("word").c_str());
        // A missing corpus ends the run with success, after the explanatory line.
        return 0;
    }
    ::setenv("QV_OFFICE_PROGRAM", qvtest::builtProgram("qvoffice").c_str(), 1);
    std::string pattern = (fs::temp_directory_path() / "qv_merge_bench_XXXXXX").string();
    // mkdtemp fills in the X's of the pattern in place and returns the folder it made.
    const fs::path scratch = ::mkdtemp(pattern.data());
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(corpus))
        if (entry.path().extension() == ".doc") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // Files are sorted first, so a limit of N always keeps the same first N by name.
    if (files.size() > maxFiles) files.resize(maxFiles);

    Bench bench(scratch);
    std::map<std::string, Tally> tallies;  // by format
    const std::pair<int32_t, const char *> formats[] = {{1, "doc"}, {53, "docx"}, {54, "odt"}};
    int documents = 0;
    size_t done = 0;
    for (const fs::path &source : files) {
        for (const auto &[format, extension] : formats) {
            const fs::path desktop = scratch / (std::string("desktop.") + extension);
            // Removing the file first keeps a failed office run from leaving an earlier file in
            // place.
            fs::remove(desktop);
            const bool made = format == 1 ? fs::copy_file(source, desktop, fs::copy_options::overwrite_existing)
                                          : bench.office(source, desktop, 1, format);
            const fs::path base = scratch / "base.mwd", originalDocx = scratch / "original.docx";
            // base.mwd is the handheld's document before any edit, and originalDocx provides the
            // baseline counts. If any step fails, this format is skipped for this source.
            if (!made || !bench.toDocs(desktop, format, base) || !bench.toDocx(desktop, format, originalDocx)) continue;
            const size_t paragraphs = bench.texts(base).size();
            // Documents of fewer than two paragraphs are not counted.
            if (paragraphs < 2) continue;
            ++documents;
            const Counts before = countDocx(originalDocx);
            Tally &tally = tallies[extension];
            // For example, 7 paragraphs give 4 and 10 give 6. Replace and Remove act on the same
            // paragraph.
            const size_t middle = paragraphs / 2 + 1;
            const std::pair<DocsEdit, size_t> edits[] = {
                {DocsEdit::Append, 0}, {DocsEdit::Replace, middle}, {DocsEdit::Remove, middle}};
            // Each edit starts again from base, so the three edits never build on each other.
            for (const auto &[kind, paragraph] : edits) {
                const fs::path edited = scratch / "edited.mwd", result = scratch / (std::string("result.") + extension);
                std::string why;
                if (!mergetest::editDocsFile(base, edited, kind, paragraph, u"Edited on the handheld today", why))
                    continue;
                ++tally.edits;
                // The merge writes into result, so it starts as a fresh copy of the desktop
                // document.
                fs::copy_file(desktop, result, fs::copy_options::overwrite_existing);
                auto start = std::chrono::steady_clock::now();
                const auto outcome = bench.merge(edited, base, result, format, why);
                if (outcome == qvplugin::OfficeOutcome::Written) {
                    ++tally.merged;
                    tally.mergeSeconds.push_back(seconds(start));
                } else {
                    // The reason is grouped by its text before the first ':' or '('. For example,
                    // "table changed: row 3" and "table changed: row 9" both fall under "table
                    // changed".
                    tally.declined[why.substr(0, why.find_first_of(":("))]++;
                    std::fprintf(stderr, "  %s .%s: %s\n", source.filename().c_str(), extension, why.c_str());
                }
                const fs::path whole = scratch / (std::string("whole.") + extension);
                start = std::chrono::steady_clock::now();
                // The whole conversion is timed for every edit, even after a successful merge or
                // when it fails.
                const bool converted = bench.wholeConversion(edited, whole, format);
                tally.wholeSeconds.push_back(seconds(start));
                const fs::path outcomeFile = outcome == qvplugin::OfficeOutcome::Written ? result : whole;
                // When the merge declined and the fallback failed too, the edit stays counted but
                // adds nothing to arrived or to the features.
                if (outcome != qvplugin::OfficeOutcome::Written && !converted) continue;
                const fs::path resultDocx = scratch / "counted.docx", resultDocs = scratch / "result.mwd";
                // An edit has arrived when the result, read back into Docs, has exactly the edited
                // file's paragraph texts.
                if (bench.toDocs(outcomeFile, format, resultDocs)) {
                    const auto got = bench.texts(resultDocs), want = bench.texts(edited);
                    if (got == want)
                        ++tally.arrived;
                    else
                        std::fprintf(stderr, "  %s .%s: does not read as the handheld's: %s\n", source.filename().c_str(),
                                     extension, firstDifference(got, want).c_str());
                }
                if (!bench.toDocx(outcomeFile, format, resultDocx)) continue;
                const Counts after = countDocx(resultDocx);
                for (size_t f = 0; f < kFeatureCount; ++f) {
                    // before is added once per counted edit, so a document with all three edits
                    // counted weighs three times.
                    tally.before[f] += before[f];
                    // The minimum caps each share at 100 %. For example, 4 tables before and 6
                    // after keep 4.
                    tally.kept[f] += std::min(after[f], before[f]);
                }
            }
        }
        std::fprintf(stderr, "%s\n", source.filename().c_str());
        // Figures so far every ten files: a long run cut short still tells.
        if (++done % 10 == 0 && done < files.size()) printFigures(tallies, documents, done);
    }

    // The final figures cover all files. A failure to remove the scratch folder is ignored through
    // the error code.
    printFigures(tallies, documents, files.size());
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
