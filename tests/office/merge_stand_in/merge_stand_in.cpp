// A plain stand-in of the paragraph reader and the alignment: equal texts
// by a longest common subsequence, a deletion next to an insertion is a
// changed paragraph.
#include "docs_paragraphs.h"
#include "paragraph_alignment.h"

#include "byte_stream.h"
#include "docs_reader.h"

namespace qvmerge {

// Concatenates the text of every run in order, so an empty paragraph or one with no runs yields an
// empty string; alignParagraphs calls this for each comparison, so the strings are rebuilt each
// time.
std::u16string EditableParagraph::text() const {
    std::u16string all;
    for (const TextRun &run : runs) all += run.text;
    return all;
}

namespace {

// Turns the reader's callbacks into EditableParagraphs: paragraphProps opens a new paragraph, text
// and picture fill the open one, and cells_ is a stack holding the position in each open table,
// innermost last.
class Collector : public conv::ContentSink {
public:
    explicit Collector(std::vector<EditableParagraph> &out) : out_(out) {}
    int32_t paragraphProps(const conv::DocsParagraph &p, int64_t) override {
        out_.emplace_back();
        out_.back().format = p;
        // Only the innermost table's place is recorded; a paragraph outside any table keeps the
        // default cell.
        if (!cells_.empty()) out_.back().cell = cells_.back();
        open_ = true;
        return 0;
    }
    int32_t paragraphEnd() override {
        open_ = false;
        return 0;
    }
    int32_t charFormat(const conv::DocsCharFormat &f, int64_t) override {
        format_ = f;
        return 0;
    }
    int32_t text(const char16_t *chars, size_t count) override {
        // Text arriving between paragraphEnd and the next paragraphProps belongs to no paragraph
        // and is dropped.
        if (!open_) return 0;
        auto &runs = out_.back().runs;
        // Consecutive text under an equal character format joins one run, and a format change
        // starts a new run; "ab" and "c" in format A followed by "d" in format B give the runs
        // {"abc", A} and {"d", B}.
        if (runs.empty() || !(runs.back().format == format_)) runs.push_back({u"", format_});
        runs.back().text.append(chars, count);
        return 0;
    }
    int32_t picture(const conv::DocsPicture &, conv::PictureData &, int64_t) override {
        if (open_) out_.back().hasPicture = true;
        return 0;
    }
    int32_t tableStart(const conv::DocsTable &, int64_t) override {
        // Tables are numbered from tables_ in the order they start, nested ones included; a
        // counter set to size_t(-1) wraps to 0 on its first increment, so the first row and first
        // cell count as 0.
        cells_.push_back({tables_++, size_t(-1), 0});
        return 0;
    }
    int32_t rowStart(const conv::DocsRow &, int64_t) override {
        ++cells_.back().row;
        cells_.back().cell = size_t(-1);
        return 0;
    }
    int32_t cellStart(const conv::DocsCell &, int64_t) override {
        ++cells_.back().cell;
        return 0;
    }
    int32_t tableEnd() override {
        // Popping on tableEnd puts paragraphs that follow a nested table back in the outer table's
        // current cell.
        cells_.pop_back();
        return 0;
    }

private:
    std::vector<EditableParagraph> &out_;
    std::vector<CellPlace> cells_;
    size_t tables_ = 0;
    conv::DocsCharFormat format_;
    bool open_ = false;
};

}  // namespace

bool readEditableParagraphs(const std::filesystem::path &docsFile, std::vector<EditableParagraph> &paragraphs,
                            std::string &why) {
    // Cleared before reading; if the reader fails partway, the paragraphs collected up to then
    // stay in the vector and why names the failure.
    paragraphs.clear();
    conv::FileStream in(docsFile.string(), conv::FileStream::kRead);
    if (!in.isOpen()) {
        why = "cannot open " + docsFile.string();
        return false;
    }
    Collector collector(paragraphs);
    conv::DocsReader reader;
    if (reader.run(in, collector) != 0) {
        why = "damaged Docs file";
        return false;
    }
    return true;
}

Alignment alignParagraphs(const std::vector<EditableParagraph> &base, const std::vector<EditableParagraph> &edited) {
    const size_t n = base.size(), m = edited.size();
    // lcs[i][j] is the length of the longest common subsequence of the texts of base[i..] and
    // edited[j..], filled from the end; row n and column m stay 0.
    std::vector<std::vector<size_t>> lcs(n + 1, std::vector<size_t>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            lcs[i][j] = base[i].text() == edited[j].text() ? lcs[i + 1][j + 1] + 1
                                                           : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    Alignment a;
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        // Equal text with equal runs is kSame; equal text whose runs differ, for example in
        // formatting only, is kChanged.
        if (i < n && j < m && base[i].text() == edited[j].text()) {
            const bool same = base[i].runs == edited[j].runs;
            a.steps.push_back({same ? AlignmentStep::kSame : AlignmentStep::kChanged, i++, j++});
        } else if (i < n && j < m && lcs[i + 1][j + 1] == lcs[i][j]) {
            a.steps.push_back({AlignmentStep::kChanged, i++, j++});
        } else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j])) {
            a.steps.push_back({AlignmentStep::kInserted, 0, j++});
        } else {
            a.steps.push_back({AlignmentStep::kDeleted, i++, 0});
        }
    }
    return a;
}

}  // namespace qvmerge
