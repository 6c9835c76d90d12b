/*
 * Turns an alignment of the base and edited Docs paragraphs into a merge plan, then checks that
 * plan against the desktop document's paragraphs. planDocsMerge makes replace and add edits in
 * alignment order and puts every removal last. matchParagraphs pairs each base paragraph with a
 * desktop one by comparableText. fitMatch then drops or refuses the edits that name unmatched base
 * paragraphs. For each replaced paragraph, spliceBetween finds the changed stretch of text and
 * stretchesToFormat the characters whose format must be set.
 */
#include "docs_merge_plan.h"

#include <algorithm>

namespace qvoffice {

using qvmerge::AlignmentStep;
using qvmerge::EditableParagraph;

namespace {

// A paragraph of the merged document as the plan sees it: where it stands
// (body or cell) and how an operation names it.
struct Placed {
    // Empty for a body paragraph, otherwise the table cell it stands in; placement only compares
    // it for equality.
    std::optional<qvmerge::CellPlace> cell;
    // A kept paragraph is named by its base index, an added one by its count among the adds
    // (kAdded, 0, 1, ...).
    MergeAnchor anchor;
};

// A plan that must not be applied, carrying the reason.
MergePlan notConfident(std::string why) {
    MergePlan plan;
    plan.confident = false;
    plan.why = std::move(why);
    return plan;
}

// The character format of each character of a paragraph.
std::vector<const conv::DocsCharFormat *> formatsByCharacter(const EditableParagraph &paragraph) {
    // One entry per UTF-16 unit of the run texts, pointing at the format of the run inside
    // `paragraph`, so the result is valid only while that paragraph lives.
    std::vector<const conv::DocsCharFormat *> formats;
    for (const qvmerge::TextRun &run : paragraph.runs) formats.insert(formats.end(), run.text.size(), &run.format);
    return formats;
}

}  // namespace

MergePlan planDocsMerge(const std::vector<EditableParagraph> &base, const std::vector<EditableParagraph> &edited,
                        const qvmerge::Alignment &alignment) {
    if (!alignment.confident) return notConfident(alignment.why.empty() ? "the alignment is not sure" : alignment.why);
    MergePlan plan;
    // Removals are held back and appended after all replaces and adds, so a base paragraph is
    // still there while a moved paragraph takes its style from it.
    std::vector<MergeEdit> removals;
    std::vector<Placed> placed;  // the paragraphs of the merged document so far, in order
    // Running count of adds, giving each added paragraph the index that later adds use to anchor
    // to it.
    size_t added = 0;
    const auto &steps = alignment.steps;
    // The next paragraph, after step `from`, that stays where it is in cell
    // `cell`: what a paragraph added before anything of its cell is placed before.
    const auto nextKept = [&](size_t from, const std::optional<qvmerge::CellPlace> &cell) -> std::optional<size_t> {
        for (size_t i = from + 1; i < steps.size(); ++i) {
            const AlignmentStep &s = steps[i];
            if ((s.kind == AlignmentStep::kSame || s.kind == AlignmentStep::kChanged) && base[s.base].cell == cell)
                return s.base;
        }
        return std::nullopt;
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const AlignmentStep &step = steps[i];
        // An inserted step has no base index and a deleted one no edited index, so only the
        // indices a step has are range checked.
        const bool hasBase = step.kind != AlignmentStep::kInserted, hasEdited = step.kind != AlignmentStep::kDeleted;
        if ((hasBase && step.base >= base.size()) || (hasEdited && step.edited >= edited.size()))
            return notConfident("the alignment names a paragraph neither document has");
        switch (step.kind) {
        case AlignmentStep::kSame:
        case AlignmentStep::kChanged:
            if (base[step.base].cell != edited[step.edited].cell)
                return notConfident("a paragraph moved between a table cell and another place");
            if (step.kind == AlignmentStep::kChanged)
                plan.edits.push_back({MergeEdit::kReplace, step.base, step.edited, {}, true, std::nullopt});
            placed.push_back({base[step.base].cell, {MergeAnchor::kBase, step.base}});
            break;
        case AlignmentStep::kDeleted:
            removals.push_back({MergeEdit::kRemove, step.base, 0, {}, true, std::nullopt});
            break;
        case AlignmentStep::kInserted:
        case AlignmentStep::kMoved: {
            const auto &cell = edited[step.edited].cell;
            MergeEdit add{MergeEdit::kAdd, 0, step.edited, {}, true, std::nullopt};
            if (step.kind == AlignmentStep::kMoved) {
                if (base[step.base].cell != cell)
                    return notConfident("a paragraph moved between a table cell and another place");
                add.styleOf = step.base;
                removals.push_back({MergeEdit::kRemove, step.base, 0, {}, true, std::nullopt});
            }
            // Goes after the latest paragraph already placed in the same cell (or body), which may
            // be an added one, so inserts X then Y after kept P become "X after base P" and "Y
            // after added 0", keeping their order.
            const auto before = std::find_if(placed.rbegin(), placed.rend(), [&](const Placed &p) { return p.cell == cell; });
            if (before != placed.rend()) {
                add.anchor = before->anchor;
            } else if (const auto next = nextKept(i, cell)) {
                add.anchor = {MergeAnchor::kBase, *next};
                add.after = false;
            } else {
                return notConfident("a new paragraph has no neighbour to take its place from");
            }
            plan.edits.push_back(add);
            placed.push_back({cell, {MergeAnchor::kAdded, added++}});
            break;
        }
        }
    }
    plan.edits.insert(plan.edits.end(), removals.begin(), removals.end());
    return plan;
}

// Blank runs become one space between words, and leading and trailing blanks vanish; hyphens and
// non-text marks are dropped without ending a blank run, so "  a -\tb  " reads "a b".
std::u16string comparableText(const std::u16string &text) {
    std::u16string out;
    bool space = false;
    for (char16_t c : text) {
        const bool blank = c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x2028 || c == u'\n' || c == u'\v' ||
                           c == u'\r' || c == 0x2002 || c == 0x2003;
        if (blank) {
            space = true;
            continue;
        }
        // Control characters, the object replacement character and the
        // marks of fields and anchors stand for what is not text.
        if (c < 0x20 || c == 0xFFFC || c == 0xFFF9 || c == 0xFFFA || c == 0xFFFB || c == 0x200B) continue;
        // Hyphens (optional and non-breaking ones too) are marks of their
        // own in a Docs file, characters in LibreOffice's text.
        if (c == u'-' || c == 0x00AD || c == 0x2010 || c == 0x2011) continue;
        // A space is written only between two kept characters, never first or last.
        if (space && !out.empty()) out += u' ';
        space = false;
        out += c;
    }
    return out;
}

// True only when both lists have the same length and each pair of paragraphs reads alike under
// comparableText.
bool sameTexts(const std::vector<std::u16string> &desktop, const std::vector<EditableParagraph> &base) {
    if (desktop.size() != base.size()) return false;
    for (size_t i = 0; i < desktop.size(); ++i)
        if (comparableText(desktop[i]) != comparableText(base[i].text())) return false;
    return true;
}

namespace {

// Encodes each UTF-16 unit as UTF-8 and stops after 40 units, adding "..." when there are more.
std::string shortUtf8(const std::u16string &text) {
    std::string out;
    size_t count = 0;
    for (char16_t c : text) {
        if (++count > 40) return out + "...";
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::string firstDifference(const std::vector<std::vector<std::u16string>> &desktop,
                            const std::vector<EditableParagraph> &base) {
    // A desktop paragraph may have several readings; it counts as equal if any one of them matches
    // the base text.
    for (size_t i = 0; i < std::min(desktop.size(), base.size()); ++i) {
        const std::u16string wanted = comparableText(base[i].text());
        const auto &readings = desktop[i];
        if (std::any_of(readings.begin(), readings.end(),
                        [&](const std::u16string &r) { return comparableText(r) == wanted; }))
            continue;
        // Only the first reading is shown in the message.
        std::u16string shown = readings.empty() ? std::u16string() : comparableText(readings.front());
        // Long texts are shown from a little before where they part.
        size_t same = 0;
        while (same < shown.size() && same < wanted.size() && shown[same] == wanted[same]) ++same;
        // A shared start of more than 30 units is mostly skipped: with 45 equal units, both texts
        // are shown from unit 35, after "...".
        const size_t from = same > 30 ? same - 10 : 0;
        const std::string dots = from ? "..." : "";
        return "paragraph " + std::to_string(i + 1) + " reads \"" + dots + shortUtf8(shown.substr(std::min(from, shown.size()))) +
               "\" against \"" + dots + shortUtf8(wanted.substr(std::min(from, wanted.size()))) + "\"";
    }
    if (desktop.size() != base.size())
        return std::to_string(desktop.size()) + " paragraphs against " + std::to_string(base.size());
    // An empty string means no difference was found.
    return std::string();
}

// Each desktop paragraph becomes one with a single reading.
std::string firstDifference(const std::vector<std::u16string> &desktop, const std::vector<EditableParagraph> &base) {
    std::vector<std::vector<std::u16string>> readings;
    for (const std::u16string &text : desktop) readings.push_back({text});
    return firstDifference(readings, base);
}

// Walks both lists at once and returns, for each base paragraph, the index of the desktop
// paragraph it reads as, or nullopt for an empty base paragraph the desktop lacks. A desktop
// paragraph that is empty, or marked in `passable`, may be skipped. On failure, `why` tells how
// many base paragraphs matched and where the texts part.
std::optional<ParagraphMatch> matchParagraphs(const std::vector<std::vector<std::u16string>> &desktop,
                                              const std::vector<EditableParagraph> &base, std::string &why,
                                              const std::vector<bool> &passable) {
    const auto readsAs = [&](size_t d, const std::u16string &wanted) {
        return std::any_of(desktop[d].begin(), desktop[d].end(),
                           [&](const std::u16string &r) { return comparableText(r) == wanted; });
    };
    const auto emptyDesktop = [&](size_t d) { return readsAs(d, std::u16string()); };
    ParagraphMatch match(base.size());
    size_t d = 0, b = 0;
    while (d < desktop.size() || b < base.size()) {
        const std::u16string wanted = b < base.size() ? comparableText(base[b].text()) : std::u16string();
        const bool mayPass = d < passable.size() && passable[d];
        // A passable desktop paragraph is not used up by an empty base paragraph; it is skipped,
        // and the empty base paragraph is matched afterwards.
        if (d < desktop.size() && b < base.size() && readsAs(d, wanted) && !(mayPass && wanted.empty())) {
            match[b++] = d++;
        } else if (d < desktop.size() && (mayPass || emptyDesktop(d))) {
            ++d;
        } else if (b < base.size() && wanted.empty()) {
            match[b++] = std::nullopt;
        } else {
            why = firstDifference(std::vector<std::vector<std::u16string>>(desktop.begin() + std::ptrdiff_t(d),
                                                                           desktop.end()),
                                  std::vector<EditableParagraph>(base.begin() + std::ptrdiff_t(b), base.end()));
            why = "after " + std::to_string(b) + " paragraphs, " + why;
            return std::nullopt;
        }
    }
    return match;
}

// Removals of unmatched base paragraphs are dropped, since there is nothing to remove. A replace,
// a base anchor or a style source that names an unmatched paragraph fails the whole plan, and
// `plan` is then left unchanged.
bool fitMatch(MergePlan &plan, const ParagraphMatch &match, std::string &why) {
    const auto has = [&](size_t base) { return base < match.size() && match[base].has_value(); };
    std::vector<MergeEdit> kept;
    for (const MergeEdit &edit : plan.edits) {
        if (edit.kind == MergeEdit::kRemove && !has(edit.base)) continue;
        const bool needsBase = edit.kind == MergeEdit::kReplace;
        const bool needsAnchor = edit.kind == MergeEdit::kAdd && edit.anchor.kind == MergeAnchor::kBase;
        if ((needsBase && !has(edit.base)) || (needsAnchor && !has(edit.anchor.index)) ||
            (edit.styleOf && !has(*edit.styleOf))) {
            why = "an edit touches an empty paragraph the desktop document does not have";
            return false;
        }
        kept.push_back(edit);
    }
    plan.edits = std::move(kept);
    return true;
}

// The longest common start and end are kept: "cat" to "cart" gives start 2, removed 0, inserted 1.
TextSplice spliceBetween(const std::u16string &before, const std::u16string &after) {
    size_t start = 0;
    const size_t shorter = std::min(before.size(), after.size());
    while (start < shorter && before[start] == after[start]) ++start;
    size_t end = 0;
    while (end < shorter - start && before[before.size() - 1 - end] == after[after.size() - 1 - end]) ++end;
    return {start, before.size() - start - end, after.size() - start - end};
}

// Returns the stretches of the edited text whose format must be set. Inserted characters always
// get one. Others get one only if their format differs from the base character at the same place,
// or if that place is past the base text.
std::vector<FormatStretch> stretchesToFormat(const EditableParagraph &base, const EditableParagraph &edited,
                                             const TextSplice &splice) {
    const auto was = formatsByCharacter(base), now = formatsByCharacter(edited);
    std::vector<FormatStretch> stretches;
    for (size_t i = 0; i < now.size(); ++i) {
        bool set = true;
        if (i < splice.start)
            set = i >= was.size() || !(*was[i] == *now[i]);
        else if (i >= splice.start + splice.inserted) {
            // After the splice, positions move by inserted minus removed: in "cat" to "cart",
            // edited unit 3 is compared with base unit 2.
            const size_t old = i - splice.inserted + splice.removed;
            set = old >= was.size() || !(*was[old] == *now[i]);
        }
        if (!set) continue;
        // Consecutive characters with an equal format join one stretch.
        if (!stretches.empty() && stretches.back().start + stretches.back().length == i &&
            stretches.back().format == *now[i])
            ++stretches.back().length;
        else
            stretches.push_back({i, 1, *now[i]});
    }
    return stretches;
}

}  // namespace qvoffice
