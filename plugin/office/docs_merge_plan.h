// What a handheld's edits of a Docs document do to the desktop document
// it was made from, decided without LibreOffice: from the alignment of the
// document the handheld got (the base) with the one it gave back, the
// paragraphs to change, to add (and after or before which paragraph, so
// that each takes the style of its neighbour) and to remove. The desktop
// document's own paragraphs correspond one to one with the base's (checked
// by `sameTexts` before anything is applied); the docs-merge command of
// qvoffice only carries the plan out. Also the small text rules the command
// uses: a text compared the way both readers agree on, and the stretch of a
// paragraph an edit replaces.
#pragma once

#include "docs_paragraphs.h"
#include "paragraph_alignment.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qvoffice {

// A paragraph of the desktop document an operation works on: one of the
// base's (by index) or one added by an earlier operation of the plan.
struct MergeAnchor {
    enum Kind { kBase, kAdded };
    Kind kind = kBase;
    size_t index = 0;  // base paragraph, or the added paragraph's number (from 0, in plan order)
    bool operator==(const MergeAnchor &) const = default;
};

struct MergeEdit {
    enum Kind {
        kReplace,  // `base` takes the text and character formats of `edited`
        kAdd,      // `edited` becomes a new paragraph beside `anchor`
        kRemove,   // `base` goes
    };
    Kind kind = kReplace;
    size_t base = 0;
    size_t edited = 0;
    MergeAnchor anchor;      // kAdd: the neighbour it is placed beside
    bool after = true;       // kAdd: after the anchor (else before it)
    // kAdd: the paragraph whose style it takes when not its neighbour's
    // (a moved paragraph keeps its own).
    std::optional<size_t> styleOf;
    bool operator==(const MergeEdit &) const = default;
};

struct MergePlan {
    // Replacements and additions in the edited document's order, then the
    // removals.
    std::vector<MergeEdit> edits;
    bool confident = true;
    std::string why;  // when not confident
};

MergePlan planDocsMerge(const std::vector<qvmerge::EditableParagraph> &base,
                        const std::vector<qvmerge::EditableParagraph> &edited, const qvmerge::Alignment &alignment);

// The text as both sides read it: control characters, object and field
// marks and hyphens left out, every run of spaces (no-break ones included) one space,
// none at either end.
std::u16string comparableText(const std::u16string &text);
// Whether the desktop paragraphs are the base's, in the same order.
bool sameTexts(const std::vector<std::u16string> &desktop, const std::vector<qvmerge::EditableParagraph> &base);
// Where they part: "12 paragraphs against 13", or "paragraph 4 reads "..."
// against "..."" (each cut to 40 characters); empty when they do not.
std::string firstDifference(const std::vector<std::u16string> &desktop,
                            const std::vector<qvmerge::EditableParagraph> &base);
// The same where a desktop paragraph may read in more than one way (with
// and without the text a tracked change deleted, which one reader keeps and
// the other does not): it matches when one of its readings does.
std::string firstDifference(const std::vector<std::vector<std::u16string>> &desktop,
                            const std::vector<qvmerge::EditableParagraph> &base);

// Which desktop paragraph each base paragraph is, by their readings in
// order: empty paragraphs only one side has (a picture's paragraph, an
// empty one LibreOffice adds) are passed over, a base paragraph passed over
// has none. So are the desktop paragraphs `passable` marks (a text frame's,
// which a Docs file made from a file LibreOffice wrote may not carry) when
// the base does not have them there; they never stand for an empty base
// paragraph. nullopt when the texts do not correspond; `why` then says
// where they part.
using ParagraphMatch = std::vector<std::optional<size_t>>;
std::optional<ParagraphMatch> matchParagraphs(const std::vector<std::vector<std::u16string>> &desktop,
                                              const std::vector<qvmerge::EditableParagraph> &base, std::string &why,
                                              const std::vector<bool> &passable = {});

// The plan made to work on the matched desktop paragraphs: removals of
// base paragraphs the desktop document does not have are dropped; false
// with `why` when an edit needs one of them (to change, or to stand beside).
bool fitMatch(MergePlan &plan, const ParagraphMatch &match, std::string &why);

// The part of `before` an edit into `after` replaced: the common beginning
// and end are kept.
struct TextSplice {
    size_t start = 0;        // where the replaced stretch begins (in both texts)
    size_t removed = 0;      // its length in `before`
    size_t inserted = 0;     // the length of what replaces it in `after`
    bool operator==(const TextSplice &) const = default;
};
TextSplice spliceBetween(const std::u16string &before, const std::u16string &after);

// The stretches of the edited paragraph whose character format has to be
// set: the inserted text, and kept text whose format changed. Offsets into
// the edited text.
struct FormatStretch {
    size_t start = 0;
    size_t length = 0;
    conv::DocsCharFormat format;
    bool operator==(const FormatStretch &) const = default;
};
std::vector<FormatStretch> stretchesToFormat(const qvmerge::EditableParagraph &base,
                                             const qvmerge::EditableParagraph &edited, const TextSplice &splice);

}  // namespace qvoffice
