// Our metafile drawings against LibreOffice's: each metafile is exported
// to PNG by LibreOffice Draw, which centres the picture on a page (scaled
// down when it does not fit); the picture's place is cut from the page and
// compared with our drawing brought to the same size. The mean difference
// per colour channel stays under a bound; a failing file leaves a picture
// of the difference in the build folder.
#include "corpus_dir.h"
#include "image_test_support.h"

#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace qvimage;
namespace fs = std::filesystem;

namespace {

// Mean channel difference allowed: fonts, antialiasing and line widths of
// the two renderers differ a little (measured: 1.2 to 3.6 on the slides and
// the EMF, 8.7 on santa.wmf's hairlines); a misplaced or missing shape does
// not fit under it.
constexpr double kMeanDifferenceBound = 10.0;

QRect inkBounds(const QImage &image) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(row[x]) > 245 && qGreen(row[x]) > 245 && qBlue(row[x]) > 245) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool haveLibreOffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

}  // namespace

TEST(MetafileOracle, DrawingsMatchLibreOffice) {
    if (!haveLibreOffice()) GTEST_SKIP() << "soffice not found (libreoffice-draw-nogui)";
    std::vector<fs::path> inputs;
    const fs::path fixtures = fs::path(QV_SOURCE_DIR) / "tests" / "image" / "fixtures";
    for (const char *name : {"with_textbox.wmf", "bullets.wmf", "fonts_and_alignments.wmf"}) inputs.push_back(fixtures / name);
    // Corpus files whose text LibreOffice and we both draw (the others use
    // Far East character sets; SimpleEMF_windows.emf has a frame that
    // disagrees with its bounds, and LibreOffice sizes it by the frame).
    if (auto dir = qvtest::corpusFolder("metafile"); !dir.empty())
        for (const char *name : {"santa.wmf", "vector_image.emf"})
            inputs.push_back(dir / name);

    const fs::path work = fs::temp_directory_path() / ("metafile_oracle_" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::string command = "cd " + work.string() + " && timeout 300 soffice -env:UserInstallation=file://" +
                          (work / "profile").string() + " --headless --convert-to png --outdir " + work.string();
    for (const fs::path &p : inputs) command += " '" + p.string() + "'";
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;

    for (const fs::path &input : inputs) {
        const std::string name = input.filename().string();
        QImage page(QString::fromStdString((work / input.stem()).string() + ".png"));
        ASSERT_FALSE(page.isNull()) << name << ": LibreOffice wrote no picture";
        page = page.convertToFormat(QImage::Format_RGB32);
        Image ours;
        ASSERT_TRUE(ours.load(input.string(), kTypeMetafile)) << name << ": " << ours.error();
        QImage drawing = imagetest::toQImage(ours);

        // The page holds the picture centred, scaled by the ratio of the
        // inks; the inks' corners place it to the pixel.
        QRect theirInk = inkBounds(page), ourInk = inkBounds(drawing);
        ASSERT_FALSE(theirInk.isNull() || ourInk.isNull()) << name;
        double scale = ourInk.width() >= ourInk.height() ? double(theirInk.width()) / ourInk.width()
                                                         : double(theirInk.height()) / ourInk.height();
        scale = std::min(scale, 1.0);
        QSize size(qRound(drawing.width() * scale), qRound(drawing.height() * scale));
        QImage mine = drawing.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPoint origin = theirInk.topLeft() - QPoint(qRound(ourInk.left() * scale), qRound(ourInk.top() * scale));

        double mean = 1e9;
        QImage theirs, difference;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                QImage cut = page.copy(QRect(origin + QPoint(dx, dy), size));
                QImage diff(size, QImage::Format_RGB32);
                double total = 0;
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x) {
                        QRgb a = mine.pixel(x, y), b = cut.pixel(x, y);
                        int dr = std::abs(qRed(a) - qRed(b)), dg = std::abs(qGreen(a) - qGreen(b)),
                            db = std::abs(qBlue(a) - qBlue(b));
                        total += dr + dg + db;
                        diff.setPixel(x, y, qRgb(255 - dr, 255 - dg, 255 - db));
                    }
                double m = total / (3.0 * size.width() * size.height());
                if (m < mean) mean = m, theirs = cut, difference = diff;
            }
        EXPECT_LT(mean, kMeanDifferenceBound) << name;
        std::printf("%s: mean channel difference %.2f\n", name.c_str(), mean);
        if (mean >= kMeanDifferenceBound) {
            fs::path out = fs::path(QV_BIN_DIR) / ".." / "tests" / ("oracle-" + input.stem().string());
            mine.save(QString::fromStdString(out.string() + "-ours.png"));
            theirs.save(QString::fromStdString(out.string() + "-libreoffice.png"));
            difference.save(QString::fromStdString(out.string() + "-difference.png"));
        }
    }
    fs::remove_all(work);
}
