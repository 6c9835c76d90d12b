/*
 * Row helpers shared by the window and the installer: the Styles column text, the merge rule that
 * keeps one row per face name, and the list of faces a row wants, each with the style flag that is
 * passed to queue_ttf.
 */
#include "font_rows.h"

#include "courier_texts.h"

namespace courier {

// Always starts with "Regular": a bold, underlined row reads "Regular Bold Underline".
std::string stylesText(const FontRow &row) {
    std::string text = kTextRegular;
    if (row.bold) text += std::string(" ") + kTextBold;
    if (row.italic) text += std::string(" ") + kTextItalic;
    if (row.underline) text += std::string(" ") + kTextUnderline;
    return text;
}

// Rows match by face name. A match gains bold and italic by OR, and keeps its own destination,
// style name and underline.
size_t addOrMerge(std::vector<FontRow> &rows, const FontRow &row) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].faceName != row.faceName) continue;
        rows[i].bold = rows[i].bold || row.bold;
        rows[i].italic = rows[i].italic || row.italic;
        return i;
    }
    rows.push_back(row);
    return rows.size() - 1;
}

// The regular face is always included. Bold and italic together give four entries, in this order:
// (bold italic, 4), (bold, 2), (italic, 8), (regular, 1).
std::vector<WantedFace> wantedFaces(const FontRow &row) {
    std::vector<WantedFace> faces;
    if (row.bold && row.italic) faces.push_back({true, true, 4});
    if (row.bold) faces.push_back({true, false, 2});
    if (row.italic) faces.push_back({false, true, 8});
    faces.push_back({false, false, 1});
    return faces;
}

}  // namespace courier
