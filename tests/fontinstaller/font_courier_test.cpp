// FontCourier: fonts chosen in its window and installed, then carried to the
// emulated handheld by a HotSync of the built tools; its failures as the
// user sees them.
#include "SetupHelpers.h"
#include "byte_order.h"
#include "courier_window.h"
#include "dynamic_library.h"
#include "font_database.h"
#include "font_dialogs.h"
#include "font_faces.h"
#include "install_aide.h"
#include "palm_test_support.h"
#include "pdb_file.h"
#include "registry.h"
#include "truetype_tables.h"
#include "user_manager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <deque>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using courier::FontCourierWindow;

// Tests FontCourier end to end against a private copy of the DejaVu fonts and an emulated handheld
// belonging to Ann. SetUp points fontconfig at the copy only and makes Ann the last HotSync user.
// Each test opens the window, which raises modal dialogs. Hand polls for those dialogs and answers
// them from a queue of scripted steps, and it records the text of every message box. The results
// are checked through the window's rows, the Install Aide queue, and the databases or card files
// that the command-line tools show after a HotSync. Tests outside the fixture call the font
// checking, naming and packing helpers directly.
const fs::path kSystemFonts = "/usr/share/fonts/truetype/dejavu";
const std::vector<std::string> kFontFiles = {
    "DejaVuSans.ttf",          "DejaVuSans-Bold.ttf",        "DejaVuSans-Oblique.ttf",
    "DejaVuSans-BoldOblique.ttf", "DejaVuSansCondensed.ttf", "DejaVuSans-ExtraLight.ttf",
    "DejaVuSerif.ttf",         "DejaVuSerif-Bold.ttf",       "DejaVuSerif-Italic.ttf",
    "DejaVuSerif-BoldItalic.ttf", "DejaVuMathTeXGyre.ttf"};

// The environment variable takes precedence over the build-time path, but only when it is set and
// not empty.
std::string binDir() {
    const char *bin = std::getenv("QV_BIN_DIR");
    return bin && *bin ? bin : QV_BIN_DIR;
}

// Answers the modal windows as they come: a chooser or destination dialog
// by the next scripted step, a message box by writing it down and pressing OK.
class Hand : public QObject {
public:
    using Step = std::function<void(QDialog *)>;
    Hand() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }
    void then(Step step) { steps_.push_back(std::move(step)); }
    QStringList messages;

private:
    // Runs every 5 ms. current_ keeps the same modal from being answered twice, and because it is
    // a QPointer, a later dialog created at a freed address is still seen as new. The answer is
    // posted with singleShot(0) so that it runs inside the dialog's own exec loop, and it is
    // dropped if the dialog is gone by then. A dialog that arrives with no step queued is
    // rejected, so an unscripted dialog ends its add or change call without any effect.
    void look() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == current_) return;
        current_ = modal;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            messages << box->text();
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
            return;
        }
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog) return;
        Step step = steps_.empty() ? Step([](QDialog *d) { d->reject(); }) : std::move(steps_.front());
        if (!steps_.empty()) steps_.pop_front();
        QTimer::singleShot(0, dialog, [step, dialog] { step(dialog); });
    }
    QTimer timer_;
    std::deque<Step> steps_;
    QPointer<QWidget> current_;
};

// Chooser steps: pick the family (and the face by its listed text), press OK.
Hand::Step choose(const QString &family, const QString &face = {}) {
    // A family or face that is not listed rejects the dialog instead of failing the test here, so
    // the later checks on the rows show the mismatch.
    return [family, face](QDialog *d) {
        auto *families = d->findChild<QListWidget *>("FamilyList");
        const auto found = families->findItems(family, Qt::MatchExactly);
        if (found.isEmpty()) return d->reject();
        families->setCurrentItem(found.front());
        if (!face.isEmpty()) {
            auto *faces = d->findChild<QListWidget *>("FaceList");
            const auto f = faces->findItems(face, Qt::MatchExactly);
            if (f.isEmpty()) return d->reject();
            faces->setCurrentItem(f.front());
        }
        d->accept();
    };
}

// Destination step: every font of the handheld list to the first card slot.
Hand::Step allToCard() {
    return [](QDialog *d) {
        d->findChild<QPushButton *>("AllToCard")->click();
        d->accept();
    };
}

class FontCourierTest : public palmtest::PalmTest {
protected:
    // fontconfig is given a configuration that lists only the copied folder and a cache inside
    // home_, then reloaded, so every family and face the tests see comes from kFontFiles. Bob is
    // added before the device is created for Ann and synced. That leaves Ann as the last HotSync
    // user, which the window is expected to select when it opens.
    void SetUp() override {
        PalmTest::SetUp();
        if (!fs::exists(kSystemFonts / kFontFiles.front())) GTEST_SKIP() << "the DejaVu fonts are not installed";
        fonts_ = home_ / "fonts";
        fs::create_directories(fonts_);
        for (const std::string &f : kFontFiles) fs::copy_file(kSystemFonts / f, fonts_ / f);
        std::ofstream(home_ / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
            << "<dir>" << fonts_.string() << "</dir>\n<cachedir>" << (home_ / "fontcache").string()
            << "</cachedir>\n</fontconfig>\n";
        setenv("FONTCONFIG_FILE", (home_ / "fonts.conf").c_str(), 1);
        platform::fonts::reloadConfiguration();
        // Bob first, then Ann's handheld with a card: Ann made the last HotSync.
        tool("hotsync", {"user", "add", "Bob"});
        tool("palmdevice", {"create", "hh", "--user", "Ann", "--ram", "33554432", "--slots", "1"});
        tool("palmdevice", {"card-insert", "hh", "1", "--label", "Card", "--capacity", "67108864"});
        tool("hotsync", {"sync", "hh"});
    }
    std::string tool(const std::string &name, const std::vector<std::string> &args) {
        const auto r = palmtest::runTool(name, args);
        EXPECT_EQ(r.status, 0) << name << ": " << r.output;
        return r.output;
    }
    std::unique_ptr<FontCourierWindow> open(const std::string &setupHelpers = binDir() + "/libSetupHelpers.so") {
        auto w = std::make_unique<FontCourierWindow>(setupHelpers);
        w->show();
        return w;
    }
    QString cell(FontCourierWindow &w, int row, int column) {
        return w.fontList()->topLevelItem(row)->text(column);
    }
    uint32_t ann() {
        uint32_t id = 0;
        palm::users::idFromName("Ann", id);
        return id;
    }
    // The old export is removed first, so a failed export reads an empty file instead of a
    // previous database. Every record must fit in 64000 bytes, and the records are joined back
    // together so they can be compared byte for byte with the source .ttf.
    std::vector<uint8_t> exported(const std::string &database) {
        const fs::path out = home_ / "export.pdb";
        fs::remove(out);
        tool("palmdevice", {"export", "hh", database, out.string()});
        const auto bytes = palmtest::readFile(out);
        const auto parsed = palm::parsePdb(bytes, out.string());
        std::vector<uint8_t> joined;
        if (!parsed.database) return joined;
        for (const auto &r : parsed.database->records) {
            EXPECT_LE(r.data.size(), 64000u);
            joined.insert(joined.end(), r.data.begin(), r.data.end());
        }
        return joined;
    }

    fs::path fonts_;
    Hand hand_;
};

// Choosing a family adds one row that holds all four of its styled faces. After a HotSync, each
// face becomes its own database, named family plus style, whose joined records equal the file that
// fontconfig listed. Installing also clears the list and stores Ann as the last sync user in the
// registry.
TEST_F(FontCourierTest, AFamilyGoesToHandheldRamAsOneDatabasePerFace) {
    auto w = open();
    EXPECT_EQ(w->userBox()->currentText(), "Ann");
    hand_.then(choose("DejaVu Sans"));
    w->addGroup();
    ASSERT_EQ(w->fontList()->topLevelItemCount(), 1);
    EXPECT_EQ(cell(*w, 0, 1), "Regular Bold Italic");
    EXPECT_EQ(cell(*w, 0, 2), "Handheld");
    w->install();
    EXPECT_EQ(hand_.messages, QStringList{"The font(s) will be installed on your handheld during the next HotSync! "});
    EXPECT_EQ(w->fontList()->topLevelItemCount(), 0);
    EXPECT_EQ(platform::Registry::readString(platform::Hive::CurrentUser, "Software\\Tarvoc\\FontCourier",
                                             "Last Sync User"),
              "Ann");

    tool("hotsync", {"sync", "hh"});
    const std::string listed = tool("palmdevice", {"list", "hh"});
    const std::pair<const char *, const char *> faces[] = {{"DejaVu Sans", "DejaVuSans.ttf"},
                                                            {"DejaVu Sans Bold", "DejaVuSans-Bold.ttf"},
                                                            {"DejaVu Sans Italic", "DejaVuSans-Oblique.ttf"},
                                                            {"DejaVu Sans Bold Italic", "DejaVuSans-BoldOblique.ttf"}};
    for (const auto &[database, file] : faces) {
        EXPECT_NE(listed.find(database), std::string::npos) << listed;
        EXPECT_EQ(exported(database), palmtest::readFile(fonts_ / file)) << database;
    }
}

// Picking only Bold brings the family's Regular face along. On a card, the .ttf files are copied
// as they are into /PALM/Launcher, and the faces that were not picked, such as the obliques, stay
// off the card.
TEST_F(FontCourierTest, ABoldFontGoesToTheCardWithItsRegularFace) {
    auto w = open();
    hand_.then(choose("DejaVu Sans", "Bold"));
    w->addFont();
    EXPECT_EQ(cell(*w, 0, 1), "Regular Bold");
    hand_.then(allToCard());
    w->changeDestination();
    EXPECT_EQ(cell(*w, 0, 2), "Card Slot 1");
    EXPECT_EQ(w->rows().front().destination, 1);
    w->install();
    EXPECT_EQ(hand_.messages, QStringList{"The font(s) will be installed on your handheld during the next HotSync! "});
    tool("hotsync", {"sync", "hh"});
    const std::string onCard = tool("palmdevice", {"card-ls", "hh", "1", "/PALM/Launcher"});
    EXPECT_NE(onCard.find("DejaVuSans.ttf"), std::string::npos) << onCard;
    EXPECT_NE(onCard.find("DejaVuSans-Bold.ttf"), std::string::npos) << onCard;
    EXPECT_EQ(onCard.find("Oblique"), std::string::npos) << onCard;
}

TEST_F(FontCourierTest, AFontOverSixMillionBytesGoesToACardOnly) {
    // One byte over 6,000,000 is enough to be refused for RAM. Resizing changes the file, so
    // fontconfig is reloaded before the window lists it.
    fs::resize_file(fonts_ / "DejaVuMathTeXGyre.ttf", 6000001);
    platform::fonts::reloadConfiguration();
    auto w = open();
    hand_.then(choose("DejaVu Math TeX Gyre"));
    w->addGroup();
    EXPECT_EQ(cell(*w, 0, 1), "Regular");
    w->install();
    EXPECT_EQ(hand_.messages, QStringList{"Fonts with size over 6MB can be installed on card only."});
    EXPECT_TRUE(palm::installaide::queuedFiles(ann()).empty());

    hand_.messages.clear();
    hand_.then(choose("DejaVu Math TeX Gyre"));
    w->addGroup();
    hand_.then(allToCard());
    w->changeDestination();
    w->install();
    EXPECT_EQ(hand_.messages, QStringList{"The font(s) will be installed on your handheld during the next HotSync! "});
    // On the card the file is queued unconverted: one entry, slot 1, with the resized length of
    // 6000001 bytes.
    const auto queued = palm::installaide::queuedFiles(ann());
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().slotRef, 1u);
    EXPECT_EQ(fs::file_size(queued.front().file), 6000001u);
}

// Faces of a family already in the list merge into its row instead of adding a new one. Switching
// the user sends every row back to the handheld, because the card slots belong to the previous
// user's device. Delete without a selection only shows a message, while with a selection it
// removes just the selected row.
TEST_F(FontCourierTest, RowsMergeByFamilyAndAUserChangeSendsThemBackToTheHandheld) {
    auto w = open();
    hand_.then(choose("DejaVu Serif", "Regular"));
    w->addFont();
    EXPECT_EQ(cell(*w, 0, 1), "Regular");
    hand_.then(choose("DejaVu Serif"));
    w->addGroup();
    ASSERT_EQ(w->fontList()->topLevelItemCount(), 1);
    EXPECT_EQ(cell(*w, 0, 1), "Regular Bold Italic");
    hand_.then(choose("DejaVu Sans", "Italic"));
    w->addFont();
    EXPECT_EQ(cell(*w, 1, 1), "Regular Italic");

    hand_.then(allToCard());
    w->changeDestination();
    EXPECT_EQ(cell(*w, 0, 2), "Card Slot 1");
    EXPECT_EQ(cell(*w, 1, 2), "Card Slot 1");
    w->userBox()->setCurrentIndex(w->userBox()->findText("Bob"));
    for (int row = 0; row < 2; ++row) EXPECT_EQ(cell(*w, row, 2), "Handheld");
    EXPECT_EQ(w->rows()[1].destination, courier::kHandheldDestination);

    w->fontList()->clearSelection();
    w->deleteFont();
    EXPECT_EQ(hand_.messages, QStringList{"Please select font."});
    w->fontList()->topLevelItem(1)->setSelected(true);
    w->deleteFont();
    ASSERT_EQ(w->fontList()->topLevelItemCount(), 1);
    EXPECT_EQ(cell(*w, 0, 0), "DejaVu Serif");
}

// The chooser's order for DejaVu Sans puts the unnamed weight 200 before Regular and lists the
// condensed face last. Families are sorted by name. findFace ignores case, and it returns nothing
// for a bold face that the family does not have.
TEST_F(FontCourierTest, ChooserListsFacesByWeightAndSlantNormalWidthFirst) {
    const auto faces = platform::fonts::facesOf("DejaVu Sans");
    QStringList texts;
    for (const auto &f : faces) texts << courier::faceText(f);
    EXPECT_EQ(texts, (QStringList{"Weight 200", "Regular", "Italic", "Bold", "Bold Italic", "Regular (87% width)"}));
    const auto families = platform::fonts::trueTypeFamilies();
    EXPECT_EQ(families, (std::vector<std::string>{"DejaVu Math TeX Gyre", "DejaVu Sans", "DejaVu Serif"}));
    EXPECT_EQ(platform::fonts::findFace("dejavu serif", true, true)->file, (fonts_ / "DejaVuSerif-BoldItalic.ttf").string());
    EXPECT_FALSE(platform::fonts::findFace("DejaVu Math TeX Gyre", true, false));
}

TEST_F(FontCourierTest, AddFontOpensOnTheRegularFaceOfTheChosenFamily) {
    courier::FontChooser chooser(nullptr, courier::FontChooser::Mode::Font);
    auto *families = chooser.findChild<QListWidget *>("FamilyList");
    auto *faces = chooser.findChild<QListWidget *>("FaceList");
    for (const QString family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Math TeX Gyre"}) {
        SCOPED_TRACE(family.toStdString());
        families->setCurrentItem(families->findItems(family, Qt::MatchExactly).front());
        EXPECT_EQ(faces->currentItem()->text(), "Regular");
        EXPECT_EQ(chooser.chosen()->face->weight, 400);
    }
    // A family without a regular face: upright and normal width come first,
    // then the weight nearest to regular.
    using platform::fonts::FontFace;
    // Only weight, slant and width are set, since those are the fields regularFace ranks by.
    const auto face = [](int weight, bool italic, int width) {
        FontFace f;
        f.weight = weight;
        f.italic = italic;
        f.width = width;
        return f;
    };
    const std::vector<FontFace> noRegular = {face(400, true, 100), face(400, false, 87), face(800, false, 100),
                                             face(300, false, 100), face(200, false, 100)};
    // Index 3 wins. Of the upright, normal-width faces (indices 2, 3 and 4, at weights 800, 300
    // and 200), weight 300 is nearest to 400, at a distance of 100. The italic face at 400 and the
    // 87% face at 400 are ranked lower despite having the exact weight. An empty list yields 0.
    EXPECT_EQ(courier::regularFace(noRegular), 3u);
    EXPECT_EQ(courier::regularFace({}), 0u);
}

TEST_F(FontCourierTest, AboutHasAButtonOfItsOwn) {
    auto w = open();
    w->findChild<QPushButton *>("About")->click();
    ASSERT_EQ(hand_.messages.size(), 1);
    EXPECT_EQ(hand_.messages[0], "FontCourier\nVersion 1.0");
}

TEST_F(FontCourierTest, TheFontLibraryQueuesKnownFacesOnly) {
    // queue_ttf is called straight from the library that the window loads. A non-zero result means
    // the face was queued for the named user.
    platform::DynamicLibrary library;
    std::string error;
    ASSERT_TRUE(library.load(binDir() + "/libSetupHelpers.so", error)) << error;
    decltype(&queue_ttf) queue = nullptr;
    ASSERT_TRUE(library.bind(queue, "queue_ttf"));
    struct Case {
        const char *user, *font;
        int32_t style;
        bool queued;
    };
    // User and family names match regardless of case. An unknown user, an unknown or empty family,
    // a face the family lacks, and the style value 3 are all refused. Only the two accepted cases
    // should leave files in Ann's queue, one .pdb per face named family plus style.
    const Case cases[] = {
        {"Ann", "DejaVu Serif", QUEUE_TTF_BOLD_ITALIC, true},
        {"ann", "dejavu sans", QUEUE_TTF_ITALIC, true},
        {"Nobody", "DejaVu Sans", QUEUE_TTF_REGULAR, false},
        {"Ann", "No Such Family", QUEUE_TTF_REGULAR, false},
        {"Ann", "DejaVu Math TeX Gyre", QUEUE_TTF_BOLD, false},
        {"Ann", "DejaVu Sans", 3, false},
        {"Ann", "", QUEUE_TTF_REGULAR, false},
    };
    for (const Case &c : cases) EXPECT_EQ(queue(c.user, c.font, c.style) != 0, c.queued) << c.user << " " << c.font;
    std::vector<std::string> queued;
    for (const auto &q : palm::installaide::queuedFiles(ann())) queued.push_back(q.file.filename().string());
    EXPECT_EQ(queued, (std::vector<std::string>{"DejaVu Sans Italic.pdb", "DejaVu Serif Bold Italic.pdb"}));
}

// A font file that fontconfig listed and that was damaged since: written
// over in place, so that fontconfig's cache of its folder still holds.
void damageInPlace(const fs::path &file, size_t at, const std::vector<uint8_t> &bytes) {
    // Opened for both reading and writing, so the file keeps its length and only the given bytes
    // change.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(std::streamoff(at));
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(FontCourierTest, AFontWithADamagedHeaderIsNotQueuedNorInstalled) {
    const fs::path bold = fonts_ / "DejaVuSans-Bold.ttf";
    const auto intact = palmtest::readFile(bold);
    // A TrueType file begins with a 12-byte offset table followed by one 16-byte directory entry
    // per table. The table count sits at byte 4, so zeroing up to directoryEnd wipes the whole
    // header and directory.
    const size_t directoryEnd = 12 + 16 * size_t(qv::loadBE16(&intact[4]));
    damageInPlace(bold, 0, std::vector<uint8_t>(directoryEnd, 0));
    ASSERT_EQ(platform::fonts::findFace("DejaVu Sans", true, false)->file, bold.string()) << "still listed";

    platform::DynamicLibrary library;
    std::string error;
    ASSERT_TRUE(library.load(binDir() + "/libSetupHelpers.so", error)) << error;
    decltype(&queue_ttf) queue = nullptr;
    ASSERT_TRUE(library.bind(queue, "queue_ttf"));
    // The damaged Bold face is refused (0) while the intact Regular face is still queued (1).
    // After the HotSync, only the plain family database is on the device.
    EXPECT_EQ(queue("Ann", "DejaVu Sans", QUEUE_TTF_BOLD), 0);
    EXPECT_EQ(queue("Ann", "DejaVu Sans", QUEUE_TTF_REGULAR), 1);
    tool("hotsync", {"sync", "hh"});
    const std::string listed = tool("palmdevice", {"list", "hh"});
    EXPECT_NE(listed.find("DejaVu Sans"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("DejaVu Sans Bold"), std::string::npos) << listed;
}

TEST(FontTables, DamagedHeadersDirectoriesAndTablesAreRefused) {
    const auto font = palmtest::readFile(kSystemFonts / "DejaVuSans.ttf");
    if (font.empty()) GTEST_SKIP() << "the DejaVu fonts are not installed";
    ASSERT_EQ(setuphelpers::trueTypeProblem(font), "");
    const size_t tables = qv::loadBE16(&font[4]);
    // The directory entry of a table, found by its tag.
    auto entryOf = [&](const char *tag) {
        for (size_t i = 0; i < tables; ++i)
            if (std::memcmp(&font[12 + 16 * i], tag, 4) == 0) return 12 + 16 * i;
        ADD_FAILURE() << "no " << tag;
        return size_t(0);
    };
    auto setBE32 = [](std::vector<uint8_t> &bytes, size_t at, uint32_t value) { qv::storeBE32(&bytes[at], value); };
    // Bytes 8 to 11 of a directory entry hold the table's offset. The head table's 32-bit magic
    // number sits 12 bytes into the table, which is what the damaged-head case zeroes.
    const size_t head = qv::loadBE32(&font[entryOf("head") + 8]);
    const struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
        const char *problem;
    } cases[] = {
        {"header and directory zeroed", [&](auto &b) { std::fill_n(b.begin(), 12 + 16 * tables, 0); },
         "not a TrueType font"},
        {"OpenType with CFF outlines", [&](auto &b) { std::memcpy(b.data(), "OTTO", 4); }, "not a TrueType font"},
        {"'true' fonts are TrueType", [&](auto &b) { std::memcpy(b.data(), "true", 4); }, ""},
        {"no tables", [&](auto &b) { b[4] = b[5] = 0; }, "no tables"},
        {"a directory past the end", [&](auto &b) { b[4] = b[5] = 0xFF; }, "directory past the end"},
        {"a table past the end", [&](auto &b) { setBE32(b, entryOf("cmap") + 12, uint32_t(b.size())); },
         "cmap past the end"},
        {"an offset that wraps", [&](auto &b) { setBE32(b, entryOf("loca") + 8, 0xFFFFFFF0); }, "loca past the end"},
        {"a required table missing", [&](auto &b) { std::memcpy(&b[entryOf("glyf")], "glyx", 4); }, "no glyf"},
        {"a head table without its magic", [&](auto &b) { setBE32(b, head + 12, 0); }, "damaged head"},
        {"cut to its header", [&](auto &b) { b.resize(8); }, "too short"},
        {"cut in its tables", [&](auto &b) { b.resize(b.size() / 2); }, "past the end"},
    };
    // Each case damages a fresh copy of the intact font. An empty expected problem means the
    // damaged copy must still be accepted; otherwise the reported problem only has to contain the
    // expected text.
    for (const Case &c : cases) {
        std::vector<uint8_t> damaged = font;
        c.damage(damaged);
        const std::string problem = setuphelpers::trueTypeProblem(damaged);
        if (*c.problem == '\0') EXPECT_EQ(problem, "") << c.what;
        else EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
}

// Every expected name keeps within 31 bytes. " Bold Italic" takes 12 of them, which leaves 19 for
// the family: "A Family Name Much " ends in a space, and the result does not keep it. A Regular
// face adds no style to the name.
TEST(FontDatabaseName, TheFamilyIsCutSoThatTheStyleFits) {
    using setuphelpers::fontDatabaseName;
    EXPECT_EQ(fontDatabaseName("DejaVu Sans", "Regular"), "DejaVu Sans");
    EXPECT_EQ(fontDatabaseName("DejaVu Sans", "Bold Italic"), "DejaVu Sans Bold Italic");
    EXPECT_EQ(fontDatabaseName("A Family Name Much Longer Than Palm Allows", "Bold Italic"),
              "A Family Name Much Bold Italic");
    EXPECT_EQ(fontDatabaseName("A Family Name Much Longer Than Palm Allows", "Regular"),
              "A Family Name Much Longer Than");
    // A character is never split: "é" takes two bytes.
    EXPECT_EQ(fontDatabaseName(std::string(19, 'x') + "\xC3\xA9xx", "Bold Italic"), std::string(19, 'x') + " Bold Italic");
    // 128001 bytes pack into records of at most 64000 bytes: two full records and a last one of a
    // single byte.
    const auto db = setuphelpers::packFont("Big", std::vector<uint8_t>(128001, 7));
    ASSERT_EQ(db.records.size(), 3u);
    EXPECT_EQ(db.records[2].data.size(), 1u);
}

// The first face sent to RAM is refused once by the injected fault. The Serif files are removed
// only after the family was chosen, so its row is already in the list. Both families are named in
// one message, and the list is still cleared.
TEST_F(FontCourierTest, RowsThatCannotBeQueuedAreNamed) {
    auto w = open();
    // The Install Aide refuses the first face of the family going to RAM.
    palm::injectFault({"install.queueFile", -704, palm::FaultMode::Once, 1});
    hand_.then(choose("DejaVu Sans"));
    w->addGroup();
    // A card family whose files went after it was added.
    hand_.then(choose("DejaVu Serif"));
    w->addGroup();
    hand_.then([](QDialog *d) {
        auto *handheld = d->findChild<QListWidget *>("HandheldList");
        handheld->findItems("DejaVu Serif", Qt::MatchExactly).front()->setSelected(true);
        d->findChild<QPushButton *>("ToCard")->click();
        d->accept();
    });
    w->changeDestination();
    EXPECT_EQ(cell(*w, 1, 2), "Card Slot 1");
    for (const char *f : {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"})
        fs::remove(fonts_ / f);
    w->install();
    EXPECT_EQ(hand_.messages, QStringList{"Could not convert: DejaVu Sans, DejaVu Serif"});
    EXPECT_EQ(w->fontList()->topLevelItemCount(), 0);
}

TEST_F(FontCourierTest, WithoutAUsableFontLibraryTheListIsKept) {
    // The first path does not exist, and the second is a different library of the build. Both must
    // give the same loading error and leave the chosen row in the list.
    for (const std::string &library : {(home_ / "libSetupHelpers.so").string(), binDir() + "/libQVRegApp.so"}) {
        hand_.messages.clear();
        auto w = open(library);
        hand_.then(choose("DejaVu Sans"));
        w->addGroup();
        w->install();
        EXPECT_EQ(hand_.messages, QStringList{"Error loading SetupHelpers!"}) << library;
        EXPECT_EQ(w->fontList()->topLevelItemCount(), 1);
    }
}

}  // namespace
