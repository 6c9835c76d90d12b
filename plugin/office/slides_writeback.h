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

// For each slide record (from 0) the place it takes (from 0): the slide
// order list when there is one, else the record's own place. false with
// `why` when the list is not a permutation of 1 to the number of slides.
bool slidePlaces(const qvimage::SlidesFile &file, std::vector<size_t> &places, std::string &why);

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

}  // namespace qvoffice
