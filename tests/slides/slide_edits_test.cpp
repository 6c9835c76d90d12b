// The emulated handheld's presentation edits: slides counted in the order
// the handheld shows them, written back in that order without an order
// list, each keeping the number of the desktop slide it was made from.
#include "slide_edits.h"

#include <gtest/gtest.h>

using namespace palmdevice;
using namespace qvimage;

namespace {

// Builds a slide with two identical text boxes, each holding one piece at indent level 1 whose
// single stretch is size 32 and bold. Edits can then be checked against untouched formatting and
// an untouched second shape. The 120 in the picture is the width later expected of an added slide.
SlidesSlide slide(uint16_t number, const std::string &text) {
    SlidesSlide s;
    s.number = number;
    SlidesTextShape box;
    SlidesTextPiece piece;
    piece.indentLevel = 1;
    piece.stretches = {{text, 32, {}, 1, 0, 0, "Arial"}};
    box.pieces = {piece};
    s.shapes = {box, box};
    s.picture = {90, 120, 16, {1, 2, 3}};
    return s;
}

// Three slides whose handheld order list shows them as 3, 1, 2.
SlidesFile shownAsThreeOneTwo() {
    SlidesFile file;
    file.slides = {slide(1, "one"), slide(2, "two"), slide(3, "three")};
    // Entry i is the shown position of slide i + 1: slide 1 is shown second, slide 2 third and
    // slide 3 first, which gives 3, 1, 2.
    file.slideOrder = std::vector<uint16_t>{2, 3, 1};
    return file;
}

// Reads the first stretch of the first piece of the first shape, so the slide must have at least
// one shape with text.
std::string firstText(const SlidesSlide &s) { return s.shapes.front().pieces.front().stretches.front().text; }

// Lists each slide as number:text in stored order, which equals the shown order once an edit has
// dropped the order list.
std::vector<std::string> shown(const SlidesFile &file) {
    std::vector<std::string> texts;
    for (const SlidesSlide &s : file.slides) texts.push_back(std::to_string(s.number) + ":" + firstText(s));
    return texts;
}

}  // namespace

TEST(SlideEdits, EditsCountSlidesAsShownAndWriteThemInThatOrder) {
    using Kind = SlideEdit::Kind;
    // Positions count from 1 in the shown order 3, 1, 2. Deleting position 1 removes slide 3, and
    // moving position 3 (slide 2) to 1 gives 2, 3, 1. An added slide carries number 0, and adding
    // at 0 puts it in front.
    struct Case {
        const char *what;
        SlideEdit edit;
        std::vector<std::string> after;
    } cases[] = {
        {"delete the first shown", {Kind::Delete, 1, 0, ""}, {"1:one", "2:two"}},
        {"move the first shown last", {Kind::Move, 1, 3, ""}, {"1:one", "2:two", "3:three"}},
        {"move the last shown first", {Kind::Move, 3, 1, ""}, {"2:two", "3:three", "1:one"}},
        {"retype the second shown", {Kind::Text, 2, 0, "uno"}, {"3:three", "1:uno", "2:two"}},
        {"add after the second shown", {Kind::Add, 2, 0, "new"}, {"3:three", "1:one", "0:new", "2:two"}},
        {"add in front", {Kind::Add, 0, 0, "new"}, {"0:new", "3:three", "1:one", "2:two"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SlidesFile file = shownAsThreeOneTwo();
        std::string why;
        ASSERT_TRUE(applySlideEdit(file, c.edit, why)) << why;
        // Every successful edit writes the slides in shown order and drops the order list.
        EXPECT_FALSE(file.slideOrder.has_value());
        EXPECT_EQ(shown(file), c.after);
    }
}

TEST(SlideEdits, RetypingKeepsTheFormattingAndTheOtherShapes) {
    SlidesFile file = shownAsThreeOneTwo();
    std::string why;
    ASSERT_TRUE(applySlideEdit(file, {SlideEdit::Kind::Text, 1, 0, "Retyped"}, why)) << why;
    // The first stored slide is slide 3, since position 1 named it and the slides were rewritten
    // in shown order.
    const SlidesSlide &edited = file.slides.front();
    ASSERT_EQ(edited.shapes.size(), 2u);
    const SlidesStretch &stretch = edited.shapes.front().pieces.front().stretches.front();
    EXPECT_EQ(stretch.text, "Retyped");
    EXPECT_EQ(stretch.size, 32);
    EXPECT_EQ(stretch.bold, 1u);
    EXPECT_EQ(edited.shapes[1].pieces.front().stretches.front().text, "three");
    EXPECT_EQ(edited.picture, slide(3, "").picture) << "the graphics stay";
    // A new slide has no desktop number and a picture of the deck's size.
    ASSERT_TRUE(applySlideEdit(file, {SlideEdit::Kind::Add, 3, 0, "Added"}, why)) << why;
    EXPECT_EQ(file.slides.back().number, 0);
    EXPECT_EQ(file.slides.back().picture.width, 120);
    EXPECT_TRUE(file.slides.back().picture.data.empty());
}

TEST(SlideEdits, EditsNamingNoSlideChangeNothing) {
    using Kind = SlideEdit::Kind;
    // Positions 0 and 4 name no slide of three for delete, move and text. Adding accepts 0 to 3,
    // so 4 is out of range there too.
    const SlideEdit bad[] = {{Kind::Delete, 0, 0, ""}, {Kind::Delete, 4, 0, ""}, {Kind::Move, 1, 4, ""},
                             {Kind::Text, 9, 0, "x"}, {Kind::Add, 4, 0, "x"}};
    for (const SlideEdit &edit : bad) {
        SlidesFile file = shownAsThreeOneTwo();
        std::string why;
        EXPECT_FALSE(applySlideEdit(file, edit, why));
        EXPECT_FALSE(why.empty());
        // A refused edit leaves the file equal to a fresh copy, order list included.
        EXPECT_EQ(file, shownAsThreeOneTwo());
    }
    SlidesFile noText;
    // A default slide has no shapes, so retyping it fails with its own reason.
    noText.slides = {SlidesSlide{}};
    std::string why;
    EXPECT_FALSE(applySlideEdit(noText, {Kind::Text, 1, 0, "x"}, why));
    EXPECT_NE(why.find("no text box"), std::string::npos) << why;
}
