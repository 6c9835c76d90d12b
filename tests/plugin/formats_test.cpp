// Formats, recognition and conversions through the loaded library.
#include "plugin_fixture.h"

#include <cstring>
#include <set>
#include <vector>

using namespace plugintest;

namespace {

// This reads c[0] to c[3], so the argument must have at least four characters. Being constexpr, it
// can also be evaluated at compile time.
constexpr uint32_t fourcc(const char *c) { return QV_FOURCC(c[0], c[1], c[2], c[3]); }

class Formats : public ::testing::Test {
protected:
    // Each test gets its own temporary home. Files are written under its files folder, by default
    // with a single byte 'x'.
    TempHome home;
    std::filesystem::path file(const std::string &name, const std::vector<uint8_t> &bytes = {'x'}) {
        auto path = home.root() / "files" / name;
        writeBytes(path, bytes);
        return path;
    }
    int32_t recognize(const std::filesystem::path &path) {
        // row is preset to a non-null dummy so that a failed recognition can be shown to reset it
        // to null.
        const QVDP_Format *row = reinterpret_cast<const QVDP_Format *>(1);
        const int32_t result = QV_BIND(QVDP_RecognizeFile)(path.c_str(), &row);
        // Any non-zero answer must be exactly 3 with a null row. Such a file counts as
        // unrecognised and yields 0, so 0 in the cases below means "no format".
        if (result != 0) {
            EXPECT_EQ(result, 3) << path;
            EXPECT_EQ(row, nullptr) << path;
            return 0;
        }
        return row->id;
    }
};

}  // namespace

// The spot checks cover four rows. Row 5 is transfer-only, with Palm type and creator and a
// recognizer. Row 6 lives only on the handheld. Row 39 has two extensions, no type and category 1.
// Row 23 has category 2.
TEST_F(Formats, RowsCarryTheirTypesAndFlags) {
    auto getFormat = QV_BIND(QVDP_GetFormat);
    const QVDP_Format *row = nullptr;
    ASSERT_EQ(getFormat(5, &row), 0);
    EXPECT_STREQ(row->extensions, ".PDB");
    EXPECT_STREQ(row->name, "Palm Doc");
    EXPECT_EQ(row->flags, QVDP_FORMAT_TRANSFER_ONLY);
    EXPECT_EQ(row->type, fourcc("TEXt"));
    EXPECT_EQ(row->creator, fourcc("REAd"));
    EXPECT_NE(row->recognizer, nullptr);

    ASSERT_EQ(getFormat(6, &row), 0);
    EXPECT_EQ(row->onHandheld, 1u);
    EXPECT_EQ(row->onDesktop, 0u);
    EXPECT_EQ(row->type, fourcc("QVWD"));
    EXPECT_EQ(row->creator, fourcc("QVMW"));

    ASSERT_EQ(getFormat(39, &row), 0);
    EXPECT_STREQ(row->extensions, ".HTM;.HTML");
    EXPECT_EQ(row->type, 0u);
    EXPECT_EQ(row->category, 1);

    ASSERT_EQ(getFormat(23, &row), 0);
    EXPECT_EQ(row->type, fourcc("mexl"));
    EXPECT_EQ(row->category, 2);
}

TEST_F(Formats, IdsWithoutARowAnswer3) {
    auto getFormat = QV_BIND(QVDP_GetFormat);
    auto getName = QV_BIND(QVDP_GetFormatName);
    // None of these ids has a row. GetFormat answers 3 and nulls its out-pointer, and
    // GetFormatName also answers 3.
    for (int32_t id : {0, 4, 51, 52, -1, 40}) {
        const QVDP_Format *row = reinterpret_cast<const QVDP_Format *>(1);
        EXPECT_EQ(getFormat(id, &row), 3) << id;
        EXPECT_EQ(row, nullptr) << id;
        uint32_t size = 0;
        char buffer[260];
        EXPECT_EQ(getName(id, buffer, &size), 3) << id;
    }
    // A null out-pointer answers 1, even for an id that has a row.
    EXPECT_EQ(getFormat(1, nullptr), 1);
}

TEST_F(Formats, NamesByTheTwoCallConvention) {
    auto getName = QV_BIND(QVDP_GetFormatName);
    uint32_t size = 0;
    EXPECT_EQ(getName(33, nullptr, &size), 2);
    // The name has 19 characters, so the reported size is 20.
    EXPECT_EQ(size, std::strlen("Lotus 1-2-3 (*.wks)") + 1);
    char buffer[260];
    EXPECT_EQ(getName(33, buffer, &size), 0);
    EXPECT_STREQ(buffer, "Lotus 1-2-3 (*.wks)");
    EXPECT_EQ(getName(33, buffer, nullptr), 1);
}

TEST_F(Formats, RecognitionByExtension) {
    const struct {
        const char *name;
        int32_t id;
    } cases[] = {
        {"report.doc", 1},   {"REPORT.DOC", 1},     {"notes.TxT", 2},  {"page.HTML", 39}, {"page.htm", 39},
        {"page.htmx", 0},    {"page.ht", 0},        {"sheet.xls", 21}, {"data.csv", 22},  {"deck.ppt", 31},
        {"deck.qvs", 32},    {"old.wk4", 36},       {"doc.mwd", 6},    {"noextension", 0}, {"trailingdot.", 0},
        {"archive.doc.zip", 0}, {"letter.wpd", 38},
        // Today's formats, after the others.
        {"letter.docx", 53}, {"LETTER.DOCX", 53}, {"letter.docm", 0}, {"notes.odt", 54}, {"notes.rtf", 3},
        {"deck.pptx", 55},   {"deck.odp", 56},      {"book.xlsx", 57}, {"book.ods", 58},
    };
    // Every file here holds a single 'x' byte, so these cases are decided by extension alone. The
    // checks show that matching ignores case and compares the whole final extension: .htmx, .ht
    // and .docm miss, and archive.doc.zip counts only as .zip.
    for (const auto &c : cases) EXPECT_EQ(recognize(file(c.name)), c.id) << c.name;
    // The extension is the last component's: a dotted folder does not count.
    EXPECT_EQ(recognize(file("folder.doc/readme")), 0);
    // A null path answers 1, not the 3 of an unrecognised file.
    EXPECT_EQ(QV_BIND(QVDP_RecognizeFile)(nullptr, nullptr), 1);
}

TEST_F(Formats, PalmDocFilesMustCarryTheirHeader) {
    // A .pdb file counts as format 5 only when its header carries type TEXt and creator REAd.
    // Another type and creator, a header cut to 77 bytes, or a missing file all yield 0.
    EXPECT_EQ(recognize(file("book.pdb", palmHeader("My Book", "TEXt", "REAd"))), 5);
    EXPECT_EQ(recognize(file("other.PDB", palmHeader("Addresses", "DATA", "addr"))), 0);
    auto shortHeader = palmHeader("Short", "TEXt", "REAd");
    shortHeader.resize(77);
    EXPECT_EQ(recognize(file("short.pdb", shortHeader)), 0);
    EXPECT_EQ(recognize(home.root() / "missing.pdb"), 0);
}

TEST_F(Formats, DefaultConversions) {
    auto toHandheld = QV_BIND(QVDP_GetDefaultPCToHHConversion);
    auto toDesktop = QV_BIND(QVDP_GetDefaultHHToPCConversion);
    const struct {
        int32_t from, handheld;
    } pc[] = {{1, 1},  {2, 2},  {5, 5},  {6, -1},  {21, 21}, {31, 32}, {33, 21}, {37, 21}, {38, 1},  {39, 1},
              {4, 6},  {40, -1}, {3, 3}, {53, 6}, {54, 6}, {55, 32}, {56, 32}, {57, 21}, {58, 21}};
    // Each pair is a desktop format and its default handheld format. A result of -1 means there is
    // no default: id 6 lives only on the handheld, and 40 has no row.
    for (const auto &c : pc) EXPECT_EQ(toHandheld(c.from), c.handheld) << c.from;
    const struct {
        int32_t from, desktop;
    } hh[] = {{6, 1}, {21, 21}, {32, 31}, {1, 1}, {31, -1}, {0, -1}, {53, 53}, {56, 56}, {58, 58}};
    // Handheld-to-desktop defaults. 31 and 0 answer -1, and 53, 56 and 58 come back unchanged.
    for (const auto &c : hh) EXPECT_EQ(toDesktop(c.from), c.desktop) << c.from;
}

TEST_F(Formats, ConversionTablesEndWithAZeroPair) {
    const QVDP_Conversion *pc = QV_BIND(QVDP_GetPCToHHConversions)();
    const QVDP_Conversion *hh = QV_BIND(QVDP_GetHHToPCConversions)();
    size_t pcCount = 0, hhCount = 0;
    while (pc[pcCount].from != 0) ++pcCount;
    while (hh[hhCount].from != 0) ++hhCount;
    // The pairs of the formats of old, then today's: each converted as
    // its family's 97 format is, or kept as it is; Rich Text may go to the
    // handheld as a Docs file too.
    EXPECT_EQ(pcCount, 19u + 13);
    EXPECT_EQ(hhCount, 20u + 12);
    // The terminator's to must be 0 as well as its from. The indexed checks below pin particular
    // pairs at fixed positions in each table.
    EXPECT_EQ(pc[pcCount].to, 0);
    EXPECT_EQ(pc[1].from, 1);
    EXPECT_EQ(pc[1].to, 6);
    EXPECT_EQ(hh[10].from, 32);
    EXPECT_EQ(hh[10].to, 31);
    EXPECT_EQ(pc[18].from, 52);
    EXPECT_EQ(hh[19].from, 52);
    // Targets are collected in table order, so the vector comparisons below also check the order
    // in which choices are offered.
    const auto offered = [&](int32_t from) {
        std::vector<int32_t> to;
        for (size_t i = 0; i < pcCount; ++i)
            if (pc[i].from == from) to.push_back(pc[i].to);
        return to;
    };
    EXPECT_EQ(offered(53), (std::vector<int32_t>{6, 53}));
    EXPECT_EQ(offered(3), (std::vector<int32_t>{3, 6}));
    EXPECT_EQ(offered(55), (std::vector<int32_t>{32, 55}));
    EXPECT_EQ(offered(58), (std::vector<int32_t>{21, 58}));
    const auto comesBackAs = [&](int32_t from) {
        std::vector<int32_t> to;
        for (size_t i = 0; i < hhCount; ++i)
            if (hh[i].from == from) to.push_back(hh[i].to);
        return to;
    };
    // A handheld file of format 6 may return as any of five desktop formats.
    EXPECT_EQ(comesBackAs(6), (std::vector<int32_t>{1, 2, 3, 53, 54}));
    EXPECT_EQ(comesBackAs(32), (std::vector<int32_t>{31, 55, 56}));
}

TEST_F(Formats, TodaysFormatsKeptAsTheyAreHaveHandheldTypesOfTheirOwn) {
    auto getFormat = QV_BIND(QVDP_GetFormat);
    const struct {
        int32_t id;
        const char *extension, *name, *type, *creator;
        int32_t category;
    } rows[] = {
        {53, ".DOCX", "Microsoft Word 2007+", "DOCX", "QVMW", 1},
        {54, ".ODT", "OpenDocument Text", "ODTx", "QVMW", 1},
        {55, ".PPTX", "Power Point 2007+", "PPTX", "QVSS", 3},
        {56, ".ODP", "OpenDocument Presentation", "ODPx", "QVSS", 3},
        {57, ".XLSX", "Microsoft Excel 2007+", "XLSX", "QVME", 2},
        {58, ".ODS", "OpenDocument Spreadsheet", "ODSx", "QVME", 2},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.id);
        const QVDP_Format *row = nullptr;
        ASSERT_EQ(getFormat(r.id, &row), 0);
        EXPECT_STREQ(row->extensions, r.extension);
        EXPECT_STREQ(row->name, r.name);
        // These formats carry no flags and exist on both sides, unlike the transfer-only row 5 or
        // the handheld-only row 6.
        EXPECT_EQ(row->flags, 0u);
        EXPECT_EQ(row->onHandheld, 1u);
        EXPECT_EQ(row->onDesktop, 1u);
        EXPECT_EQ(row->type, fourcc(r.type));
        EXPECT_EQ(row->creator, fourcc(r.creator));
        EXPECT_EQ(row->category, r.category);
    }
    // Handheld types stay unique, so a database is recognised by its type.
    std::set<uint32_t> types;
    size_t rowsWithType = 0;
    // row is declared in the range-for's init statement and reused on each pass. The set ends up
    // the same size as the count only if no two of these 15 rows share a type.
    for (const QVDP_Format *row = nullptr; int32_t id : {1, 2, 3, 5, 6, 21, 22, 23, 32, 53, 54, 55, 56, 57, 58}) {
        ASSERT_EQ(getFormat(id, &row), 0);
        types.insert(row->type);
        ++rowsWithType;
    }
    EXPECT_EQ(types.size(), rowsWithType);
}

TEST_F(Formats, CardFilesByExtension) {
    auto fromCard = QV_BIND(QVDP_GetDesktopFormatFromCardFile);
    const struct {
        const char *path;
        int32_t desktop, handheld;
    } cases[] = {
        {"/Documents/Report.MWD", 1, 6},
        {"/Documents/sheet.xls", 21, 21},
        {"/Documents/deck.QVS", 31, 32},
        {"/Documents/unknown.zip", 0, 0},
        {"/Documents/Letter.docx", 53, 53},
        {"/Documents/Book.ODS", 58, 58},
        {"/Documents/book.pdb", 0, 0},  // its header cannot be examined from the desktop
    };
    for (const auto &c : cases) {
        // Both outputs are preset to -7, so each case shows that both are written, with 0 and 0
        // when nothing matches. A .pdb card path also gives 0 and 0, because only its extension is
        // looked at.
        int32_t desktop = -7, handheld = -7;
        fromCard(0, c.path, &desktop, &handheld);
        EXPECT_EQ(desktop, c.desktop) << c.path;
        EXPECT_EQ(handheld, c.handheld) << c.path;
    }
    fromCard(0, nullptr, nullptr, nullptr);  // nothing to report into: no crash
}

TEST_F(Formats, PalmDocFileNameComesFromTheHeader) {
    auto modify = QV_BIND(QVDP_ModifyPalmFileName);
    char name[260] = "unchanged";
    EXPECT_EQ(modify(file("notes.txt").c_str(), name), 0);
    EXPECT_STREQ(name, "unchanged");

    // ModifyPalmFileName answers 0 and leaves the name alone for a file that is not .pdb. For a
    // .pdb file it answers 1, but it replaces the name only when the header can be read; the
    // three-byte file keeps "unchanged".
    EXPECT_EQ(modify(file("book.pdb", palmHeader("Moby Dick", "TEXt", "REAd")).c_str(), name), 1);
    EXPECT_STREQ(name, "Moby Dick");

    std::strcpy(name, "unchanged");
    EXPECT_EQ(modify(file("broken.PDB", {1, 2, 3}).c_str(), name), 1);
    EXPECT_STREQ(name, "unchanged");

    // A name that fills its 32 bytes is cut to the 31 characters a Palm name may have.
    EXPECT_EQ(modify(file("long.pdb", palmHeader(std::string(32, 'N'), "TEXt", "REAd")).c_str(), name), 1);
    // A 32-byte field filled without a terminator yields 31 characters.
    EXPECT_EQ(std::string(name), std::string(31, 'N'));
    // A null path answers 0 and writes nothing.
    EXPECT_EQ(modify(nullptr, name), 0);
}
