// The TrueType fonts of this machine as fontconfig knows them (the system
// font enumeration): the families, each family's faces by weight, slant and
// width, and the face that stands for a family's regular, bold, italic or
// bold italic style. Styles are judged by their measures, never by their
// names ("Book", "Oblique"): regular is weight 400 upright, bold 700, italic
// is italic or oblique, and a face of normal width comes before a condensed
// or expanded one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::fonts {

struct FontFace {
    std::string family;     // as the font spells it
    std::string fullName;   // "DejaVu Sans Bold Oblique"
    std::string styleName;  // as the font names it ("Bold Oblique")
    int weight = 400;       // OpenType scale: 400 regular, 700 bold
    bool italic = false;    // italic or oblique
    int width = 100;        // percent of normal
    std::string file;
};

// Reads the configuration afresh (FONTCONFIG_FILE and the fonts may have
// changed since the last call).
void reloadConfiguration();

// The families with at least one TrueType face, sorted, each once.
std::vector<std::string> trueTypeFamilies();

// The family's TrueType faces (name matched without regard to case): normal
// width first, then by weight, upright before italic.
std::vector<FontFace> facesOf(const std::string &family);

// The face for a style of the family: weight 700 when bold else 400,
// slanted when italic; the one nearest to normal width.
std::optional<FontFace> findFace(const std::string &family, bool bold, bool italic);

// The text of a style: "Regular", "Bold", "Italic", "Bold Italic".
std::string styleText(bool bold, bool italic);

}  // namespace platform::fonts
