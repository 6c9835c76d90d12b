// The handheld edit merge's own work on a 300-page document (3,000
// paragraphs of about 60 words, a table every 30 paragraphs): reading the
// paragraphs of its Docs file, and aligning them with the handheld's
// version after one appended, one retyped and one removed paragraph, after
// twenty edits spread over the document, with no edit, and how soon a
// wholly rewritten document is found too far apart. Should stay
// near-linear in the document's length when the edits are few.
#include "docs_paragraphs.h"
#include "docs_writer.h"
#include "paragraph_alignment.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace qvmerge;

constexpr size_t kParagraphs = 3000;

std::u16string words(size_t n) {
    static const char16_t *kWords[] = {u"handheld", u"desktop", u"document", u"paragraph", u"table", u"the",
                                       u"of",       u"and",     u"keeps",    u"every",     u"word",  u"sync"};
    std::u16string text;
    for (size_t i = 0; i < 60; ++i) {
        text += kWords[(n * 7 + i * 13 + i * i) % 12];
        text += i == 59 ? u"." : u" ";
    }
    const std::string number = std::to_string(n);
    return std::u16string(number.begin(), number.end()) + u". " + text;
}

// The paragraphs as read from a Docs file: body text with a bold word, and
// a two-by-two table every 30 paragraphs.
std::vector<EditableParagraph> longDocument() {
    std::vector<EditableParagraph> doc;
    size_t tables = 0;
    for (size_t n = 0; n < kParagraphs; ++n) {
        EditableParagraph p;
        conv::DocsCharFormat bold;
        bold.formatFlags = conv::DocsCharFormat::kBold;
        p.runs = {{u"Note ", bold}, {words(n), {}}};
        if (n % 30 == 29) {
            for (size_t row = 0; row < 2; ++row)
                for (size_t cell = 0; cell < 2; ++cell) {
                    EditableParagraph c = p;
                    c.runs = {{words(n + row * 2 + cell).substr(0, 20), {}}};
                    c.cell = CellPlace{tables, row, cell};
                    doc.push_back(c);
                }
            ++tables;
        }
        doc.push_back(std::move(p));
    }
    return doc;
}

std::vector<EditableParagraph> edited(std::vector<EditableParagraph> doc, size_t scattered) {
    doc.push_back(doc[10]);
    doc.back().runs = {{u"A paragraph added at the end.", {}}};
    doc[1500].runs.back().text += u" Mended.";
    doc.erase(doc.begin() + 700);
    for (size_t i = 0; i < scattered; ++i) {
        std::u16string &text = doc[50 + i * 140].runs.back().text;
        text = text.substr(0, 5) + u"x" + text.substr(5);
    }
    return doc;
}

void alignAfter(benchmark::State &state, size_t scattered) {
    const std::vector<EditableParagraph> base = longDocument();
    const std::vector<EditableParagraph> changed = scattered == SIZE_MAX ? base : edited(base, scattered);
    for (auto _ : state) {
        Alignment a = alignParagraphs(base, changed);
        if (!a.confident) state.SkipWithError(a.why.c_str());
        benchmark::DoNotOptimize(a);
    }
    state.counters["paragraphs"] = double(base.size());
}

void BM_AlignNoEdit(benchmark::State &state) { alignAfter(state, SIZE_MAX); }
void BM_AlignAppendReplaceRemove(benchmark::State &state) { alignAfter(state, 0); }
void BM_AlignTwentyScatteredEdits(benchmark::State &state) { alignAfter(state, 20); }

void BM_AlignEverythingRewritten(benchmark::State &state) {
    const std::vector<EditableParagraph> base = longDocument();
    std::vector<EditableParagraph> rewritten = base;
    for (EditableParagraph &p : rewritten) p.runs.back().text = u"Rewritten: " + p.runs.back().text.substr(7);
    for (auto _ : state) {
        Alignment a = alignParagraphs(base, rewritten);
        if (a.confident) state.SkipWithError("a rewritten document was aligned");
        benchmark::DoNotOptimize(a);
    }
}

void BM_ReadParagraphs(benchmark::State &state) {
    conv::MemoryStream out;
    conv::DocsStream stream(out);
    conv::DocsWriter w(stream);
    w.header(conv::DocsHeader());
    w.sectionProps(conv::DocsSection(), -1);
    for (const EditableParagraph &p : longDocument()) {
        w.paragraphProps(p.format, -1);
        for (const TextRun &run : p.runs) {
            w.charFormat(run.format, -1);
            w.text(run.text.data(), run.text.size());
        }
        w.paragraphEnd();
    }
    w.sectionEnd();
    w.endOfDocument();
    const std::vector<uint8_t> bytes = out.bytes();
    for (auto _ : state) {
        EditableDocument document;
        std::string why;
        if (!readEditableDocument(bytes, document, why)) state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace

BENCHMARK(BM_AlignNoEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignAppendReplaceRemove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignTwentyScatteredEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignEverythingRewritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadParagraphs)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
