// Which paragraph of the handheld's document is which paragraph of the
// document the handheld got: the alignment that tells an edit on the
// handheld from the rest. Text decides first (equal, then similar enough to
// be the same paragraph changed), paragraph and character formatting
// second. A pure function: the merge applies its answer to the desktop
// document and falls back to a whole conversion when it is not confident.
#pragma once

#include "docs_paragraphs.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qvmerge {

struct AlignmentStep {
    enum Kind {
        kSame,      // base and edited paragraph are equal: nothing to do
        kChanged,   // the same paragraph, its text or formatting edited
        kInserted,  // a paragraph only the edited document has
        kDeleted,   // a paragraph only the base has
        kMoved,     // a base paragraph that stands elsewhere in the edited document (and may be changed)
    };
    Kind kind = kSame;
    size_t base = 0;    // index in the base paragraphs (not for kInserted)
    size_t edited = 0;  // index in the edited paragraphs (not for kDeleted)
    bool operator==(const AlignmentStep &) const = default;
};

struct Alignment {
    // In the edited document's order; a deleted paragraph stands where it
    // stood in the base, after the step of the base paragraph before it.
    std::vector<AlignmentStep> steps;
    // false when the edits cannot be placed with confidence (too much of
    // the document differs, a table's shape changed, a paragraph moved
    // between a table cell and the body ...); `why` then says why.
    bool confident = true;
    std::string why;
};

Alignment alignParagraphs(const std::vector<EditableParagraph> &base, const std::vector<EditableParagraph> &edited);

}  // namespace qvmerge
