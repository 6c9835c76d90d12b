// slidesconv run as a program: its dump, pictures and images, and failures
// that exit 1 with the error text on stderr.
#include "image_test_support.h"
#include "slide_picture.h"
#include "slides_file.h"
#include "tool_run.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace qvimage;
namespace fs = std::filesystem;

namespace {

using qvtest::ToolRun;

// Each test gets its own scratch folder and runs the built slidesconv program.
class Slidesconv : public qvtest::ToolTest {
protected:
    Slidesconv() : ToolTest("slidesconv") {}
};

// A presentation of one slide whose picture is flat (compressed) and
// whose title picture is raw.
SlidesFile sampleFile() {
    SlidesFile f;
    f.templateName = "Default Design";
    // The title picture is filled with 0x11 except for one byte, and it is assigned as raw data.
    f.titlePicture.assign(pictureDataSize(320, 240, 16), 0x11);
    f.titlePicture[1] = 0x22;
    Image flat;
    flat.create(320, 240, 24);
    // Only the third byte of each pixel is set to 255; the picture test reads this back as pure
    // red.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) flat.row(y)[3 * x + 2] = 255;
    SlidesSlide slide;
    slide.shapes.emplace_back();
    slide.notes = "A note";
    slide.picture = *pictureFromImage(flat);
    // The blank layout picture shares the slide's pixel data.
    f.blankPicture = slide.picture.data;
    f.slides = {slide};
    return f;
}

}  // namespace

TEST_F(Slidesconv, DumpShowsEveryRecordAndHowPicturesAreStored) {
    fs::path qvs = writeFile("deck.qvs", encodeSlidesFile(sampleFile()));
    ToolRun r = run("dump " + qvs.string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The dump lists each record by its type number and byte count; the template record must carry
    // the name set in sampleFile.
    EXPECT_NE(r.out.find("49, 15 bytes: template \"Default Design\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("43, "), std::string::npos);
    // The blank layout picture comes from the compressed slide picture, while the title picture
    // was given raw bytes, so the dump reports each in its stored form.
    EXPECT_NE(r.out.find("blank layout picture, compressed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("title layout picture, raw"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pixels, compressed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("notes \"A note\""), std::string::npos) << r.out;

    std::vector<uint8_t> damaged = encodeSlidesFile(sampleFile());
    // Cutting the last 3 bytes leaves the final record short.
    damaged.resize(damaged.size() - 3);
    r = run("dump " + writeFile("damaged.qvs", damaged).string());
    EXPECT_EQ(r.exitCode, 1);
    // rfind at position 0 checks only that the message starts with this text, so any offset may
    // follow.
    EXPECT_EQ(r.err.rfind("Damaged Slides file at offset", 0), 0u) << r.err;
}

TEST_F(Slidesconv, PictureWritesTheSlideAsABitmap) {
    fs::path qvs = writeFile("deck.qvs", encodeSlidesFile(sampleFile()));
    fs::path bmp = dir_ / "slide.bmp";
    // Slide numbers on the command line count from 1.
    ToolRun r = run("picture " + qvs.string() + " 1 " + bmp.string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QImage image(QString::fromStdString(bmp.string()));
    ASSERT_EQ(image.size(), QSize(320, 240));
    EXPECT_EQ(image.pixel(100, 100), qRgb(255, 0, 0));
    // The word title selects the title layout picture instead of a slide.
    EXPECT_EQ(run("picture " + qvs.string() + " title " + bmp.string()).exitCode, 0);
    r = run("picture " + qvs.string() + " 2 " + bmp.string());
    EXPECT_EQ(r.exitCode, 1);
    // The error names the slide asked for and the number of slides, followed by one newline.
    EXPECT_EQ(r.err, "no slide 2 (the file has 1)\n");
}

TEST_F(Slidesconv, ImageLoadsResamplesAndSaves) {
    // The input is a 4 by 2, 24-bit bitmap in which every byte is 200.
    fs::path in = writeFile("in.bmp", imagetest::bmpFile({4, 2, 24, 0, 0, false, {}, std::vector<uint8_t>(24, 200)}));
    fs::path out = dir_ / "out.bmp";
    ToolRun r = run("image " + in.string() + " " + out.string() + " 8 6 1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The requested width 8 and height 6 come back as the size of the saved image.
    EXPECT_EQ(QImage(QString::fromStdString(out.string())).size(), QSize(8, 6));

    struct Case {
        const char *what;
        std::string args;
        std::string err;
    };
    fs::path garbage = writeFile("garbage.bin", {1, 2, 3});
    const Case cases[] = {
        {"unknown format", "image " + garbage.string() + " " + out.string(), "Decode: Unknown or wrong format\n"},
        {"zero width", "image " + in.string() + " " + out.string() + " 0 5", std::string(text::kBadSize) + "\n"},
        {"output is the input", "image " + in.string() + " " + in.string(), ""},
    };
    for (const Case &c : cases) {
        ToolRun f = run(c.args);
        EXPECT_EQ(f.exitCode, 1) << c.what;
        // For the case with no fixed text, any non-empty error is accepted.
        if (!c.err.empty()) EXPECT_EQ(f.err, c.err) << c.what;
        else EXPECT_FALSE(f.err.empty()) << c.what;
    }
}

// The office commands say why a conversion failed, with a stand-in for
// qvoffice; the output is left as it was.
TEST_F(Slidesconv, OfficeCommandsSayWhyTheyFailed) {
    // The home folder and its temp folder are handed to each run through PAPYRINE_HOME.
    const fs::path home = dir_ / "home";
    fs::create_directories(home / "temp");
    const fs::path qvs = writeFile("in.qvs", encodeSlidesFile(sampleFile()));
    // onto.ppt holds four known bytes, checked at the end to show the refused qvs2ppt left it
    // alone.
    const fs::path onto = writeFile("onto.ppt", {'d', 'e', 'c', 'k'});
    const fs::path ppt = writeFile("in.ppt", {'p', 'p', 't'});
    const fs::path missing = dir_ / "no-qvoffice";
    struct Case {
        const char *what;
        std::string program, mode, args, err;
    } cases[] = {
        {"another presentation", FAKE_OFFICE_PATH, "answer:4",
         "qvs2ppt " + qvs.string() + " " + (dir_ / "out.ppt").string() + " " + onto.string(),
         qvs.string() + " does not come from " + onto.string() + " (its slides come from another presentation)\n"},
        {"refused", FAKE_OFFICE_PATH, "answer:1", "ppt2qvs " + ppt.string() + " " + (dir_ / "out.qvs").string(),
         "cannot convert " + ppt.string() + " (fake reason)\n"},
        {"qvoffice missing", missing.string(), "", "ppt2qvs " + ppt.string() + " " + (dir_ / "out.qvs").string(),
         "cannot convert " + ppt.string() + " (the office program " + missing.string() + " is missing)\n"},
        {"office", FAKE_OFFICE_PATH, "answer:1",
         "office " + ppt.string() + " " + (dir_ / "out.xls").string() + " 34 21",
         "LibreOffice did not convert " + ppt.string() + " from format 34 to format 21 (fake reason)\n"},
    };
    // The mode tells the office program which answer to give; each case checks the exact message
    // slidesconv prints for it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("PAPYRINE_HOME", home.c_str(), 1);
        ::setenv("QV_OFFICE_PROGRAM", c.program.c_str(), 1);
        ::setenv("QV_FAKE_OFFICE", c.mode.c_str(), 1);
        // The tool is started through popen, so it inherits the variables set just above.
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
        // Every case must leave no output file behind, whichever command failed.
        for (const char *out : {"out.ppt", "out.qvs", "out.xls"}) EXPECT_FALSE(fs::exists(dir_ / out)) << out;
    }
    ::unsetenv("QV_OFFICE_PROGRAM");
    ::unsetenv("QV_FAKE_OFFICE");
    ::unsetenv("PAPYRINE_HOME");
    // The presentation that was written onto still holds exactly its four bytes.
    EXPECT_EQ(qvtest::slurp(onto), "deck");
}
