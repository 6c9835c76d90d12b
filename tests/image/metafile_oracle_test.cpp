// Our metafile drawings against LibreOffice's: LibreOffice Draw exports each
// metafile to PNG (the picture centred on a page), and the two pictures are
// compared trimmed to their ink, in grey, at the same size (picture_difference.h).
// Every file's root-mean-square difference is printed and kept under a
// bound; the median and the worst are printed, and the per-file figures
// written to tests/metafile_oracle_*.csv in the build folder. A file over
// its bound leaves tests/oracle-NAME.png: ours, LibreOffice's and the
// difference side by side.
//
// LibreOffice's pictures are kept in tests/metafile_oracle_cache in the
// build folder, named by the content of the file they were drawn from, so
// only new or changed files are exported again (in one LibreOffice run).
#include "corpus_dir.h"
#include "image_test_support.h"
#include "picture_difference.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace qvimage;
namespace fs = std::filesystem;

namespace {

// Fonts, antialiasing, hairline widths and resampling of the two renderers
// differ (measured over the corpus: median 10.5, most files 4 to 30); a
// missing, misplaced or wrongly filled shape of any size does not fit under
// the bound, and the median shows a drift over all files.
constexpr double kRmsBound = 45;
constexpr double kCorpusMedianBound = 12;
constexpr double kFixturesMedianBound = 20;  // three pictures of text: measured 14.9
// A picture of a few dozen pixels differs more: every edge of it counts
// (measured: 31 to 67 on the 50-pixel icons).
constexpr double kSmallRmsBound = 70;
constexpr int kSmallSide = 120;

// Files drawn from what we leave out on purpose, with the figure they stay
// under; `refused` when we refuse them.
struct Exception {
    const char *name;
    double bound;
    bool refused;
    const char *why;
};
const Exception kExceptions[] = {
    {"test-183.emf", 145, false, "its second line is glyph indices of the recording machine's font, left out"},
    {"test-185.emf", 80, false, "lines of glyph indices, left out"},
    {"test-038.emf", 60, false, "drawn only in records of the extended format, which we do not play"},
    {"SimpleEMF_windows.emf", 65, false, "small text in a font this machine lacks"},
    {"testException2.doc-2.wmf", 255, true, "a Windows metafile without the placeable header is refused"},
};

const Exception *exceptionFor(const std::string &name) {
    for (const Exception &e : kExceptions)
        if (name == e.name) return &e;
    return nullptr;
}

fs::path buildTests() { return fs::path(QV_BIN_DIR) / ".." / "tests"; }
fs::path cacheFolder() { return buildTests() / "metafile_oracle_cache"; }

std::string contentKey(const fs::path &file) {
    imagetest::Bytes bytes = imagetest::readFile(file.string());
    QByteArray data(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex().toStdString();
}

bool haveLibreOffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// LibreOffice's picture of each input, exporting those not yet cached in
// one run; an input whose export failed maps to an empty path.
std::map<fs::path, fs::path> libreOfficePictures(const std::vector<fs::path> &inputs, std::string &error) {
    fs::create_directories(cacheFolder());
    std::map<fs::path, fs::path> pictures;
    const fs::path work = fs::temp_directory_path() / ("metafile_oracle_" + std::to_string(::getpid()));
    std::vector<fs::path> missing;
    for (const fs::path &input : inputs) {
        std::string key = contentKey(input);
        fs::path picture = cacheFolder() / (key + ".png");
        pictures[input] = picture;
        if (fs::exists(picture)) continue;
        std::string ext = input.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        fs::create_directories(work);
        fs::copy_file(input, work / (key + ext), fs::copy_options::overwrite_existing);
        missing.push_back(work / (key + ext));
    }
    if (!missing.empty()) {
        if (!haveLibreOffice()) {
            error = "soffice not found (libreoffice-draw-nogui)";
            return {};
        }
        std::string command = "cd '" + work.string() + "' && timeout 1200 soffice -env:UserInstallation=file://" +
                              (work / "profile").string() + " --headless --convert-to png --outdir '" +
                              cacheFolder().string() + "'";
        for (const fs::path &p : missing) command += " '" + p.string() + "'";
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) error = "LibreOffice failed: " + command;
        fs::remove_all(work);
    }
    for (auto &[input, picture] : pictures)
        if (!fs::exists(picture)) picture.clear();
    return pictures;
}

void compareAll(const std::vector<fs::path> &inputs, const std::string &label, double medianBound) {
    std::string error;
    auto pictures = libreOfficePictures(inputs, error);
    if (pictures.empty()) GTEST_SKIP() << error;
    ASSERT_TRUE(error.empty()) << error;

    std::vector<std::pair<double, std::string>> figures;
    std::ofstream csv(buildTests() / ("metafile_oracle_" + label + ".csv"));
    csv << "file,rms\n";
    for (const fs::path &input : inputs) {
        const std::string name = input.filename().string();
        QImage theirs(QString::fromStdString(pictures[input].string()));
        ASSERT_FALSE(theirs.isNull()) << name << ": LibreOffice wrote no picture";
        const Exception *exception = exceptionFor(name);
        Image image;
        QImage ours;
        if (image.load(input.string(), kTypeMetafile)) {
            ours = imagetest::toQImage(image);
            EXPECT_FALSE(exception != nullptr && exception->refused) << name << " is no longer refused";
        } else {
            // Refusing is right where LibreOffice draws nothing either.
            EXPECT_TRUE((exception != nullptr && exception->refused) ||
                        imagetest::inkBox(imagetest::onWhite(theirs)).isNull())
                << name << " is refused (" << image.error() << ") but LibreOffice draws it";
            ours = QImage(1, 1, QImage::Format_RGB32);
            ours.fill(Qt::white);
        }
        imagetest::PictureDifference d = imagetest::pictureDifference(ours, theirs);
        figures.emplace_back(d.rms, name);
        csv << name << ',' << d.rms << '\n';
        std::printf("%-40s rms %6.2f\n", name.c_str(), d.rms);
        const bool small = std::max(ours.width(), ours.height()) < kSmallSide;
        const double bound = exception != nullptr ? exception->bound : small ? kSmallRmsBound : kRmsBound;
        EXPECT_LT(d.rms, bound) << name;
        if (d.rms >= bound) {
            const fs::path out = buildTests() / ("oracle-" + input.stem().string() + ".png");
            imagetest::sideBySide(d).save(QString::fromStdString(out.string()));
        }
    }
    std::sort(figures.begin(), figures.end());
    const auto &median = figures[figures.size() / 2];
    const auto &worst = figures.back();
    std::printf("%s: %zu files, median rms %.2f (%s), worst %.2f (%s)\n", label.c_str(), figures.size(), median.first,
                median.second.c_str(), worst.first, worst.second.c_str());
    EXPECT_LT(median.first, medianBound) << label;
}

std::vector<fs::path> metafilesIn(const fs::path &dir) {
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(dir)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (entry.is_regular_file() && (ext == ".wmf" || ext == ".emf")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(MetafileOracle, FixturesMatchLibreOffice) {
    compareAll(metafilesIn(fs::path(QV_SOURCE_DIR) / "tests" / "image" / "fixtures"), "fixtures",
               kFixturesMedianBound);
}

TEST(MetafileOracle, CorpusMatchesLibreOffice) {
    QV_CORPUS_OR_SKIP(dir, "metafile");
    std::vector<fs::path> files = metafilesIn(dir);
    for (const fs::path &f : metafilesIn(dir / "emf")) files.push_back(f);
    compareAll(files, "corpus", kCorpusMedianBound);
}
