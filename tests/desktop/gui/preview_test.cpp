// How a listed document looks on the handheld: which file the preview is
// drawn from (the handheld's copy once sent, a fresh conversion before),
// what of it (the first screen of a Docs file, the first slide's picture),
// and the window's preview panel, drawn off its thread and kept.
#include "gui_fixture.h"

#include "details_panel.h"
#include "format_ids.h"
#include "handheld_bitmap.h"
#include "handheld_page.h"
#include "handheld_screen.h"
#include "preview_panel.h"
#include "slides_file.h"
#include "byte_order.h"

#include <QLabel>
#include <QSignalSpy>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace guitest;
using preview::HandheldPage;

std::string firstText(const HandheldPage &page) {
    return page.paragraphs.empty() || page.paragraphs[0].runs.empty() ? "" : page.paragraphs[0].runs[0].text;
}

// Dark pixels in the screen's rows [top, bottom): where text was drawn.
int darkPixels(const QImage &screen, int top, int bottom) {
    int dark = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < screen.width(); ++x) dark += qGray(screen.pixel(x, y)) < 128;
    return dark;
}

// Colours through the handheld's 16-bit pixels come back a little off.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

class PreviewTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        registerPlugin();
        tool("palmdevice", {"create", "hh", "--user", "Ann"});
        ann_ = addUser("Ann");
    }
    void tool(const std::string &name, const std::vector<std::string> &args) {
        const auto r = palmtest::runTool(name, args);
        ASSERT_EQ(r.status, 0) << name << ": " << r.output;
    }
    // A Docs file of the lines (the first a bold title), and a Word document of it.
    std::string docsOf(const std::string &name, const std::string &lines) {
        const std::string text = makeFile(name + ".txt", lines);
        const std::string docs = (home_ / "docs" / (name + ".mwd")).string();
        tool("docsfromtext", {docs, text});
        return docs;
    }
    std::string wordOf(const std::string &name, const std::string &lines) {
        const std::string doc = (home_ / "docs" / (name + ".doc")).string();
        tool("docsconv", {"docs2word", docsOf(name, lines), doc});
        return doc;
    }
    // Added to handheld RAM in the default handheld format, or in the one given.
    qv::SyncFileRecord add(const std::string &path, const std::string &format = {}) {
        if (format.empty())
            tool("papyrine", {"add", "--user", "Ann", path});
        else
            tool("papyrine", {"add", "--user", "Ann", "--handheld-format", format, path});
        return stored(path);
    }
    qv::SyncFileRecord stored(const std::string &path) {
        desktop::DesktopData data;
        std::string problem;
        EXPECT_TRUE(data.selectUser(ann_, problem)) << problem;
        for (size_t i = 0; i < data.files().count(); ++i)
            if (data.files().at(i).record.desktopPath == path) return data.files().at(i).record;
        ADD_FAILURE() << "no entry for " << path;
        return {};
    }
    uint32_t ann_ = 0;
};

TEST_F(PreviewTest, TheHandheldsCopyIsShownOnceSentAndAFreshConversionBefore) {
    const std::string doc = wordOf("Report", "Quarterly Report\nSales rose in every region.\n");
    qv::SyncFileRecord entry = add(doc, "Tarvoc Docs");
    ASSERT_EQ(entry.handheldFormat, qv::kFormatDocs);

    HandheldPage page = preview::handheldPage(entry, "Ann");
    ASSERT_EQ(page.kind, HandheldPage::Kind::Text) << page.reason;
    EXPECT_FALSE(page.fromHandheld);
    EXPECT_EQ(firstText(page), "Quarterly Report");
    EXPECT_TRUE(page.paragraphs[0].runs[0].bold);
    ASSERT_GE(page.paragraphs.size(), 2u);
    EXPECT_EQ(page.paragraphs[1].runs[0].text, "Sales rose in every region.");

    tool("hotsync", {"sync", "hh"});
    entry = stored(doc);
    ASSERT_NE(entry.syncedFileTime, 0u);
    // The handheld changes its copy and the desktop file changes too: the
    // preview shows the handheld's.
    tool("palmdevice", {"doc-edit", "hh", "ram", entry.handheldName,
                        docsOf("Edited", "Edited on the handheld\n"), "--container", "docs"});
    wordOf("Report", "Changed on the desktop\n");
    page = preview::handheldPage(entry, "Ann");
    EXPECT_TRUE(page.fromHandheld);
    EXPECT_EQ(firstText(page), "Edited on the handheld");
    // Another user's handheld is not this one's.
    EXPECT_FALSE(preview::sentCopy(entry, "Bob"));

    // Gone from the handheld: the desktop file as it would be sent.
    tool("palmdevice", {"delete", "hh", entry.handheldName});
    page = preview::handheldPage(entry, "Ann");
    EXPECT_FALSE(page.fromHandheld);
    EXPECT_EQ(firstText(page), "Changed on the desktop");
}

TEST_F(PreviewTest, OnlyTheFirstScreenIsReadAndDrawn) {
    std::string lines = "Title\n";
    for (int i = 1; i <= 3000; ++i) lines += "Paragraph " + std::to_string(i) + " of a long document.\n";
    const std::string docs = docsOf("Long", lines);
    std::ifstream in(docs, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const HandheldPage page = preview::pageOfDocs(bytes);
    ASSERT_EQ(page.kind, HandheldPage::Kind::Text);
    size_t characters = 0;
    for (const auto &p : page.paragraphs)
        for (const auto &r : p.runs) characters += r.text.size();
    EXPECT_GE(characters, preview::kScreenCharacters);
    EXPECT_LT(page.paragraphs.size(), 40u);
    // The title's bold ends with its paragraph.
    EXPECT_TRUE(page.paragraphs[0].runs[0].bold);
    EXPECT_FALSE(page.paragraphs[1].runs[0].bold);

    const QImage screen = preview::drawHandheldScreen(page);
    ASSERT_EQ(screen.size(), QSize(preview::kScreenSide, preview::kScreenSide));
    // Text from the top line to the bottom one, none in the margins.
    EXPECT_GT(darkPixels(screen, 0, 20), 20);
    EXPECT_GT(darkPixels(screen, 140, 160), 20);
    for (int y = 0; y < screen.height(); ++y) EXPECT_EQ(qGray(screen.pixel(0, y)), 255) << y;

    // What cannot be read gives a reason, never a picture.
    std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + 40);
    damaged[0] ^= 0xFF;
    const HandheldPage none = preview::pageOfDocs(damaged);
    EXPECT_EQ(none.kind, HandheldPage::Kind::Nothing);
    EXPECT_FALSE(none.reason.empty());
    EXPECT_TRUE(preview::drawHandheldScreen(none).isNull());
}

TEST_F(PreviewTest, TextFilesReadAsUtf8OrElseAsTheHandheldsCharacterSet) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"Caf\xc3\xa9\r\nNext", {"Caf\xc3\xa9", "Next"}},
        {"Caf\xe9\nNext", {"Caf\xc3\xa9", "Next"}},
        {"", {""}},
    };
    for (const auto &c : cases) {
        const auto page = preview::pageOfText(std::span(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size()));
        std::vector<std::string> lines;
        for (const auto &p : page.paragraphs) lines.push_back(p.runs[0].text);
        EXPECT_EQ(lines, c.lines) << c.bytes;
    }
}

// A Slides file of solid slides, one colour each.
std::vector<uint8_t> slidesOf(const std::vector<QColor> &colours, std::optional<std::vector<uint16_t>> order) {
    qvimage::SlidesFile file;
    for (size_t i = 0; i < colours.size(); ++i) {
        qvimage::SlidesSlide slide;
        slide.number = uint16_t(i + 1);
        slide.picture.width = 40;
        slide.picture.height = 30;
        slide.picture.bitsPerPixel = 16;
        const uint16_t pixel = conv::handheldColor16(uint8_t(colours[i].red()), uint8_t(colours[i].green()),
                                                     uint8_t(colours[i].blue()));
        slide.picture.data.resize(40 * 30 * 2);
        for (size_t p = 0; p < 40 * 30; ++p) qv::storeBE16(slide.picture.data.data() + 2 * p, pixel);
        file.slides.push_back(slide);
    }
    file.slideOrder = order;
    return qvimage::encodeSlidesFile(file);
}

TEST_F(PreviewTest, ASlidesFileShowsTheFirstSlideOfItsOrderFittedToTheScreen) {
    for (const auto &[order, expected] :
         std::vector<std::pair<std::optional<std::vector<uint16_t>>, QColor>>{
             {std::nullopt, Qt::red}, {std::vector<uint16_t>{2, 1}, Qt::blue}}) {
        const auto bytes = slidesOf({Qt::red, Qt::blue}, order);
        const HandheldPage page = preview::pageOfSlides(bytes);
        ASSERT_EQ(page.kind, HandheldPage::Kind::Picture) << page.reason;
        EXPECT_EQ(page.width, 40u);
        const QImage screen = preview::drawHandheldScreen(page);
        EXPECT_TRUE(near(screen.pixel(80, 80), expected)) << QColor(screen.pixel(80, 80)).name().toStdString();
        // 40 x 30 grows to 160 x 120, centred: white above and below.
        EXPECT_EQ(QColor(screen.pixel(80, 5)), QColor(Qt::white));
        EXPECT_TRUE(near(screen.pixel(80, 25), expected));
    }
    EXPECT_EQ(preview::pageOfSlides(std::vector<uint8_t>(16, 0)).kind, HandheldPage::Kind::Nothing);
}

TEST_F(PreviewTest, ThePanelDrawsOffTheWindowsThreadAndKeepsTheDrawing) {
    const std::string report = wordOf("Report", "Quarterly Report\nSales rose.\n");
    const std::string notes = makeFile("Notes.txt", "Meeting notes\nBring the slides.\n");
    add(report);
    add(notes);
    auto &w = open();
    auto *panel = w.findChild<desk::PreviewPanel *>("PanelFilePreview");
    ASSERT_TRUE(panel);
    QSignalSpy shown(panel, &desk::PreviewPanel::previewShown);
    // Selects the row and answers how many drawings that started.
    const auto showRow = [&](const QString &name) {
        w.ramList()->clearSelection();
        shown.clear();
        const int before = panel->drawingsStarted();
        selectRow(int(rowNames().indexOf(name)));
        EXPECT_TRUE(waitFor([&] { return shown.count() > 0; })) << name.toStdString();
        return panel->drawingsStarted() - before;
    };
    EXPECT_LE(showRow("Notes.txt"), 1);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->shownPicture().size(), QSize(160, 160));
    EXPECT_GT(darkPixels(panel->shownPicture(), 0, 14), 10);
    EXPECT_EQ(panel->shownText(), "As it will be sent to the handheld");
    EXPECT_LE(showRow("Report.doc"), 1);
    const QImage reportPicture = panel->shownPicture();
    EXPECT_FALSE(reportPicture.isNull());

    // Files drawn before: shown at once from what was kept.
    EXPECT_EQ(showRow("Notes.txt"), 0);
    EXPECT_EQ(showRow("Report.doc"), 0);
    EXPECT_EQ(panel->shownPicture(), reportPicture);
    // A desktop file written since is drawn again.
    std::ofstream(notes, std::ios::app) << "More.\n";
    std::filesystem::last_write_time(notes, std::filesystem::last_write_time(notes) + std::chrono::seconds(2));
    EXPECT_EQ(showRow("Notes.txt"), 1);

    // No selection: nothing is previewed.
    w.ramList()->clearSelection();
    EXPECT_TRUE(panel->shownPicture().isNull());
}

}  // namespace
