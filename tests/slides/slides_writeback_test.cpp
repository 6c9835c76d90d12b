// The rules of writing a handheld's Slides file back that need no office
// program: the slide order, paragraphs from pieces, the substitute box, the
// values in the presentation program's numbering, the page order of a flat
// document and the design template search.
#include "presentation_values.h"
#include "slides_writeback.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvoffice;
using namespace qvimage;

namespace {

// Builds a file of `count` default slides with the given order list; the place tests need nothing
// but the count and the list.
SlidesFile slidesWithOrder(size_t count, std::optional<std::vector<uint16_t>> order) {
    SlidesFile file;
    file.slides.resize(count);
    file.slideOrder = std::move(order);
    return file;
}

// One piece holding one stretch of text at the given indent level; the paragraph test uses a
// negative level for a piece that continues the paragraph before it.
SlidesTextPiece piece(int32_t level, const std::string &text, uint32_t alignment = 1) {
    SlidesTextPiece p;
    p.indentLevel = level;
    p.alignment = alignment;
    p.stretches.push_back({text, 24, {}, 0, 0, 0, "Arial"});
    return p;
}

// A file of slides with these numbers, each with one text box of its text.
SlidesFile numberedSlides(const std::vector<std::pair<uint16_t, std::string>> &slides,
                          std::optional<std::vector<uint16_t>> order = std::nullopt) {
    // Each slide's number names the desktop slide it claims to come from; the tests use number 0
    // for a slide made on the handheld.
    SlidesFile file;
    for (const auto &[number, text] : slides) {
        SlidesSlide slide;
        slide.number = number;
        SlidesTextShape shape;
        shape.pieces = {piece(1, text)};
        slide.shapes = {shape};
        file.slides.push_back(slide);
    }
    file.slideOrder = std::move(order);
    return file;
}

}  // namespace

// The plan pairs each handheld slide, in showing order, with the desktop slide it updates, or none
// when it is new; pageAt gives each handheld slide's page once unmatched desktop slides are
// deleted and new ones are appended at the end.
TEST(SlidesWriteback, SlidesAreMatchedByTheNumberTheirRecordKeeps) {
    using Plan = std::vector<PlannedSlide>;
    constexpr auto none = std::nullopt;
    struct Case {
        const char *what;
        std::vector<uint16_t> numbers;
        std::optional<std::vector<uint16_t>> order;
        size_t desktopCount;
        Plan plan;
        std::vector<size_t> pageAt;  // after deleting and appending
    } cases[] = {
        {"unchanged", {1, 2, 3}, std::nullopt, 3, {{0, 0}, {1, 1}, {2, 2}}, {0, 1, 2}},
        {"slide 1 deleted", {2, 3}, std::nullopt, 3, {{0, 1}, {1, 2}}, {0, 1}},
        {"records rewritten in a new order", {3, 1, 2}, std::nullopt, 3, {{0, 2}, {1, 0}, {2, 1}}, {2, 0, 1}},
        {"an order list", {1, 2, 3}, std::vector<uint16_t>{3, 1, 2}, 3, {{1, 1}, {2, 2}, {0, 0}}, {1, 2, 0}},
        {"a new slide after slide 1", {1, 0, 2}, std::nullopt, 2, {{0, 0}, {1, none}, {2, 1}}, {0, 2, 1}},
        {"a copy of slide 2 is new", {1, 2, 2}, std::nullopt, 2, {{0, 0}, {1, 1}, {2, none}}, {0, 1, 2}},
        {"a number no desktop slide has", {1, 7}, std::nullopt, 2, {{0, 0}, {1, none}}, {0, 1}},
        {"onto a new presentation", {1, 2}, std::nullopt, 0, {{0, none}, {1, none}}, {0, 1}},
        {"everything deleted", {}, std::nullopt, 2, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<uint16_t, std::string>> slides;
        // Every slide carries the same text, so only the numbers decide the matching here.
        for (uint16_t number : c.numbers) slides.push_back({number, "text"});
        Plan plan;
        std::string why;
        ASSERT_TRUE(planSlides(numberedSlides(slides, c.order), c.desktopCount, plan, why)) << why;
        // With the order list 3, 1, 2, entry i is the 1-based place of slide i, so slide 0 goes
        // third and the plan lists slides 1, 2, 0.
        EXPECT_EQ(plan, c.plan);
        // For "a new slide after slide 1", numbers 1, 0, 2 over two desktop slides append the new
        // slide after both kept pages, so pageAt reads 0, 2, 1.
        EXPECT_EQ(pageOrderAfterWriteback(plan), c.pageAt);
    }
    std::vector<PlannedSlide> plan;
    std::string why;
    // An order list that names place 1 twice is no permutation, so planning fails and says why.
    EXPECT_FALSE(planSlides(numberedSlides({{1, "a"}, {2, "b"}}, std::vector<uint16_t>{1, 1}), 2, plan, why));
    EXPECT_FALSE(why.empty());
}

TEST(SlidesWriteback, AFileFromAnotherPresentationIsNoVersionOfTheDesktopOne) {
    const SlidesFile desktopFile = numberedSlides({{1, "Quarterly results"}, {2, "Sales by region and month"},
                                                   {3, "Questions welcome"}});
    const std::vector<SlidesSlide> desktop = desktopFile.slides;
    // Each file is planned against the three desktop slides first, because isVersionOf judges the
    // file through that plan.
    const auto versionOf = [&](const SlidesFile &file) {
        std::vector<PlannedSlide> plan;
        std::string why;
        EXPECT_TRUE(planSlides(file, desktop.size(), plan, why)) << why;
        return isVersionOf(file, plan, desktop);
    };
    // Edited, deleted, added and moved slides: still this presentation.
    EXPECT_TRUE(versionOf(numberedSlides({{3, "Questions welcome"}, {1, "Quarterly results, revised"},
                                          {0, "A slide made on the handheld"}})));
    // A shortened text under its old number still counts: "Sales by region" against "Sales by
    // region and month".
    EXPECT_TRUE(versionOf(numberedSlides({{2, "Sales by region"}})));
    // The same numbers over other texts, numbers past the deck, no numbers.
    EXPECT_FALSE(versionOf(numberedSlides({{1, "Holiday photos"}, {2, "The beach at noon"}, {3, "Goodbye"}})));
    // Numbers 4 and 5 lie past a three-slide deck, so nothing matches even though the texts are
    // the desktop's own.
    EXPECT_FALSE(versionOf(numberedSlides({{4, "Quarterly results"}, {5, "Questions welcome"}})));
    // Number 0 claims no desktop slide, so a matching text alone does not make the file a version.
    EXPECT_FALSE(versionOf(numberedSlides({{0, "Quarterly results"}})));
    // Nothing to compare: taken as a version.
    EXPECT_TRUE(versionOf(numberedSlides({})));
}

// With no list, the places follow the slides' own order; otherwise entry i is the 1-based place of
// slide i, so {3, 1, 2} sends slide 0 to place 2 and gives {2, 0, 1}.
TEST(SlidesWriteback, SlideOrderListsThatArePermutationsGivePlaces) {
    struct Case {
        size_t count;
        std::optional<std::vector<uint16_t>> order;
        std::vector<size_t> places;
    } cases[] = {
        {3, std::nullopt, {0, 1, 2}},
        {3, std::vector<uint16_t>{2, 1, 3}, {1, 0, 2}},
        {3, std::vector<uint16_t>{3, 1, 2}, {2, 0, 1}},
        {0, std::vector<uint16_t>{}, {}},
    };
    for (const Case &c : cases) {
        std::vector<size_t> places;
        std::string why;
        EXPECT_TRUE(slidePlaces(slidesWithOrder(c.count, c.order), places, why)) << why;
        EXPECT_EQ(places, c.places);
    }
}

TEST(SlidesWriteback, SlideOrderListsThatAreNoPermutationAreRefused) {
    // These are refused in turn for too few entries, too many, a repeated place, a place 0 below
    // the 1-based range, and a place 4 past three slides.
    const std::vector<uint16_t> bad[] = {{1, 2}, {1, 2, 3, 4}, {1, 1, 3}, {0, 1, 2}, {1, 2, 4}};
    for (const auto &order : bad) {
        std::vector<size_t> places;
        std::string why;
        EXPECT_FALSE(slidePlaces(slidesWithOrder(3, order), places, why));
        // Each refusal here must leave a reason in why.
        EXPECT_FALSE(why.empty());
    }
}

TEST(SlidesWriteback, ContinuationPiecesJoinTheParagraphBefore) {
    SlidesTextShape shape;
    // The first piece opens the paragraph, so the joined paragraph keeps its alignment 2, its
    // bullet and its spacing.
    SlidesTextPiece first = piece(1, "A paragraph that wr", 2);
    first.bullet = SlidesBullet{0x2022, -107, {}, "Arial", 1.0f};
    first.spaceBefore = 60;
    // Pieces at level -1 continue the paragraph before them; the piece at level 2 starts the
    // second paragraph with its own alignment 3 and no bullet.
    shape.pieces = {first, piece(-1, "aps onto "), piece(-1, "three lines"), piece(2, "Second", 3)};
    const std::vector<WritebackParagraph> paragraphs = paragraphsOf(shape);
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_TRUE(paragraphs[0].bullet.has_value());
    EXPECT_EQ(paragraphs[0].alignment, 2u);
    EXPECT_EQ(paragraphs[0].spaceBefore, 60);
    // The first paragraph holds the opening stretch plus one stretch from each continuation piece,
    // three in all.
    ASSERT_EQ(paragraphs[0].stretches.size(), 3u);
    EXPECT_EQ(paragraphs[0].stretches[1].text + paragraphs[0].stretches[2].text, "aps onto three lines");
    EXPECT_EQ(paragraphs[1].indentLevel, 2);
    EXPECT_FALSE(paragraphs[1].bullet.has_value());

    // A shape that begins with a continuation still has its paragraph.
    SlidesTextShape stray;
    // With no paragraph to join, a continuation at level -2 opens one of its own at level 2.
    stray.pieces = {piece(-2, "orphan")};
    ASSERT_EQ(paragraphsOf(stray).size(), 1u);
    EXPECT_EQ(paragraphsOf(stray)[0].indentLevel, 2);
}

TEST(SlidesWriteback, OnlyTheSubstituteBoxStillHoldingTwoSpacesIsLeftOut) {
    SlidesTextShape box;
    // Only a box marked as a substitute can count as untouched, and only while its text is still
    // the two spaces.
    box.substitute = 1;
    box.pieces = {piece(1, "  ")};
    EXPECT_TRUE(isUntouchedSubstitute(box));
    // Once it is typed into, the box is written back like any other.
    box.pieces = {piece(1, "Typed on the handheld")};
    EXPECT_FALSE(isUntouchedSubstitute(box));
    SlidesTextShape plain;
    // The same two spaces in a box not marked as a substitute are kept.
    plain.pieces = {piece(1, "  ")};
    EXPECT_FALSE(isUntouchedSubstitute(plain));
}

TEST(SlidesWriteback, SpacingsComeBackInTheUnitTheyWereWrittenIn) {
    // 6 points before stay 6 points (not 6 lines); 1.5 lines stay 1.5 lines.
    for (int32_t stored : {0, 60, 125, 240})
        EXPECT_EQ(storedPoints(hundredthsOfMillimetres(stored)), stored) << stored;
    // Stored 60 is 6 points, and 6 × 2540 / 72 ≈ 211.7 hundredths of a millimetre, which rounds to
    // 212.
    EXPECT_EQ(hundredthsOfMillimetres(60), 212);
    for (int32_t stored : {10, 15, 20}) EXPECT_EQ(storedLines(percentOf(stored)), stored) << stored;
    // 99 percent is no exact stored value, but it rounds to the nearest one, 10.
    EXPECT_EQ(storedLines(99), 10);
    // Bounds: 167 points held as 5891 hundredths of millimetres stay 167.
    EXPECT_EQ(boundsPoints(hundredthsOfPoints(167)), 167);
    EXPECT_EQ(boundsPoints(5891), 167);
    // Bounds are clamped to what 16 unsigned bits hold: a negative value gives 0 and a value far
    // past the top gives 65535.
    EXPECT_EQ(boundsPoints(-500), 0);
    EXPECT_EQ(boundsPoints(10000000), 65535);
}

TEST(SlidesWriteback, ValuesInThePresentationProgramsNumberingGoBothWays) {
    // The stored form of true is -1, not 1.
    EXPECT_EQ(kStoredTrue, -1);
    // Each pair is a stored layout and the presentation program's automatic layout number, checked
    // in both directions.
    const std::pair<uint32_t, int32_t> layouts[] = {{1, 0}, {2, 1}, {3, 3}, {4, 8}, {11, 19}, {12, 20}, {27, 28}};
    for (auto [stored, autoLayout] : layouts) {
        EXPECT_EQ(storedLayout(autoLayout), stored);
        EXPECT_EQ(autoLayoutOf(stored), autoLayout);
    }
    // A title slide of centred text is a title slide; what has no layout
    // of ours is blank.
    EXPECT_EQ(storedLayout(32), kLayoutTitle);
    EXPECT_EQ(autoLayoutOf(kLayoutTitle), 0);
    // Numbers with no stored layout, the negative -1 among them, all fall back to blank.
    for (int32_t unknown : {21, 31, 99, -1}) EXPECT_EQ(storedLayout(unknown), kLayoutBlank);
    // Alignments 1 to 4 survive a round trip through the paragraph adjust value.
    for (uint32_t alignment = 1; alignment <= 4; ++alignment)
        EXPECT_EQ(storedAlignment(paragraphAdjustOf(alignment)), alignment);
    EXPECT_EQ(storedAlignment(3), 2u);  // centred
    // Only anchors 1, 3 and 4 are checked for the round trip.
    for (uint32_t anchor : {1u, 3u, 4u}) EXPECT_EQ(storedAnchor(textVerticalAdjustOf(anchor)), anchor);
    EXPECT_EQ(storedAnchor(1), 3u);  // centred vertically: middle
    // Shape numbers go to a geometry name and back; a name the table lacks falls back to shape 1.
    for (uint32_t shape : {1u, 5u, 9u, 33u}) EXPECT_EQ(autoShapeNumber(geometryOf(shape)), shape);
    EXPECT_EQ(autoShapeNumber("ellipse"), 9u);
    EXPECT_EQ(autoShapeNumber("some-new-shape"), 1u);
}

TEST(SlidesWriteback, FlatPagesAreReorderedWithWhatLiesBetweenKept) {
    const std::string head = "<office:document><office:body><office:presentation><presentation:header-decl/>";
    const std::string a = "<draw:page draw:name=\"a\"><presentation:notes><draw:page-thumbnail/></presentation:notes></draw:page>";
    const std::string b = "<draw:page draw:name=\"b\"/>";
    const std::string c = "<draw:page draw:name=\"c\"><draw:frame/></draw:page>";
    const std::string tail = "<presentation:settings/></office:presentation></office:body></office:document>";
    // A newline sits between the second and third pages, and it must stay at that gap after the
    // pages move.
    std::string document = head + a + b + "\n" + c + tail;
    std::string why;
    // The order {1, 0, 2} puts the old second page first: b, a, then c.
    ASSERT_TRUE(reorderFlatPages(document, {1, 0, 2}, why)) << why;
    EXPECT_EQ(document, head + b + a + "\n" + c + tail);
    // This call works on the already reordered b, a, c, so {2, 0, 1} yields c, b, a.
    ASSERT_TRUE(reorderFlatPages(document, {2, 0, 1}, why)) << why;
    EXPECT_EQ(document, head + c + b + "\n" + a + tail);

    std::string unchanged = document;
    // A list of the wrong length and a list with a repeated page are both refused.
    EXPECT_FALSE(reorderFlatPages(unchanged, {0, 1}, why));
    EXPECT_FALSE(reorderFlatPages(unchanged, {0, 0, 1}, why));
    // A refused reorder leaves the text as it was.
    EXPECT_EQ(unchanged, document);
    std::string noBody = "<office:document/>";
    // Without the presentation body there is nothing to reorder, and even the empty list is
    // refused.
    EXPECT_FALSE(reorderFlatPages(noBody, {}, why));
}

TEST(SlidesWriteback, ListsBeyondTheirSixteenBitCountAreNotWritten) {
    std::string why;
    SlidesFile file;
    // The limit on slides lies between 65532 and 65533.
    file.slides.resize(65532);
    EXPECT_TRUE(slidesFileFits(file, why)) << why;
    file.slides.resize(65533);
    EXPECT_FALSE(slidesFileFits(file, why));
    file.slides.resize(1);
    file.slides[0].shapes.resize(1);
    file.slides[0].shapes[0].pieces.resize(1);
    // A single piece holding 32766 stretches is already too long a list, even in a one-slide file.
    file.slides[0].shapes[0].pieces[0].stretches.resize(32766);
    EXPECT_FALSE(slidesFileFits(file, why));
    // The reason names the offending slide, counting from 1.
    EXPECT_NE(why.find("slide 1"), std::string::npos);
}

TEST(SlidesWriteback, DesignTemplatesAreFoundInsideTheInstallationOnly) {
    namespace fs = std::filesystem;
    // The folders are rebuilt under the test temporary folder, after clearing what an earlier run
    // left there.
    const fs::path root = fs::path(::testing::TempDir()) / "qv_template_search";
    fs::remove_all(root);
    fs::create_directories(root / "install" / "share" / "template" / "presnt");
    fs::create_directories(root / "outside");
    std::ofstream(root / "install" / "share" / "template" / "presnt" / "Blue.otp") << "t";
    std::ofstream(root / "outside" / "Green.otp") << "t";
    // A link inside the installation points at the outside folder, so following it would reach
    // Green.otp.
    fs::create_directory_symlink(root / "outside", root / "install" / "linked");

    // A bare name is found as its .otp file in the template folder.
    EXPECT_EQ(findDesignTemplate(root / "install", "Blue"), root / "install" / "share" / "template" / "presnt" / "Blue.otp");
    // A name that already ends in .otp is taken as it is.
    EXPECT_EQ(findDesignTemplate(root / "install", "Blue.otp").filename(), "Blue.otp");
    EXPECT_TRUE(findDesignTemplate(root / "install", "blue").empty());  // letter case counts
    // Green.otp can be reached only through the link or from outside, and it is not found.
    EXPECT_TRUE(findDesignTemplate(root / "install", "Green").empty());
    // A relative path that climbs out of the installation is not followed.
    EXPECT_TRUE(findDesignTemplate(root / "install", "../outside/Green.otp").empty());
    EXPECT_TRUE(findDesignTemplate(root / "install", "").empty());
    fs::remove_all(root);
}

TEST(SlidesWriteback, DesignTemplatesAreFoundByTheirMasterPagesName) {
    // The first master page has a display name beside its encoded style name; the others have only
    // a style name, one of them holding an escaped ampersand.
    const std::string styles =
        "<office:master-styles><style:master-page style:name=\"Blue_20_Curve\" "
        "style:display-name=\"Blue Curve\" draw:style-name=\"Mdp1\"/>"
        "<style:master-page style:name=\"Plain\" draw:style-name=\"Mdp2\">"
        "</style:master-page><style:master-page style:name=\"R&amp;D\"/></office:master-styles>";
    // A page is found by its display name when it has one, otherwise by its style name, with
    // escapes decoded.
    for (const char *name : {"Blue Curve", "Plain", "R&D"}) EXPECT_TRUE(declaresMasterPage(styles, name)) << name;
    // The encoded style name behind a display name does not match, nor does draw:style-name;
    // matching is case-sensitive, and the escaped form is not the name.
    for (const char *name : {"Blue_20_Curve", "Mdp1", "plain", "", "R&amp;D"})
        EXPECT_FALSE(declaresMasterPage(styles, name)) << name;
    // A tag cut off inside its attribute declares nothing.
    EXPECT_FALSE(declaresMasterPage("<style:master-page style:name=\"Cut", "Cut"));
}

TEST(SlidesWriteback, TheWritebackPlanChangesOnlyWhatTheHandheldChanged) {
    const SlidesFile desktopFile = numberedSlides({{1, "Agenda for the day"}, {2, "Sales by region"}, {3, "Questions"}});
    const std::vector<SlidesSlide> desktop = desktopFile.slides;
    using Slide = WritebackPlan::Slide;
    struct Case {
        const char *what;
        SlidesFile handheld;
        std::vector<Slide> slides;
        std::vector<size_t> deleted, pageAt;
        bool writes;
    };
    // Each variant copies the desktop file and changes one thing, so the expected plan marks only
    // that change.
    SlidesFile retyped = desktopFile;
    retyped.slides[1].shapes.front().pieces.front().stretches.front().text = "Sales by region, revised";
    SlidesFile noted = desktopFile;
    noted.slides[2].notes = "Thank the team";
    SlidesFile moreShapes = desktopFile;
    moreShapes.slides[0].shapes.push_back(moreShapes.slides[0].shapes.front());
    // The retyped text is in shape 0 of slide 1, so that is the only shape listed as changed.
    Slide revised{1, 1};
    revised.changedShapes = {0};
    // A change to the notes alone replaces the notes and leaves the shapes alone.
    Slide withNotes{2, 2};
    withNotes.replaceNotes = true;
    // When a shape is added, slide 0's shapes are replaced as a whole rather than listed one by
    // one.
    Slide grown{0, 0};
    grown.replaceAllShapes = true;
    // When slide 2 is deleted, desktop 0 stays page 0 and desktop 2 becomes page 1, giving pageAt
    // {1, 0}; when every slide is deleted, indices 2 and 1 are listed highest first and index 0 is
    // kept.
    const Case cases[] = {
        {"unchanged", desktopFile, {{0, 0}, {1, 1}, {2, 2}}, {}, {0, 1, 2}, false},
        {"one shape retyped", retyped, {{0, 0}, revised, {2, 2}}, {}, {0, 1, 2}, true},
        {"notes only", noted, {{0, 0}, {1, 1}, withNotes}, {}, {0, 1, 2}, true},
        {"a shape added", moreShapes, {grown, {1, 1}, {2, 2}}, {}, {0, 1, 2}, true},
        {"slide 2 deleted, 3 moved first", numberedSlides({{3, "Questions"}, {1, "Agenda for the day"}}),
         {{0, 2}, {1, 0}}, {1}, {1, 0}, true},
        {"a new slide between", numberedSlides({{1, "Agenda for the day"}, {0, "New"}, {2, "Sales by region"},
                                                {3, "Questions"}}),
         {{0, 0}, {1, std::nullopt}, {2, 1}, {3, 2}}, {}, {0, 3, 1, 2}, true},
        {"every slide deleted: the first stays", numberedSlides({}), {}, {2, 1}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WritebackPlan plan;
        std::string why;
        ASSERT_TRUE(planWriteback(c.handheld, desktop, plan, why)) << why;
        EXPECT_FALSE(plan.notThisDocument);
        EXPECT_EQ(plan.slides, c.slides);
        EXPECT_EQ(plan.deletedSlides, c.deleted);
        EXPECT_EQ(plan.pageAt, c.pageAt);
        // writes is false only for the unchanged file; every other case has something to put back.
        EXPECT_EQ(plan.writes, c.writes);
    }
    // Another presentation's file: nothing planned but saying so.
    WritebackPlan plan;
    std::string why;
    // Planning still succeeds for another presentation; the refusal is carried in notThisDocument
    // instead.
    ASSERT_TRUE(planWriteback(numberedSlides({{1, "Holiday"}, {2, "Beach"}}), desktop, plan, why));
    EXPECT_TRUE(plan.notThisDocument);
    // Onto no desktop slides (a new presentation), every slide is new.
    ASSERT_TRUE(planWriteback(desktopFile, {}, plan, why));
    EXPECT_EQ(plan.slides, (std::vector<Slide>{{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}}));
    EXPECT_TRUE(plan.writes);
}
