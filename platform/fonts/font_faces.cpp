/*
 * Lists TrueType fonts through fontconfig and turns each pattern into a FontFace.
 * forEachTrueTypeFont refreshes the configuration and hands each matching pattern to a visitor,
 * all under one mutex. trueTypeFamilies collects first family names, facesOf collects matching
 * faces and orders them, and findFace picks from that order. Patterns, object sets and font sets
 * are held in unique_ptrs that call fontconfig's destroy functions.
 */
#include "font_faces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <strings.h>

namespace platform::fonts {

namespace {

constexpr int kRegularWeight = 400;
constexpr int kBoldWeight = 700;

// Serialises every fontconfig call made here, including reloadConfiguration, so a reinitialisation
// never runs during a listing.
std::mutex g_mutex;

struct PatternDeleter {
    void operator()(FcPattern *p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet *o) const { FcObjectSetDestroy(o); }
};
struct FontSetDeleter {
    void operator()(FcFontSet *s) const { FcFontSetDestroy(s); }
};

std::string stringOf(FcPattern *p, const char *object, int index = 0) {
    FcChar8 *value = nullptr;
    return FcPatternGetString(p, object, index, &value) == FcResultMatch && value
               ? std::string(reinterpret_cast<const char *>(value))
               : std::string();
}

int intOf(FcPattern *p, const char *object, int fallback) {
    int value = 0;
    return FcPatternGetInteger(p, object, 0, &value) == FcResultMatch ? value : fallback;
}

// Every TrueType font; the configuration is brought up to date first, so
// fonts added or removed since the last look are seen.
template <typename Visit>
void forEachTrueTypeFont(Visit visit) {
    std::lock_guard lock(g_mutex);
    // If fontconfig cannot initialise, the visitor is never called and callers get empty results.
    if (!FcInit()) return;
    FcInitBringUptoDate();
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    // Only patterns whose FC_FONTFORMAT is "TrueType" are listed, and the object set limits each
    // pattern to the properties named.
    FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8 *>("TrueType"));
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(
        FC_FAMILY, FC_FULLNAME, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FILE, static_cast<char *>(nullptr)));
    std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!set) return;
    for (int i = 0; i < set->nfont; ++i) visit(set->fonts[i]);
}

bool sameName(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The font's own spelling of the family name, when it is one of its families.
std::optional<std::string> familyName(FcPattern *font, const std::string &family) {
    // Families are indexed from 0 until stringOf returns empty, so a font listed under several
    // family names matches on any of them.
    for (int i = 0;; ++i) {
        const std::string name = stringOf(font, FC_FAMILY, i);
        if (name.empty()) return std::nullopt;
        if (sameName(name, family)) return name;
    }
}

FontFace faceOf(FcPattern *font, const std::string &family) {
    FontFace f;
    f.family = family;
    f.fullName = stringOf(font, FC_FULLNAME);
    f.styleName = stringOf(font, FC_STYLE);
    // The weight is converted from fontconfig's scale to the OpenType one, so FC_WEIGHT_BOLD (200)
    // becomes 700; a missing weight counts as regular.
    f.weight = int(std::lround(FcWeightToOpenTypeDouble(intOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR))));
    f.italic = intOf(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
    f.width = intOf(font, FC_WIDTH, FC_WIDTH_NORMAL);
    f.file = stringOf(font, FC_FILE);
    // When the font has no full name, one is built: family "Sans" with style "Bold" gives "Sans
    // Bold".
    if (f.fullName.empty()) f.fullName = family + (f.styleName.empty() ? "" : " " + f.styleName);
    return f;
}

}  // namespace

void reloadConfiguration() {
    std::lock_guard lock(g_mutex);
    FcInitReinitialize();
}

std::vector<std::string> trueTypeFamilies() {
    std::vector<std::string> families;
    forEachTrueTypeFont([&](FcPattern *font) {
        const std::string name = stringOf(font, FC_FAMILY);
        if (!name.empty()) families.push_back(name);
    });
    std::sort(families.begin(), families.end(),
              [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    // The case-insensitive sort puts "sans" and "Sans" next to each other, so unique keeps one
    // spelling of each.
    families.erase(std::unique(families.begin(), families.end(), sameName), families.end());
    return families;
}

std::vector<FontFace> facesOf(const std::string &family) {
    std::vector<FontFace> faces;
    forEachTrueTypeFont([&](FcPattern *font) {
        if (const auto name = familyName(font, family)) faces.push_back(faceOf(font, *name));
    });
    std::sort(faces.begin(), faces.end(), [](const FontFace &a, const FontFace &b) {
        // Faces sort first by distance from normal width, so width 100 comes before 87 and 87
        // before 75. The file path breaks remaining ties, which keeps the order repeatable.
        const int wa = std::abs(a.width - FC_WIDTH_NORMAL), wb = std::abs(b.width - FC_WIDTH_NORMAL);
        if (wa != wb) return wa < wb;
        if (a.weight != b.weight) return a.weight < b.weight;
        if (a.italic != b.italic) return !a.italic;
        return a.file < b.file;
    });
    return faces;
}

std::optional<FontFace> findFace(const std::string &family, bool bold, bool italic) {
    const int weight = bold ? kBoldWeight : kRegularWeight;
    // Only an exact weight matches, so a family whose bold face is 600 yields nullopt for bold.
    // The first hit is the one nearest to normal width because of the order facesOf returns.
    for (const FontFace &f : facesOf(family))
        if (f.weight == weight && f.italic == italic) return f;
    return std::nullopt;
}

std::string styleText(bool bold, bool italic) {
    if (bold && italic) return "Bold Italic";
    if (bold) return "Bold";
    if (italic) return "Italic";
    return "Regular";
}

}  // namespace platform::fonts
