// The office conversions through the plug-in's driver, loaded by path as
// the hosts load it: the driver finds qvoffice beside the plug-in.
#include "corpus_dir.h"
#include "driver_fixture.h"
#include "office_fixtures.h"
#include "office_test_support.h"
#include "slides_file.h"
#include "status_codes.h"

using namespace drivertest;

TEST_F(DriverTest, OfficeConversionThroughTheDriver) {
    QV_LIBREOFFICE_OR_SKIP();
    // The plug-in's own qvoffice, not one a test environment names.
    ::unsetenv("QV_OFFICE_PROGRAM");
    // Converts the HTML fixture as format 39 to format 1; the first byte 0xD0 is where a compound
    // file begins.
    write("page.html", qvtest::htmlFile());
    QVDP_Error e{};
    // The driver reports success as error code 0 and fills e otherwise; describe(e) prints what
    // came back.
    QV_BIND(QVDP_ConvertFile)(&e, at("page.html").c_str(), at("page.doc").c_str(), 39, 1);
    ASSERT_EQ(e.code, 0) << describe(e);
    const std::vector<uint8_t> document = readBytes(desk / "page.doc");
    ASSERT_GE(document.size(), 8u);
    EXPECT_EQ(document[0], 0xD0);

    // A file LibreOffice refuses is the conversion error of the source.
    write("notes.txt", {'t', 'e', 'x', 't', '\n'});
    QVDP_Error refused{};
    QV_BIND(QVDP_ConvertFile)(&refused, at("notes.txt").c_str(), at("notes.doc").c_str(), 38, 1);
    EXPECT_EQ(refused.kind, QVDP_KIND_CONVERSION);
    EXPECT_EQ(refused.code, 17);
    // It says why: the reason comes through for every office format.
    EXPECT_EQ(std::string(refused.text).rfind(at("notes.txt") + " (the file is not of format 38", 0), 0u)
        << refused.text;
    // A refused conversion leaves no destination file behind.
    EXPECT_FALSE(fs::exists(desk / "notes.doc"));
    // LibreOffice stays for the next conversion until the host is done.
    QV_BIND(QVDP_Destroy)();
    // Temporary files are expected to be gone only once QVDP_Destroy has let the office program
    // go.
    EXPECT_TRUE(temporaryFiles().empty());
    officetest::expectNothingLeft();
}

TEST_F(DriverTest, AHungOfficeProgramIsAConversionErrorAndTheHotSyncKeepsBeingServed) {
    // A program that never ends, in qvoffice's place.
    ::setenv("QV_OFFICE_PROGRAM", FAKE_OFFICE_PATH, 1);
    officetest::ScopedEnv hang("QV_FAKE_OFFICE", "sleep");
    // A 1-second time-out makes the sleeping fake fail quickly, and the same number reappears in
    // the error text below.
    officetest::ScopedEnv timeout("QV_OFFICE_TIMEOUT", "1");
    const fs::path trace = home.root() / "calls.txt";
    // The driver's calls are logged to this file, which is then searched for HotSync yields.
    officetest::ScopedEnv calls("PAPYRINE_CALL_TRACE", trace.string());
    write("page.html", qvtest::htmlFile());
    QVDP_Error e{};
    QV_BIND(QVDP_ConvertFile)(&e, at("page.html").c_str(), at("page.doc").c_str(), 39, 1);
    EXPECT_EQ(e.kind, QVDP_KIND_CONVERSION);
    EXPECT_EQ(e.code, 17);
    EXPECT_EQ(std::string(e.text), at("page.html") + " (the office program did not finish within 1 seconds)");
    EXPECT_FALSE(fs::exists(desk / "page.doc"));
    // One yield to the HotSync Manager every 100 ms while it waited.
    const std::string lines = officetest::readText(trace);
    size_t yields = 0;
    // Each search starts one past the previous hit, so every occurrence of "sync.yieldCycles" is
    // counted once; this `at` is a local count position that hides the fixture's at().
    for (size_t at = lines.find("sync.yieldCycles"); at != std::string::npos; at = lines.find("sync.yieldCycles", at + 1))
        ++yields;
    // Waiting 1 second with a yield every 100 ms gives about 10 yields; the range 5 to 11 leaves
    // room for scheduling.
    EXPECT_GE(yields, 5u);
    EXPECT_LE(yields, 11u);
    EXPECT_TRUE(temporaryFiles().empty());
    officetest::expectNothingLeft();
}

namespace {

// Builds a Slides file with one slide per title, each holding a single text shape whose one piece
// has one stretch carrying the title; the notes repeat the title so a slide can still be
// recognised after reordering.
std::vector<uint8_t> slidesBytes(const std::vector<std::string> &titles) {
    qvimage::SlidesFile file;
    for (const std::string &title : titles) {
        qvimage::SlidesSlide slide;
        qvimage::SlidesTextShape shape;
        qvimage::SlidesTextPiece piece;
        piece.indentLevel = 1;
        piece.alignment = 1;
        piece.stretches.push_back({title, 28, {}, 0, 0, 0, "Arial"});
        shape.pieces.push_back(piece);
        shape.left = 40, shape.top = 40, shape.right = 600, shape.bottom = 120;
        slide.shapes.push_back(shape);
        slide.notes = "Notes: " + title;
        file.slides.push_back(slide);
    }
    return qvimage::encodeSlidesFile(file);
}

// Joins every stretch on a slide into one string; for a file from slidesBytes this gives back each
// slide's title.
std::vector<std::string> titlesOf(const qvimage::SlidesFile &file) {
    std::vector<std::string> titles;
    for (const auto &slide : file.slides) {
        std::string text;
        for (const auto &shape : slide.shapes)
            for (const auto &piece : shape.pieces)
                for (const auto &stretch : piece.stretches) text += stretch.text;
        titles.push_back(text);
    }
    return titles;
}

}  // namespace

TEST_F(DriverTest, APresentationGoesToTheHandheldAndComesBackWithTheHandheldsChanges) {
    QV_LIBREOFFICE_OR_SKIP();
    ::unsetenv("QV_OFFICE_PROGRAM");
    // The desktop presentation, made from a Slides file through the driver.
    write("show.qvs", slidesBytes({"Alpha", "Beta", "Gamma"}));
    QVDP_Error made{};
    // Makes the desktop presentation by converting the Slides file (32) to format 31.
    QV_BIND(QVDP_ConvertFile)(&made, at("show.qvs").c_str(), at("show.ppt").c_str(), 32, 31);
    ASSERT_EQ(made.code, 0) << describe(made);

    // To the handheld, as the conduit copies it.
    QVDP_Error to{};
    QV_BIND(QVDP_CopyToPalmDevice)(&to, at("show.ppt").c_str(), "Show", 31, 32, 0);
    ASSERT_EQ(to.code, 0) << describe(to);
    std::optional<palm::PalmDatabase> db = database("Show");
    ASSERT_TRUE(db);
    EXPECT_EQ(db->creator, 0x51565353u);  // 'QVSS'
    std::vector<uint8_t> bytes;
    // The database records are joined in order to rebuild the Slides file the conduit wrote.
    for (const palm::PdbRecord &record : db->records) bytes.insert(bytes.end(), record.data.begin(), record.data.end());
    qvimage::SlidesFile onHandheld;
    std::string why;
    ASSERT_TRUE(qvimage::decodeSlidesFile(bytes, onHandheld, why)) << why;
    ASSERT_EQ(titlesOf(onHandheld), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

    // Back unchanged: the desktop file is left as it was.
    const fs::path copy = desk / "show.ppt.tmp";
    QVDP_Error prepared{}, back{};
    // The desktop file is prepared into a separate copy, and CopyFromPalmDevice writes into that
    // copy; with no edits on the handheld the copy matches the desktop file byte for byte.
    QV_BIND(QVDP_PrepareDestPCFile)(&prepared, at("show.ppt").c_str(), copy.c_str(), 31, 32);
    ASSERT_EQ(prepared.code, 0) << describe(prepared);
    QV_BIND(QVDP_CopyFromPalmDevice)(&back, copy.c_str(), "Show", 31, 32);
    ASSERT_EQ(back.code, 0) << describe(back);
    EXPECT_EQ(readBytes(copy), readBytes(desk / "show.ppt"));

    // The handheld edits a slide and moves the first to the end.
    onHandheld.slides[1].shapes[0].pieces[0].stretches[0].text = "Beta, edited";
    // With this order the test expects Beta, Gamma, Alpha, so the first slide ends up last.
    onHandheld.slideOrder = std::vector<uint16_t>{3, 1, 2};
    bytes = qvimage::encodeSlidesFile(onHandheld);
    db->records.clear();
    // The new file is split into records of at most 4096 bytes, numbered from 1 in the second
    // field; 9000 bytes would give records of 4096, 4096 and 808 bytes numbered 1, 2 and 3.
    for (size_t at = 0; at < bytes.size(); at += 4096)
        db->records.push_back({0, uint32_t(at / 4096 + 1),
                               std::vector<uint8_t>(bytes.begin() + long(at),
                                                    bytes.begin() + long(std::min(bytes.size(), at + 4096)))});
    // Stores the edited database in place of the one the conduit copied.
    store(*db);
    QVDP_Error prepared2{}, back2{}, read{};
    QV_BIND(QVDP_PrepareDestPCFile)(&prepared2, at("show.ppt").c_str(), copy.c_str(), 31, 32);
    QV_BIND(QVDP_CopyFromPalmDevice)(&back2, copy.c_str(), "Show", 31, 32);
    ASSERT_EQ(back2.code, 0) << describe(back2);
    // The merged copy is converted back to Slides so its slides can be read and checked.
    QV_BIND(QVDP_ConvertFile)(&read, copy.c_str(), at("result.qvs").c_str(), 31, 32);
    ASSERT_EQ(read.code, 0) << describe(read);
    qvimage::SlidesFile result;
    ASSERT_TRUE(qvimage::readSlidesFile(at("result.qvs"), result, why)) << why;
    EXPECT_EQ(titlesOf(result), (std::vector<std::string>{"Beta, edited", "Gamma", "Alpha"}));
    // The notes travel with their slide, so "Alpha" stays paired with its own notes after the
    // move.
    EXPECT_EQ(result.slides[2].notes, "Notes: Alpha");

    // A file that is no presentation is the conversion error of the source.
    write("notes.txt", {'t', 'e', 'x', 't', '\n'});
    QVDP_Error refused{};
    QV_BIND(QVDP_ConvertFile)(&refused, at("notes.txt").c_str(), at("notes.qvs").c_str(), 31, 32);
    EXPECT_EQ(refused.kind, QVDP_KIND_CONVERSION);
    EXPECT_EQ(refused.code, 17);
    EXPECT_FALSE(fs::exists(desk / "notes.qvs"));
    QV_BIND(QVDP_Destroy)();
    EXPECT_TRUE(temporaryFiles().empty());
    officetest::expectNothingLeft();
}

TEST_F(DriverTest, TheConversionsShareOneOfficeProgramUntilTheHostLetsThePluginGo) {
    ::setenv("QV_OFFICE_PROGRAM", FAKE_OFFICE_PATH, 1);
    // The fake succeeds on every file and logs each start, and its end, to the record file.
    officetest::ScopedEnv answer("QV_FAKE_OFFICE", "answer:0");
    const fs::path record = home.root() / "record.txt";
    officetest::ScopedEnv recordFile("QV_FAKE_OFFICE_RECORD", record.string());
    write("page.html", qvtest::htmlFile());
    for (const char *name : {"a.doc", "b.doc", "c.doc"}) {
        QVDP_Error e{};
        QV_BIND(QVDP_ConvertFile)(&e, at("page.html").c_str(), at(name).c_str(), 39, 1);
        EXPECT_EQ(e.code, 0) << describe(e);
    }
    QV_BIND(QVDP_Destroy)();
    EXPECT_TRUE(temporaryFiles().empty());
    const std::string lines = officetest::readText(record);
    // The first and last "ran " sit at the same position, so no second program start is recorded
    // across the three conversions.
    EXPECT_EQ(lines.find("ran "), lines.rfind("ran ")) << "one program started\n" << lines;
    // The "end" line appears once QVDP_Destroy has stopped the shared program.
    EXPECT_NE(lines.find("\nend\n"), std::string::npos) << "and ended by QVDP_Destroy\n" << lines;
    officetest::expectNothingLeft();
}

TEST_F(DriverTest, TodaysFormatsFailWithTheReasonAndWriteNothing) {
    // A program that refuses every file, in qvoffice's place.
    ::setenv("QV_OFFICE_PROGRAM", FAKE_OFFICE_PATH, 1);
    // The fake refuses every file, and its reason is appended to the source path in the error
    // text.
    officetest::ScopedEnv refuse("QV_FAKE_OFFICE", "answer:1");
    write("letter.docx", {'P', 'K', 3, 4});
    struct Case {
        int32_t from, to;
    } cases[] = {{53, 6}, {54, 6}, {3, 6}, {57, 21}, {53, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        QVDP_Error e{};
        QV_BIND(QVDP_ConvertFile)(&e, at("letter.docx").c_str(), at("out").c_str(), c.from, c.to);
        EXPECT_EQ(e.kind, QVDP_KIND_CONVERSION);
        EXPECT_EQ(e.code, 17);
        EXPECT_EQ(std::string(e.text), at("letter.docx") + " (fake reason)");
        EXPECT_FALSE(fs::exists(desk / "out"));
        // Nothing but the serving program's run folder.
        EXPECT_EQ(temporaryFiles().size(), 1u);
    }
    QV_BIND(QVDP_Destroy)();
    EXPECT_TRUE(temporaryFiles().empty());
    officetest::expectNothingLeft();
}

TEST_F(DriverTest, TodaysSpreadsheetsGoToExcelAndBackThroughTheDriver) {
    QV_LIBREOFFICE_OR_SKIP();
    ::unsetenv("QV_OFFICE_PROGRAM");
    write("sheet.wk1", qvtest::wk1File());
    QVDP_Error e{};
    // Makes the workbook from the Lotus fixture (34 to 21), which the loop then sends to each of
    // today's formats and back.
    QV_BIND(QVDP_ConvertFile)(&e, at("sheet.wk1").c_str(), at("sheet.xls").c_str(), 34, 21);
    ASSERT_EQ(e.code, 0) << describe(e);
    for (const auto &[name, format] : {std::pair<const char *, int32_t>{"sheet.xlsx", 57}, {"sheet.ods", 58}}) {
        SCOPED_TRACE(name);
        const std::string back = at(std::string(name) + ".xls");
        e = {};
        QV_BIND(QVDP_ConvertFile)(&e, at("sheet.xls").c_str(), at(name).c_str(), 21, format);
        ASSERT_EQ(e.code, 0) << describe(e);
        EXPECT_EQ(readBytes(at(name)).at(0), 'P');  // a zip package
        QV_BIND(QVDP_ConvertFile)(&e, at(name).c_str(), back.c_str(), format, 21);
        ASSERT_EQ(e.code, 0) << describe(e);
        const std::vector<uint8_t> workbook = readBytes(back);
        const std::string text(workbook.begin(), workbook.end());
        // The returned workbook must again be a compound file and still hold every fixture word.
        EXPECT_EQ(workbook.at(0), 0xD0);
        for (const std::string &word : qvtest::kFixtureWords) EXPECT_NE(text.find(word), std::string::npos) << word;
    }
    QV_BIND(QVDP_Destroy)();
    EXPECT_TRUE(temporaryFiles().empty());
    officetest::expectNothingLeft();
}

TEST_F(DriverTest, TodaysPresentationsGoToSlidesThroughThePowerPointConverter) {
    QV_LIBREOFFICE_OR_SKIP();
    QV_CORPUS_OR_SKIP(corpus, "slides");
    ::unsetenv("QV_OFFICE_PROGRAM");
    const std::string ppt = at("deck.ppt");
    // A corpus presentation goes to format 55 and from there to Slides; only a non-empty result is
    // checked.
    fs::copy_file(corpus / "38256.ppt", ppt);
    QVDP_Error e{};
    QV_BIND(QVDP_ConvertFile)(&e, ppt.c_str(), at("deck.pptx").c_str(), 31, 55);
    ASSERT_EQ(e.code, 0) << describe(e);
    e = {};
    QV_BIND(QVDP_ConvertFile)(&e, at("deck.pptx").c_str(), at("deck.qvs").c_str(), 55, 32);
    EXPECT_EQ(e.code, 0) << describe(e);
    EXPECT_GT(readBytes(at("deck.qvs")).size(), 0u);
    QV_BIND(QVDP_Destroy)();
    EXPECT_TRUE(temporaryFiles().empty());
    officetest::expectNothingLeft();
}

namespace {

// LibreOffice's own converter writes `source` again with `exportFilter` as
// `made`, on a profile of the test's own.
bool libreOfficeWrites(const fs::path &source, const char *importFilter, const char *exportFilter,
                       const fs::path &made, const fs::path &profile) {
    // LibreOffice writes into a folder of its own that is cleared first, so nothing left by an
    // earlier case is taken for this one's output.
    const fs::path out = made.parent_path() / "made-by-libreoffice";
    fs::remove_all(out);
    // A separate user profile keeps these runs apart from any other LibreOffice profile; the
    // filters are quoted because their names contain spaces.
    std::string command = "soffice -env:UserInstallation=file://" + profile.string() + " --headless --norestore";
    if (importFilter) command += " --infilter='" + std::string(importFilter) + "'";
    command += " --convert-to 'out:" + std::string(exportFilter) + "' --outdir '" + out.string() + "' '" +
               source.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    // With --convert-to 'out:…' LibreOffice names the result after the source's stem with the
    // extension .out, which is then renamed to `made`.
    const fs::path written = out / (source.stem().string() + ".out");
    std::error_code ec;
    fs::rename(written, made, ec);
    fs::remove_all(out, ec);
    // Success requires `made` to exist after the rename and the clean-up.
    return !ec && fs::exists(made);
}

}  // namespace

// Files of today's formats with macros, or saved as templates, are still
// those formats: they reach the 97 format of their family. A file of
// another family stays refused, named by what LibreOffice takes it for.
TEST_F(DriverTest, MacroEnabledFilesAndTemplatesConvertAsTheirFormatAndNoOther) {
    QV_LIBREOFFICE_OR_SKIP();
    ::unsetenv("QV_OFFICE_PROGRAM");
    write("show.qvs", slidesBytes({"Apples", "Quinces"}));
    QVDP_Error made{};
    QV_BIND(QVDP_ConvertFile)(&made, at("show.qvs").c_str(), at("show.ppt").c_str(), 32, 31);
    ASSERT_EQ(made.code, 0) << describe(made);
    write("page.html", qvtest::htmlFile());
    write("sheet.wk1", qvtest::wk1File());
    const fs::path profile = home.root() / "libreoffice-profile";

    struct Case {
        const char *source, *importFilter, *exportFilter, *name;
        // format is the kind of file being converted from and family the kind converted to; each
        // case's source is first written by LibreOffice with a macro or template filter.
        int32_t format, family;
    } cases[] = {
        {"show.ppt", nullptr, "Impress MS PowerPoint 2007 XML VBA", "macros.pptx", 55, 31},
        {"show.ppt", nullptr, "Impress MS PowerPoint 2007 XML Template", "template.pptx", 55, 31},
        {"page.html", "HTML (StarWriter)", "MS Word 2007 XML VBA", "macros.docx", 53, 1},
        {"sheet.wk1", "Lotus", "Calc MS Excel 2007 VBA XML", "macros.xlsx", 57, 21},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(libreOfficeWrites(desk / c.source, c.importFilter, c.exportFilter, desk / c.name, profile));
        const std::string converted = at(std::string(c.name) + ".97");
        QVDP_Error e{};
        QV_BIND(QVDP_ConvertFile)(&e, at(c.name).c_str(), converted.c_str(), c.format, c.family);
        EXPECT_EQ(e.code, 0) << describe(e);
        // The converted file is expected to carry the word "Quinces" through from its source.
        EXPECT_TRUE(officetest::holdsWord(readBytes(converted), "Quinces"));
    }

    struct Refused {
        const char *name;
        int32_t format, family;
        const char *takenFor;
    } refused[] = {
        {"macros.docx", 55, 31, "writer_MS_Word_2007_VBA"},
        {"macros.pptx", 57, 21, "MS PowerPoint 2007 XML VBA"},
        {"template.pptx", 53, 1, "MS PowerPoint 2007 XML Template"},
        {"macros.xlsx", 53, 1, "MS Excel 2007 VBA XML"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.name);
        QVDP_Error e{};
        QV_BIND(QVDP_ConvertFile)(&e, at(r.name).c_str(), at("refused.out").c_str(), r.format, r.family);
        EXPECT_EQ(e.kind, QVDP_KIND_CONVERSION);
        EXPECT_EQ(e.code, 17);
        // The reason is nested: the format claim, then LibreOffice's own name for the file inside
        // a second pair of parentheses.
        EXPECT_EQ(std::string(e.text), at(r.name) + " (the file is not of format " + std::to_string(r.format) +
                                            " (LibreOffice takes it for " + r.takenFor + "))");
        EXPECT_FALSE(fs::exists(desk / "refused.out"));
    }
    QV_BIND(QVDP_Destroy)();
    EXPECT_TRUE(temporaryFiles().empty());
    officetest::expectNothingLeft();
}

// A Slides file beamed over the handheld's copy comes from another
// presentation: written onto the desktop copy, qvoffice refuses it (4) and
// the driver passes that on as its own code with the reason, also through
// the PowerPoint 97 file of today's formats; written as a new presentation
// (nothing prepared), the same file converts.
TEST_F(DriverTest, ASlidesFileOfAnotherPresentationIsRefusedWithItsCodeUnlessItMakesANewOne) {
    ::setenv("QV_OFFICE_PROGRAM", FAKE_OFFICE_PATH, 1);
    // In this mode the fake treats the handheld's Slides file as coming from another presentation.
    officetest::ScopedEnv mode("QV_FAKE_OFFICE", "other-document");
    palm::PalmDatabase beamed;
    beamed.name = "Deck";
    beamed.type = fourCC("Mppt");
    beamed.creator = fourCC("QVSS");
    // One record holds a whole Slides file whose only slide belongs to another talk.
    beamed.records = {{0, 1, slidesBytes({"Another talk"})}};
    store(beamed);
    const std::vector<uint8_t> deck = {'t', 'h', 'e', ' ', 'u', 's', 'e', 'r', '\'', 's', ' ', 'd', 'e', 'c', 'k'};
    struct Case {
        const char *file;
        int32_t format;
    } cases[] = {{"talk.ppt", 31}, {"talk.pptx", 55}, {"talk.odp", 56}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string desktop = write(c.file, deck), temp = desktop + ".TMP";
        QVDP_Error e{};
        QV_BIND(QVDP_PrepareDestPCFile)(&e, desktop.c_str(), temp.c_str(), c.format, 32);
        ASSERT_EQ(e.code, 0) << describe(e);
        // The copy was prepared, so the handheld's slides would be written onto the desktop copy;
        // the driver refuses with qv::kNotFromThisDocument and leaves both files as they were.
        QV_BIND(QVDP_CopyFromPalmDevice)(&e, temp.c_str(), "Deck", c.format, 32);
        EXPECT_EQ(e.kind, QVDP_KIND_CONVERSION);
        EXPECT_EQ(e.code, qv::kNotFromThisDocument);
        EXPECT_EQ(std::string(e.text), temp + " (its slides come from another presentation)");
        EXPECT_EQ(readBytes(temp), deck) << "nothing written over the desktop copy";
        EXPECT_EQ(readBytes(desktop), deck);

        // With the prepared copy removed, the same database counts as a new presentation, and the
        // fake writes its "converted" bytes.
        fs::remove(temp);
        e = {};
        QV_BIND(QVDP_CopyFromPalmDevice)(&e, temp.c_str(), "Deck", c.format, 32);
        EXPECT_EQ(e.code, 0) << describe(e);
        EXPECT_EQ(readBytes(temp), (std::vector<uint8_t>{'c', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd'}));
    }
    QV_BIND(QVDP_Destroy)();
    EXPECT_TRUE(temporaryFiles().empty());
    officetest::expectNothingLeft();
}
