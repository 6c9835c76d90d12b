// The rules for writing a handheld's Slides file back into a presentation
// that need no office program: which place each slide record takes (the
// slide order list must name every place once), the paragraphs of a text
// shape (a continuation piece, negative level, belongs to the paragraph
// before it), the substitute text box the handheld left as it was, whether
// a slide's text is what the desktop slide already holds, and the new page
// order of a presentation in the flat OpenDocument form, and where a design
// template of a given name lies.
#pragma once

#include "slides_file.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qvoffice {

// One slide of the handheld's presentation: its record, and the desktop
// slide (from 0) it is a version of, or none for a slide the handheld made.
struct PlannedSlide {
    size_t record = 0;
    std::optional<size_t> desktopSlide;
    bool operator==(const PlannedSlide &) const = default;
};

// The handheld's presentation in its order, each slide matched to the
// desktop slide whose number its record keeps: the first record of a
// number that names one of `desktopCount` desktop slides is that slide;
// a record without a number (0), with a number no desktop slide has, or
// with a number an earlier slide took, is a new slide. Desktop slides no
// record names were deleted on the handheld. false with `why` when the
// slide order list is bad.
bool planSlides(const qvimage::SlidesFile &file, size_t desktopCount, std::vector<PlannedSlide> &plan,
                std::string &why);

// The pages once the write-back has deleted the desktop slides no planned
// slide names (the rest keep their order) and appended the new slides in
// the handheld's order: for each place of the handheld's presentation,
// the page that goes there.
std::vector<size_t> pageOrderAfterWriteback(const std::vector<PlannedSlide> &plan);

// What writing a handheld's Slides file back does to the desktop
// presentation, decided from the file and the desktop slides as they read
// now; the command only carries it out.
struct WritebackPlan {
    // One slide of the handheld's presentation, in its order.
    struct Slide {
        size_t record = 0;
        std::optional<size_t> desktopSlide;  // none: a new slide, appended
        // For a matched slide: the text shapes to replace (from 0), all of
        // them when the number of shapes changed; and whether the notes do.
        bool replaceAllShapes = false;
        std::vector<size_t> changedShapes;
        bool replaceNotes = false;
        bool operator==(const Slide &) const = default;
    };
    bool notThisDocument = false;        // another presentation's file: write nothing
    std::vector<Slide> slides;
    std::vector<size_t> deletedSlides;   // desktop slides that go, last first
    std::vector<size_t> pageAt;          // afterwards: the page each place takes
    bool writes = false;                 // anything changes at all
};

// The plan for the file over these desktop slides (none: a new
// presentation). A presentation keeps one slide at least: a handheld that
// deleted every slide leaves the first desktop slide. false with `why`
// when the slide order list is bad.
bool planWriteback(const qvimage::SlidesFile &file, const std::vector<qvimage::SlidesSlide> &desktopSlides,
                   WritebackPlan &plan, std::string &why);

// Whether the handheld's file is a version of the desktop presentation,
// given the desktop's slides as they read now: some slide the plan
// matches shares its words (text and notes) with that desktop slide. A
// file beamed over from another presentation matches none. An empty
// presentation on either side is taken as a version.
bool isVersionOf(const qvimage::SlidesFile &file, const std::vector<PlannedSlide> &plan,
                 const std::vector<qvimage::SlidesSlide> &desktopSlides);

// One paragraph to write back: the values of its first piece and the
// stretches of all its pieces.
struct WritebackParagraph {
    std::optional<qvimage::SlidesBullet> bullet;
    int32_t spaceBefore = 0, spaceWithin = 0, spaceAfter = 0;
    uint32_t alignment = 1;
    int32_t indentLevel = 1;
    std::vector<qvimage::SlidesStretch> stretches;
};
std::vector<WritebackParagraph> paragraphsOf(const qvimage::SlidesTextShape &shape);

// The substitute text box of a slide without text, still holding only its
// two spaces: nothing to write back.
bool isUntouchedSubstitute(const qvimage::SlidesTextShape &shape);

// The slide's text records, notes and layout agree with what the desktop
// slide gives now (pictures and numbers aside): the slide needs no change.
bool sameSlideText(const qvimage::SlidesSlide &handheld, const qvimage::SlidesSlide &desktop);

// Rewrites a flat OpenDocument presentation so that its page at place i is
// the page that stood at pageAt[i]; pageAt must be a permutation of the
// document's pages. false with `why` when the pages cannot be found.
bool reorderFlatPages(std::string &document, const std::vector<size_t> &pageAt, std::string &why);

// Every record list of the file fits its 16-bit count (the top level, a
// slide's shapes, a shape's pieces, a piece's stretches); false with `why`
// naming the list that does not, so that no file with a wrapped count is
// written.
bool slidesFileFits(const qvimage::SlidesFile &file, std::string &why);

// The design template of that name under the office program's
// installation folder: the name itself, or with ".otp" or ".pot" added
// when it holds no "."; the walk follows no symbolic link, so it stays
// inside. Empty when there is none.
std::filesystem::path findDesignTemplate(const std::filesystem::path &installation, const std::string &name);

// The OpenDocument design templates (".otp") under the installation
// folder, in a stable order; the walk follows no symbolic link.
std::vector<std::filesystem::path> designTemplatesUnder(const std::filesystem::path &installation);

// Whether an OpenDocument styles part declares a master page of that name:
// its display name, or its name when it has none. A presentation names its
// design by its master page, which seldom is the template's file name.
bool declaresMasterPage(const std::string &stylesXml, const std::string &name);

}  // namespace qvoffice
