/*
 * Applies one handheld edit to a presentation's slides. applySlideEdit copies the slides into show
 * order, changes that copy, and writes it back as the file's slide records only when the edit
 * succeeds, clearing the order list. Retyping keeps the formatting of a shape's first paragraph
 * and stretch.
 */
#include "slide_edits.h"

#include <utility>
#include <vector>

namespace palmdevice {

using namespace qvimage;

namespace {

// The slides in the order the handheld shows them.
bool slidesInShowOrder(const SlidesFile &file, std::vector<SlidesSlide> &slides, std::string &why) {
    // places[r] is the show position of record r, so copying each record there turns record order
    // into show order.
    std::vector<size_t> places;
    if (!slidePlaces(file, places, why)) return false;
    slides.assign(file.slides.size(), {});
    for (size_t record = 0; record < places.size(); ++record) slides[places[record]] = file.slides[record];
    return true;
}

bool names(size_t slide, size_t count, std::string &why) {
    // Slides count from 1, so 0 fails too: with 5 slides, slide 6 gives "the presentation has no
    // slide 6 (it has 5)".
    if (slide >= 1 && slide <= count) return true;
    why = "the presentation has no slide " + std::to_string(slide) + " (it has " + std::to_string(count) + ")";
    return false;
}

// The text as the only paragraph of the shape, in the formatting of its
// first paragraph and stretch.
void retype(SlidesTextShape &shape, const std::string &text) {
    // Only the first paragraph and its first stretch survive. Missing or zero indent, alignment,
    // size and font fall back to 1, 1, 24 and Arial.
    SlidesTextPiece piece = shape.pieces.empty() ? SlidesTextPiece{} : shape.pieces.front();
    if (piece.indentLevel <= 0) piece.indentLevel = 1;
    if (piece.alignment == 0) piece.alignment = 1;
    SlidesStretch stretch = piece.stretches.empty() ? SlidesStretch{} : piece.stretches.front();
    if (stretch.size == 0) stretch.size = 24;
    if (stretch.fontName.empty()) stretch.fontName = "Arial";
    stretch.text = text;
    piece.stretches = {stretch};
    shape.pieces = {piece};
    shape.substitute = 0;
}

// A slide made on the handheld: one text box across the top, the picture
// of a blank slide.
SlidesSlide newSlide(const SlidesFile &file, const std::string &text) {
    SlidesSlide slide;
    slide.number = 0;
    slide.layout = 12;
    SlidesTextShape box;
    box.left = 36, box.top = 36, box.right = 684, box.bottom = 144;
    retype(box, text);
    slide.shapes = {box};
    // Only height, width and bits per pixel come from the first slide, with the last member empty;
    // with no slides the picture stays default.
    if (!file.slides.empty()) {
        const SlidesPicture &like = file.slides.front().picture;
        slide.picture = {like.height, like.width, like.bitsPerPixel, {}};
    }
    return slide;
}

}  // namespace

bool applySlideEdit(SlidesFile &file, const SlideEdit &edit, std::string &why) {
    std::vector<SlidesSlide> slides;
    // Every step below works on this copy, so an early return leaves file untouched.
    if (!slidesInShowOrder(file, slides, why)) return false;
    const size_t count = slides.size();
    switch (edit.kind) {
    case SlideEdit::Kind::Delete:
        if (!names(edit.slide, count, why)) return false;
        slides.erase(slides.begin() + std::ptrdiff_t(edit.slide - 1));
        break;
    case SlideEdit::Kind::Move: {
        if (!names(edit.slide, count, why) || !names(edit.to, count, why)) return false;
        // Erasing first shifts later slides down, so inserting at to-1 lands on place to: A B C D,
        // moving 1 to 3, gives B C A D.
        SlidesSlide moved = std::move(slides[edit.slide - 1]);
        slides.erase(slides.begin() + std::ptrdiff_t(edit.slide - 1));
        slides.insert(slides.begin() + std::ptrdiff_t(edit.to - 1), std::move(moved));
        break;
    }
    case SlideEdit::Kind::Text: {
        if (!names(edit.slide, count, why)) return false;
        SlidesSlide &slide = slides[edit.slide - 1];
        if (slide.shapes.empty()) {
            why = "slide " + std::to_string(edit.slide) + " has no text box";
            return false;
        }
        retype(slide.shapes.front(), edit.text);
        break;
    }
    case SlideEdit::Kind::Add:
        // names fails for any slide past the end and sets why. Slide 0 inserts first; slide ==
        // count appends (3 slides, slide 3 inserts at index 3).
        if (edit.slide > count) return names(edit.slide, count, why);
        slides.insert(slides.begin() + std::ptrdiff_t(edit.slide), newSlide(file, edit.text));
        break;
    }
    file.slides = std::move(slides);
    // The records now follow show order, so an old order list would misplace them.
    file.slideOrder.reset();
    return true;
}

}  // namespace palmdevice
