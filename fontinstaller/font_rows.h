// The font installer's list: one row per font family, with the styles that
// are wanted and where they go (handheld RAM or a card slot), and the texts
// the window shows for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace courier {

constexpr int64_t kHandheldDestination = -1;

struct FontRow {
    std::string faceName;      // the family
    std::string styleName;     // the chosen face's own style name
    bool bold = false;
    bool italic = false;
    bool underline = false;    // shown only; never set by the chooser
    int64_t destination = kHandheldDestination;   // or a slot reference
    std::string destinationText;
};

// "Regular" followed by " Bold", " Italic", " Underline" for each flag set.
std::string stylesText(const FontRow &row);

// Adds the row, or merges it into the row of the same family (bold and
// italic become set when either had them); answers the row's index.
size_t addOrMerge(std::vector<FontRow> &rows, const FontRow &row);

// The faces a row wants as (bold, italic) pairs, in the order they are
// queued: bold italic, bold, italic, regular.
struct WantedFace {
    bool bold;
    bool italic;
    int32_t styleFlag;   // the font library's flag for it
};
std::vector<WantedFace> wantedFaces(const FontRow &row);

}  // namespace courier
