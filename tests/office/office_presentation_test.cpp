// Presentations to and from Slides files with the real LibreOffice: a
// Slides file made here becomes a new presentation and comes back with its
// text, fonts, bullets, spacing and notes; the handheld's changes (order,
// fewer or more slides, nothing at all) are applied onto a copy of the
// desktop presentation; damaged Slides files and orders that are no
// permutation leave the presentation untouched; corpus presentations
// convert, encrypted ones fail as conversions.
#include "office_test_support.h"

#include "corpus_dir.h"
#include "office_converters.h"
#include "office_runner.h"
#include "slides_file.h"

#include <gtest/gtest.h>

using namespace officetest;
using namespace qvimage;

namespace {

// Builds a text run of the given text, size and bold value, with colour {0, 0, 0, 128}, font
// "Arial" and the two remaining fields zero. Callers pass uint32_t(-1), all bits set, for bold,
// and the round trip expects that exact value back.
SlidesStretch stretch(const std::string &text, uint16_t size = 24, uint32_t bold = 0) {
    return SlidesStretch{text, size, {0, 0, 0, 128}, bold, 0, 0, "Arial"};
}

// A paragraph piece at the given indent level, with alignment 1 and spaceWithin 10. The round trip
// expects spaceWithin back within 1 of 10. threeSlides passes level -1 for the piece that
// continues the one before it.
SlidesTextPiece piece(int32_t level, std::vector<SlidesStretch> stretches) {
    SlidesTextPiece p;
    p.indentLevel = level;
    p.alignment = 1;
    p.spaceWithin = 10;
    p.stretches = std::move(stretches);
    return p;
}

// Every box spans left 50 to right 600 and is 120 high. The bottom is computed in uint16_t, so top
// 40 gives bottom 160.
SlidesTextShape textBox(std::vector<SlidesTextPiece> pieces, uint16_t top) {
    SlidesTextShape shape;
    shape.shapeType = SlidesTextShape::kTextBox;
    shape.pieces = std::move(pieces);
    shape.left = 50, shape.top = top, shape.right = 600, shape.bottom = uint16_t(top + 120);
    shape.textFrameProperty = 1;
    return shape;
}

// One box at top 40 holding the title at size 32 with bold set to all bits, plus the slide's
// notes.
SlidesSlide slide(const std::string &title, const std::string &notes) {
    SlidesSlide s;
    s.layout = 12;
    s.shapes.push_back(textBox({piece(1, {stretch(title, 32, uint32_t(-1))})}, 40));
    s.notes = notes;
    return s;
}

// Three slides: titles, one with a bulleted paragraph that the handheld
// wrapped onto a continuation piece and spacing in points, notes.
SlidesFile threeSlides() {
    SlidesFile file;
    file.slides = {slide("Slide One", "Notes of one"), slide("Slide Two", "Notes of two"),
                   slide("Slide Three", "")};
    // The paragraph is cut mid-word ("wr") and finished by the level -1 piece ("aps"), so the
    // round trip can show that both join into "...that wraps in bold".
    SlidesTextPiece bulleted = piece(1, {stretch("A bulleted paragraph that wr")});
    bulleted.bullet = SlidesBullet{0x2022, -107, {0, 0, 0, 0}, "Arial", 1.0f};
    // After the round trip, spaceBefore is expected within 2 of this value.
    bulleted.spaceBefore = 60;
    file.slides[1].shapes.push_back(
        textBox({bulleted, piece(-1, {stretch("aps"), stretch(" in bold", 24, uint32_t(-1))})}, 200));
    return file;
}

// The slides' texts, shape by shape, pieces joined by "|"; the untouched
// substitute box shows as "(none)".
std::vector<std::string> textsOf(const SlidesFile &file) {
    // Each slide gives one string. A box adds its pieces' texts separated by "|" and ends with
    // ";". The substitute box adds "(none)" with no ";", so a slide holding only that box reads
    // "(none)". Before the round trip, the second slide of threeSlides reads "Slide Two;A bulleted
    // paragraph that wr|aps in bold;".
    std::vector<std::string> texts;
    for (const SlidesSlide &s : file.slides) {
        std::string text;
        for (const SlidesTextShape &shape : s.shapes) {
            if (shape.substitute) {
                text += "(none)";
                continue;
            }
            for (size_t i = 0; i < shape.pieces.size(); ++i) {
                if (i) text += "|";
                for (const SlidesStretch &st : shape.pieces[i].stretches) text += st.text;
            }
            text += ";";
        }
        texts.push_back(text);
    }
    return texts;
}

SlidesFile readSlides(const fs::path &file) {
    // A failed read is recorded as a test failure with the reader's reason, but whatever was read
    // is still returned. Callers that index into it check the slide count first.
    SlidesFile slides;
    std::string why;
    EXPECT_TRUE(readSlidesFile(file.string(), slides, why)) << why;
    return slides;
}

class PresentationTest : public LibreOfficeFixture {
protected:
    fs::path writeSlides(const std::string &name, const SlidesFile &file) {
        // The path under desk is returned even when writing failed; the failure is already
        // recorded.
        std::string why;
        EXPECT_TRUE(writeSlidesFile((desk / name).string(), file, why)) << why;
        return desk / name;
    }
    // A converter run; a LibreOffice that did not even start on a crowded
    // machine is tried once more.
    template <typename Convert> QVDP_Error run(Convert convert, const fs::path &from, const fs::path &to) {
        // At most two attempts. Only an Unavailable outcome is retried; any other outcome returns
        // its error at once.
        QVDP_Error e{};
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Cleared on each attempt so the second try's error does not carry over from the
            // first.
            e = {};
            // The destination path is passed twice: once as the output and once as the name that
            // error texts begin with, as the "Deck.ppt (" check below shows.
            if (convert(&e, from.string(), to.string(), to.string()) != qvplugin::OfficeOutcome::Unavailable)
                return e;
        }
        return e;
    }
    QVDP_Error toSlides(const fs::path &ppt, const fs::path &qvs) {
        return run(qvplugin::convertPresentationToSlides, ppt, qvs);
    }
    QVDP_Error toPresentation(const fs::path &qvs, const fs::path &ppt) {
        return run(qvplugin::convertSlidesToPresentation, qvs, ppt);
    }
    // The Slides file applied onto a copy of `base`, read back as Slides.
    SlidesFile appliedOnto(const fs::path &base, const SlidesFile &handheld, const std::string &name) {
        // Each call works on its own copy, so `base` stays as it was for the next case. The back
        // file keeps the name `name + ".back.qvs"` so tests can read it again afterwards.
        const fs::path copy = desk / (name + ".ppt");
        fs::copy_file(base, copy, fs::copy_options::overwrite_existing);
        const QVDP_Error e = toPresentation(writeSlides(name + ".qvs", handheld), copy);
        // Both conversions are checked, but the back file is read even if one failed, so a failure
        // shows up in the texts as well.
        EXPECT_EQ(e.code, 0) << e.text;
        const QVDP_Error back = toSlides(copy, desk / (name + ".back.qvs"));
        EXPECT_EQ(back.code, 0) << back.text;
        return readSlides(desk / (name + ".back.qvs"));
    }
};

// The plug-in's office session keeps LibreOffice between conversions: once
// it is stopped, nothing of the runs may stay.
void stopOfficeAndExpectNothingLeft() {
    // Stopping first matters: while the session keeps LibreOffice running, its process and run
    // folder would still count as left over.
    qvplugin::pluginOfficeSession().stop();
    expectNothingLeft();
}

// Puts kind, code and text in a failure message, so an unexpected error shows what it was.
std::string describe(const QVDP_Error &e) { return "kind " + std::to_string(e.kind) + ", code " + std::to_string(e.code) + ", " + e.text; }

}  // namespace

TEST_F(PresentationTest, ANewPresentationKeepsTextFontsBulletsSpacingAndNotes) {
    const fs::path ppt = desk / "new.ppt", qvs = desk / "new.back.qvs";
    // The new presentation is made from threeSlides, then converted back to Slides for inspection.
    ASSERT_EQ(toPresentation(writeSlides("new.qvs", threeSlides()), ppt).code, 0);
    ASSERT_EQ(toSlides(ppt, qvs).code, 0);
    const std::vector<uint8_t> bytes = plugintest::readBytes(qvs);
    ASSERT_GE(bytes.size(), 2u);
    // The first two bytes are read as a big-endian 16-bit count: byte 0 times 256 plus byte 1.
    EXPECT_EQ(bytes[0] * 256 + bytes[1], 6);  // three slides and the three fixed records

    const SlidesFile back = readSlides(qvs);
    // The source file set no template name or blank picture; the conversion back supplies both.
    EXPECT_FALSE(back.templateName.empty());
    EXPECT_FALSE(back.blankPicture.empty());
    // The continuation piece joined its paragraph: one piece, not two.
    EXPECT_EQ(textsOf(back), (std::vector<std::string>{"Slide One;", "Slide Two;A bulleted paragraph that wraps in bold;",
                                                       "Slide Three;"}));
    EXPECT_EQ(back.slides[0].notes, "Notes of one");
    EXPECT_EQ(back.slides[2].notes, "");
    // The title box of the first slide keeps its position; bottom is not checked.
    const SlidesTextShape &title = back.slides[0].shapes[0];
    EXPECT_EQ(title.shapeType, SlidesTextShape::kTextBox);
    EXPECT_EQ(title.left, 50);
    EXPECT_EQ(title.top, 40);
    EXPECT_EQ(title.right, 600);
    const SlidesStretch &titleText = title.pieces[0].stretches[0];
    EXPECT_EQ(titleText.size, 32);
    EXPECT_EQ(titleText.bold, uint32_t(-1));
    EXPECT_EQ(titleText.fontName, "Arial");
    EXPECT_EQ(titleText.color, (SlidesColor{0, 0, 0, 128}));

    // The second shape of slide two is the bulleted box. Piece 0 is the joined paragraph.
    const SlidesTextPiece &bulleted = back.slides[1].shapes[1].pieces[0];
    ASSERT_TRUE(bulleted.bullet.has_value());
    EXPECT_EQ(bulleted.bullet->character, 0x2022u);
    // 6 points, not 6 lines; LibreOffice's PowerPoint filter moves
    // spacings by a few hundredths on the way.
    EXPECT_NEAR(bulleted.spaceBefore, 60, 2);
    EXPECT_NEAR(bulleted.spaceWithin, 10, 1);
    // Three runs went in: "...wr", "aps" and " in bold". Two are expected back, with the bold run
    // second.
    ASSERT_EQ(bulleted.stretches.size(), 2u);
    EXPECT_EQ(bulleted.stretches[1].text, " in bold");
    EXPECT_EQ(bulleted.stretches[1].bold, uint32_t(-1));
    // Stopping the session also checks that no process or run folder of these runs remains.
    stopOfficeAndExpectNothingLeft();
}

TEST_F(PresentationTest, TheHandheldsChangesAreAppliedOntoTheDesktopCopy) {
    const fs::path base = desk / "base.ppt";
    // The handheld cases start from what LibreOffice wrote back, not from threeSlides, so any
    // difference comes from the change each case makes.
    ASSERT_EQ(toPresentation(writeSlides("base.qvs", threeSlides()), base).code, 0);
    ASSERT_EQ(toSlides(base, desk / "base.back.qvs").code, 0);
    const SlidesFile desktop = readSlides(desk / "base.back.qvs");
    ASSERT_EQ(desktop.slides.size(), 3u);
    const std::vector<std::string> texts = textsOf(desktop);

    SlidesFile reordered = desktop;
    // The order is 1-based; {2, 1, 3} puts slide two first, so the expected texts swap the first
    // two.
    reordered.slideOrder = std::vector<uint16_t>{2, 1, 3};
    SlidesFile fewer = desktop;
    fewer.slides.pop_back();
    SlidesFile more = desktop;
    // A slide the desktop never had, built here the same way as the others.
    more.slides.push_back(slide("Slide Four", "Notes of four"));
    SlidesFile edited = desktop;
    edited.slides[2].shapes[0].pieces[0].stretches[0].text = "Slide Three, edited";
    SlidesFile notes = desktop;
    notes.slides[0].notes = "Notes of one, edited";
    SlidesFile emptied = desktop;
    // Only the title box is kept, marked as the substitute and given whitespace-only text. The
    // case expects it to stay "(none)" rather than become a text box.
    emptied.slides[0].shapes = {desktop.slides[0].shapes[0]};
    emptied.slides[0].shapes[0].substitute = 1;
    emptied.slides[0].shapes[0].pieces = {piece(1, {stretch("  ")})};
    struct Case {
        const char *name;
        SlidesFile handheld;
        std::vector<std::string> expected;
    } cases[] = {
        {"order 2 1 3", reordered, {texts[1], texts[0], texts[2]}},
        {"fewer", fewer, {texts[0], texts[1]}},
        {"more", more, {texts[0], texts[1], texts[2], "Slide Four;"}},
        {"edited", edited, {texts[0], texts[1], "Slide Three, edited;"}},
        {"notes", notes, texts},
        // The untouched substitute box is not made into a text box.
        {"substitute", emptied, {"(none)", texts[1], texts[2]}},
    };
    // Each case is applied to a fresh copy of base under its own name, so no case sees another's
    // result. SCOPED_TRACE tags each failure with the case name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SlidesFile back = appliedOnto(base, c.handheld, c.name);
        EXPECT_EQ(textsOf(back), c.expected);
    }
    // Notes travel with their slide.
    EXPECT_EQ(readSlides(desk / "order 2 1 3.back.qvs").slides[0].notes, "Notes of two");
    // The added slide's notes come from the handheld's new slide.
    EXPECT_EQ(readSlides(desk / "more.back.qvs").slides[3].notes, "Notes of four");
    EXPECT_EQ(readSlides(desk / "notes.back.qvs").slides[0].notes, "Notes of one, edited");

    // A handheld that changed nothing leaves the desktop file as it was.
    const fs::path same = desk / "same.ppt";
    fs::copy_file(base, same);
    // The unchanged back file of base itself is applied to the copy. The result must equal base
    // byte for byte.
    ASSERT_EQ(toPresentation(desk / "base.back.qvs", same).code, 0);
    EXPECT_EQ(plugintest::readBytes(same), plugintest::readBytes(base));
    stopOfficeAndExpectNothingLeft();
}

TEST_F(PresentationTest, NoSlidesMakeOneBlankSlide) {
    const fs::path ppt = desk / "empty.ppt", qvs = desk / "empty.back.qvs";
    // An empty SlidesFile: no slides at all.
    ASSERT_EQ(toPresentation(writeSlides("empty.qvs", SlidesFile{}), ppt).code, 0);
    ASSERT_EQ(toSlides(ppt, qvs).code, 0);
    const std::vector<uint8_t> bytes = plugintest::readBytes(qvs);
    ASSERT_GE(bytes.size(), 2u);
    // By the same count as in the first test: one slide plus the three fixed records.
    EXPECT_EQ(bytes[0] * 256 + bytes[1], 4);
    const SlidesFile back = readSlides(qvs);
    // The single blank slide holds only the substitute box.
    ASSERT_EQ(back.slides.size(), 1u);
    ASSERT_EQ(back.slides[0].shapes.size(), 1u);
    EXPECT_EQ(back.slides[0].shapes[0].substitute, 1);
    // A slide without any shape has no picture of its own.
    EXPECT_TRUE(back.slides[0].picture.data.empty());
    // The width is still 320 even though the picture has no data.
    EXPECT_EQ(back.slides[0].picture.width, 320);
}

TEST_F(PresentationTest, DamagedSlidesFilesAndBadOrdersLeaveThePresentationUntouched) {
    // Arbitrary bytes, not a presentation: the checks only compare them afterwards, to prove the
    // file was never written.
    const std::vector<uint8_t> desktop = {'n', 'o', 't', ' ', 't', 'o', 'u', 'c', 'h', 'e', 'd'};
    const fs::path ppt = desk / "desktop.ppt";
    plugintest::writeBytes(ppt, desktop);
    std::vector<uint8_t> damaged = encodeSlidesFile(threeSlides());
    // Cut to half its length, so reading runs out partway through.
    damaged.resize(damaged.size() / 2);
    SlidesFile badOrder = threeSlides();
    // Place 1 is given twice, so the order is not a permutation. The refusal names slide 2 as the
    // one whose place is taken.
    badOrder.slideOrder = std::vector<uint16_t>{1, 1, 3};
    plugintest::writeBytes(desk / "damaged.qvs", damaged);
    // Each is refused saying why, naming the file the caller gives.
    const std::pair<fs::path, std::string> files[] = {
        {desk / "damaged.qvs", "Damaged Slides file at offset"},
        {writeSlides("order.qvs", badOrder), "the slide order gives slide 2 the place 1, which is taken"}};
    for (const auto &[qvs, why] : files) {
        SCOPED_TRACE(qvs.filename().string());
        QVDP_Error e{};
        // Converter called directly, with "Deck.ppt" as the name the error text must start with.
        EXPECT_EQ(qvplugin::convertSlidesToPresentation(&e, qvs.string(), ppt.string(), "Deck.ppt"),
                  qvplugin::OfficeOutcome::Failed);
        EXPECT_EQ(e.kind, QVDP_KIND_CONVERSION);
        EXPECT_EQ(e.code, 17);
        // rfind at position 0 returning 0 is a prefix test.
        EXPECT_EQ(std::string(e.text).rfind("Deck.ppt (", 0), 0u) << e.text;
        EXPECT_NE(std::string(e.text).find(why), std::string::npos) << e.text;
        // Checked after each case, so neither refusal touched the desktop bytes.
        EXPECT_EQ(plugintest::readBytes(ppt), desktop);
    }
    stopOfficeAndExpectNothingLeft();
}

TEST_F(PresentationTest, CorpusPresentationsConvertAndComeBackWithTheirText) {
    QV_CORPUS_OR_SKIP(corpus, "slides");
    // A picture-only slide gets the substitute box and its picture.
    ASSERT_EQ(toSlides(corpus / "42485.ppt", desk / "picture.qvs").code, 0);
    // The corpus file yields one slide whose only box is the substitute, with picture data.
    const SlidesFile picture = readSlides(desk / "picture.qvs");
    ASSERT_EQ(picture.slides.size(), 1u);
    EXPECT_EQ(textsOf(picture)[0], "(none)");
    EXPECT_FALSE(picture.slides[0].picture.data.empty());

    // For each corpus file: convert to Slides, edit one text on the last slide, apply it onto a
    // copy, read it back, and compare with the edited Slides.
    for (const char *name : {"SampleShow.ppt", "bullets.ppt", "54111.ppt"}) {
        SCOPED_TRACE(name);
        const fs::path qvs = desk / (std::string(name) + ".qvs");
        ASSERT_EQ(toSlides(corpus / name, qvs).code, 0);
        SlidesFile handheld = readSlides(qvs);
        ASSERT_FALSE(handheld.slides.empty());
        // One text changed on the handheld: that slide is written back.
        for (SlidesTextShape &shape : handheld.slides.back().shapes)
            if (!shape.substitute) {
                shape.pieces[0].stretches[0].text += " (handheld)";
                break;
            }
        const SlidesFile back = appliedOnto(corpus / name, handheld, name);
        // Beyond the texts, notes, shape counts, piece counts, bullet presence, and each run's
        // font, size and bold must survive. The ASSERTs stop at the first count that differs.
        ASSERT_EQ(back.slides.size(), handheld.slides.size());
        EXPECT_EQ(textsOf(back), textsOf(handheld));
        for (size_t s = 0; s < back.slides.size(); ++s) {
            EXPECT_EQ(back.slides[s].notes, handheld.slides[s].notes);
            ASSERT_EQ(back.slides[s].shapes.size(), handheld.slides[s].shapes.size());
            for (size_t k = 0; k < back.slides[s].shapes.size(); ++k) {
                const auto &a = back.slides[s].shapes[k].pieces, &b = handheld.slides[s].shapes[k].pieces;
                ASSERT_EQ(a.size(), b.size());
                for (size_t p = 0; p < a.size(); ++p) {
                    EXPECT_EQ(a[p].bullet.has_value(), b[p].bullet.has_value());
                    ASSERT_EQ(a[p].stretches.size(), b[p].stretches.size());
                    for (size_t t = 0; t < a[p].stretches.size(); ++t) {
                        EXPECT_EQ(a[p].stretches[t].fontName, b[p].stretches[t].fontName);
                        EXPECT_EQ(a[p].stretches[t].size, b[p].stretches[t].size);
                        EXPECT_EQ(a[p].stretches[t].bold, b[p].stretches[t].bold);
                    }
                }
            }
        }
    }
    // Encrypted presentations fail at once as conversions.
    const QVDP_Error e = toSlides(corpus / "Password_Protected-hello.ppt", desk / "secret.qvs");
    // describe(e) shows the whole error when the kind is wrong.
    EXPECT_EQ(e.kind, QVDP_KIND_CONVERSION) << describe(e);
    EXPECT_EQ(e.code, 17);
    stopOfficeAndExpectNothingLeft();
}

TEST(PresentationConverters, EveryFailureIsAConversionErrorNamingTheFileWithTheReason) {
    plugintest::TempHome home;
    // Created before the cases run, since the converters are given paths under the temporary
    // folder.
    fs::create_directories(platform::tempFolder());
    const fs::path slides = home.root() / "out.qvs", presentation = home.root() / "out.ppt";
    using qvplugin::OfficeOutcome;
    struct Case {
        const char *name;
        std::string program, mode, timeout;
        OfficeOutcome outcome;
        int32_t code;
        std::string why;
    } cases[] = {
        {"missing", (home.root() / "no-such-program").string(), "", "300", OfficeOutcome::Unavailable, 17,
         "the office program " + (home.root() / "no-such-program").string() + " is missing"},
        {"LibreOffice missing", FAKE_OFFICE_PATH, "answer:3", "300", OfficeOutcome::Unavailable, 17, "fake reason"},
        {"refused", FAKE_OFFICE_PATH, "answer:1", "300", OfficeOutcome::Failed, 17, "fake reason"},
        {"hung", FAKE_OFFICE_PATH, "sleep", "1", OfficeOutcome::TimedOut, 17,
         "the office program did not finish within 1 seconds"},
        {"another presentation", FAKE_OFFICE_PATH, "answer:4", "300", OfficeOutcome::NotThisDocument, 18,
         "its slides come from another presentation"},
    };
    // Each case sets the program, fake mode and timeout through the environment before both
    // converters run.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv program("QV_OFFICE_PROGRAM", c.program), mode("QV_FAKE_OFFICE", c.mode),
            timeout("QV_OFFICE_TIMEOUT", c.timeout);
        QVDP_Error toSlides{}, toPresentation{};
        // The sources do not exist; every case must fail before any output appears.
        EXPECT_EQ(qvplugin::convertPresentationToSlides(&toSlides, "/nonexistent.ppt", slides.string(), "Deck.ppt"),
                  c.outcome);
        EXPECT_EQ(qvplugin::convertSlidesToPresentation(&toPresentation, "/nonexistent.qvs", presentation.string(),
                                                        "Deck.qvs"),
                  c.outcome);
        // Both directions must give the same kind and code for each case.
        for (const QVDP_Error *e : {&toSlides, &toPresentation}) {
            EXPECT_EQ(e->kind, QVDP_KIND_CONVERSION);
            EXPECT_EQ(e->code, c.code);
        }
        // The error text is the caller's name followed by the reason in parentheses.
        EXPECT_EQ(std::string(toSlides.text), "Deck.ppt (" + c.why + ")");
        EXPECT_EQ(std::string(toPresentation.text), "Deck.qvs (" + c.why + ")");
        // A failed conversion leaves no output file in either direction.
        EXPECT_FALSE(fs::exists(slides));
        EXPECT_FALSE(fs::exists(presentation));
        stopOfficeAndExpectNothingLeft();
    }
}
