#include "paragraph_alignment.h"

#include "text_similarity.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

namespace qvmerge {

namespace {

// Beyond this many paragraphs inserted plus deleted the documents are too
// far apart to place edits (and the diff's memory, which grows with its
// square, stays small).
constexpr size_t kMaxDifferences = 2048;
// A stretch of unmatched paragraphs is paired up only when base times
// edited paragraphs in it stay below this.
constexpr size_t kMaxStretchPairs = 250000;

struct Side {
    const std::vector<EditableParagraph> &paragraphs;
    std::vector<std::u16string> texts;
    std::vector<size_t> hashes;

    explicit Side(const std::vector<EditableParagraph> &p) : paragraphs(p) {
        texts.reserve(p.size());
        hashes.reserve(p.size());
        for (const EditableParagraph &paragraph : p) {
            texts.push_back(paragraph.text());
            size_t h = std::hash<std::u16string>()(texts.back());
            if (paragraph.cell) h ^= (paragraph.cell->table * 1000003u + paragraph.cell->row * 1009u + paragraph.cell->cell + 1) * 0x9E3779B97F4A7C15ull;
            hashes.push_back(h);
        }
    }
    size_t size() const { return paragraphs.size(); }
};

// The same text in the same place (the body, or one table cell).
bool sameTextAndPlace(const Side &base, size_t b, const Side &edited, size_t e) {
    return base.hashes[b] == edited.hashes[e] && base.paragraphs[b].cell == edited.paragraphs[e].cell &&
           base.texts[b] == edited.texts[e];
}

bool sameFormatting(const EditableParagraph &a, const EditableParagraph &b) {
    conv::DocsParagraph fa = a.format, fb = b.format;
    fa.fileOffset = fb.fileOffset = -1;
    fa.wasRead = fb.wasRead = false;
    return fa == fb && a.runs == b.runs && a.hasPicture == b.hasPicture;
}

using Match = std::pair<size_t, size_t>;  // base, edited

// The longest run of pairs of equal text and place, in order (Myers' diff
// after the common start and end are taken off). false when more than
// kMaxDifferences paragraphs are inserted or deleted.
bool matchEqualParagraphs(const Side &base, const Side &edited, std::vector<Match> &matches) {
    const size_t n = base.size(), m = edited.size();
    size_t head = 0;
    while (head < n && head < m && sameTextAndPlace(base, head, edited, head)) ++head;
    size_t tail = 0;
    while (tail < n - head && tail < m - head && sameTextAndPlace(base, n - 1 - tail, edited, m - 1 - tail)) ++tail;
    for (size_t i = 0; i < head; ++i) matches.push_back({i, i});

    const long N = long(n - head - tail), M = long(m - head - tail);
    auto eq = [&](long x, long y) { return sameTextAndPlace(base, head + size_t(x), edited, head + size_t(y)); };
    const long maxD = std::min<long>(N + M, long(kMaxDifferences));
    const long offset = maxD + 1;
    std::vector<long> v(size_t(2 * maxD + 3), 0);
    std::vector<std::vector<long>> trace;  // v over k in [-d, d] before step d
    long found = -1;
    for (long d = 0; d <= maxD && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        for (long k = -d; k <= d; k += 2) {
            long x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                         ? v[size_t(offset + k + 1)]
                         : v[size_t(offset + k - 1)] + 1;
            long y = x - k;
            while (x < N && y < M && eq(x, y)) ++x, ++y;
            v[size_t(offset + k)] = x;
            if (x >= N && y >= M) {
                found = d;
                break;
            }
        }
    }
    if (found < 0) return false;

    std::vector<Match> middle;
    long x = N, y = M;
    for (long d = found; d > 0; --d) {
        const std::vector<long> &before = trace[size_t(d)];
        auto at = [&](long k) { return before[size_t(k + d)]; };
        const long k = x - y;
        const long previousK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
        const long previousX = at(previousK), previousY = previousX - previousK;
        while (x > previousX && y > previousY) middle.push_back({size_t(--x), size_t(--y)});
        x = previousX, y = previousY;
    }
    while (x > 0 && y > 0) middle.push_back({size_t(--x), size_t(--y)});
    for (auto it = middle.rbegin(); it != middle.rend(); ++it) matches.push_back({head + it->first, head + it->second});
    for (size_t i = tail; i > 0; --i) matches.push_back({n - i, m - i});
    return true;
}

// Pairs the paragraphs of one unmatched stretch that are the same paragraph
// changed: in order, each in its own place, similar enough, the pairing of
// the greatest total similarity. A stretch of one paragraph on each side in
// one place is that paragraph retyped, however different.
void pairChanged(const Side &base, const std::vector<size_t> &bs, const Side &edited, const std::vector<size_t> &es,
                 std::vector<Match> &pairs) {
    const size_t nb = bs.size(), ne = es.size();
    if (nb == 0 || ne == 0) return;
    if (nb == 1 && ne == 1) {
        if (base.paragraphs[bs[0]].cell == edited.paragraphs[es[0]].cell) pairs.push_back({bs[0], es[0]});
        return;
    }
    std::vector<double> score((nb + 1) * (ne + 1), 0.0);
    std::vector<double> similarity(nb * ne, 0.0);
    auto cellAt = [&](size_t i, size_t j) -> double & { return score[i * (ne + 1) + j]; };
    for (size_t i = 1; i <= nb; ++i) {
        for (size_t j = 1; j <= ne; ++j) {
            const size_t b = bs[i - 1], e = es[j - 1];
            double s = 0.0;
            if (base.paragraphs[b].cell == edited.paragraphs[e].cell)
                s = textSimilarity(base.texts[b], edited.texts[e], kSimilarEnough);
            similarity[(i - 1) * ne + (j - 1)] = s;
            double best = std::max(cellAt(i - 1, j), cellAt(i, j - 1));
            if (s >= kSimilarEnough) best = std::max(best, cellAt(i - 1, j - 1) + s);
            cellAt(i, j) = best;
        }
    }
    std::vector<Match> found;
    for (size_t i = nb, j = ne; i > 0 && j > 0;) {
        const double s = similarity[(i - 1) * ne + (j - 1)];
        if (s >= kSimilarEnough && cellAt(i, j) == cellAt(i - 1, j - 1) + s) {
            found.push_back({bs[i - 1], es[j - 1]});
            --i, --j;
        } else if (cellAt(i, j) == cellAt(i - 1, j)) {
            --i;
        } else {
            --j;
        }
    }
    pairs.insert(pairs.end(), found.rbegin(), found.rend());
}

// The cells of a document's tables, as its paragraphs show them.
std::set<std::tuple<size_t, size_t, size_t>> tableShape(const std::vector<EditableParagraph> &paragraphs) {
    std::set<std::tuple<size_t, size_t, size_t>> cells;
    for (const EditableParagraph &p : paragraphs)
        if (p.cell) cells.insert({p.cell->table, p.cell->row, p.cell->cell});
    return cells;
}

Alignment notConfident(std::string why) {
    Alignment a;
    a.confident = false;
    a.why = std::move(why);
    return a;
}

// Too much of the document the handheld got was edited to place the edits.
bool tooMuchTouched(size_t touched, size_t baseSize) { return touched > 1 && 2 * touched > baseSize; }

std::string touchedWhy(size_t touched, size_t baseSize) {
    return std::to_string(touched) + " of the " + std::to_string(baseSize) +
           " paragraphs were changed, moved or deleted";
}

}  // namespace

Alignment alignParagraphs(const std::vector<EditableParagraph> &baseParagraphs,
                          const std::vector<EditableParagraph> &editedParagraphs) {
    if (tableShape(baseParagraphs) != tableShape(editedParagraphs))
        return notConfident("a table's shape changed (rows or cells added or removed)");
    const Side base(baseParagraphs), edited(editedParagraphs);
    std::vector<Match> equal;
    if (!matchEqualParagraphs(base, edited, equal))
        return notConfident("more than " + std::to_string(kMaxDifferences) + " paragraphs were inserted or deleted");

    // Every base paragraph without an equal one is changed, moved or
    // deleted: known before the costlier pairing.
    if (tooMuchTouched(base.size() - equal.size(), base.size()))
        return notConfident(touchedWhy(base.size() - equal.size(), base.size()));

    using Kind = AlignmentStep::Kind;
    std::vector<std::optional<AlignmentStep>> byEdited(edited.size());
    std::vector<bool> baseTaken(base.size(), false);
    auto take = [&](Kind kind, size_t b, size_t e) {
        byEdited[e] = AlignmentStep{kind, b, e};
        baseTaken[b] = true;
    };
    for (const Match &m : equal)
        take(sameFormatting(base.paragraphs[m.first], edited.paragraphs[m.second]) ? Kind::kSame : Kind::kChanged,
             m.first, m.second);

    // A paragraph of the same text left over on both sides, once each, moved.
    std::unordered_map<std::u16string, std::vector<size_t>> leftInBase, leftInEdited;
    for (size_t b = 0; b < base.size(); ++b)
        if (!baseTaken[b] && !base.texts[b].empty()) leftInBase[base.texts[b]].push_back(b);
    for (size_t e = 0; e < edited.size(); ++e)
        if (!byEdited[e] && !edited.texts[e].empty()) leftInEdited[edited.texts[e]].push_back(e);
    for (const auto &[text, bases] : leftInBase) {
        auto found = leftInEdited.find(text);
        if (bases.size() != 1 || found == leftInEdited.end() || found->second.size() != 1) continue;
        const size_t b = bases.front(), e = found->second.front();
        if (!(base.paragraphs[b].cell == edited.paragraphs[e].cell))
            return notConfident("a paragraph moved between the body and a table cell or between cells");
        take(Kind::kMoved, b, e);
    }

    // The stretches between equal paragraphs: similar ones are changed.
    size_t b0 = 0, e0 = 0;
    for (size_t i = 0; i <= equal.size(); ++i) {
        const size_t b1 = i < equal.size() ? equal[i].first : base.size();
        const size_t e1 = i < equal.size() ? equal[i].second : edited.size();
        std::vector<size_t> bs, es;
        for (size_t b = b0; b < b1; ++b)
            if (!baseTaken[b]) bs.push_back(b);
        for (size_t e = e0; e < e1; ++e)
            if (!byEdited[e]) es.push_back(e);
        if (bs.size() * es.size() > kMaxStretchPairs)
            return notConfident("too many paragraphs differ in one stretch of the document");
        std::vector<Match> changed;
        pairChanged(base, bs, edited, es, changed);
        for (const Match &m : changed) take(Kind::kChanged, m.first, m.second);
        if (i < equal.size()) b0 = b1 + 1, e0 = e1 + 1;
    }

    size_t touched = 0;
    for (size_t b = 0; b < base.size(); ++b) touched += !baseTaken[b];
    for (const auto &step : byEdited)
        if (step && step->kind != Kind::kSame) ++touched;
    if (tooMuchTouched(touched, base.size())) return notConfident(touchedWhy(touched, base.size()));

    // In the edited order, each deleted paragraph behind the base paragraph
    // before it.
    Alignment alignment;
    auto deletedFrom = [&](size_t b) {
        for (; b < base.size() && !baseTaken[b]; ++b) alignment.steps.push_back({Kind::kDeleted, b, 0});
    };
    deletedFrom(0);
    for (size_t e = 0; e < edited.size(); ++e) {
        const AlignmentStep step = byEdited[e].value_or(AlignmentStep{Kind::kInserted, 0, e});
        alignment.steps.push_back(step);
        if (step.kind != Kind::kInserted) deletedFrom(step.base + 1);
    }
    return alignment;
}

}  // namespace qvmerge
