// The office conversions through the plug-in's driver, loaded by path as
// the hosts load it: the driver finds qvoffice beside the plug-in.
#include "corpus_dir.h"
#include "driver_fixture.h"
#include "office_fixtures.h"
#include "office_test_support.h"

using namespace drivertest;

TEST_F(DriverTest, OfficeConversionThroughTheDriver) {
    QV_LIBREOFFICE_OR_SKIP();
    // The plug-in's own qvoffice, not one a test environment names.
    ::unsetenv("QV_OFFICE_PROGRAM");
    write("page.html", qvtest::htmlFile());
    QVDP_Error e{};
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
    EXPECT_EQ(std::string(refused.text), at("notes.txt"));
    EXPECT_FALSE(fs::exists(desk / "notes.doc"));
    // LibreOffice stays for the next conversion until the host is done.
    QV_BIND(QVDP_Destroy)();
    EXPECT_TRUE(temporaryFiles().empty());
    officetest::expectNothingLeft();
}

TEST_F(DriverTest, AHungOfficeProgramIsAConversionErrorAndTheHotSyncKeepsBeingServed) {
    // A program that never ends, in qvoffice's place.
    ::setenv("QV_OFFICE_PROGRAM", FAKE_OFFICE_PATH, 1);
    officetest::ScopedEnv hang("QV_FAKE_OFFICE", "sleep");
    officetest::ScopedEnv timeout("QV_OFFICE_TIMEOUT", "1");
    const fs::path trace = home.root() / "calls.txt";
    officetest::ScopedEnv calls("PAPYRINE_CALL_TRACE", trace.string());
    write("page.html", qvtest::htmlFile());
    QVDP_Error e{};
    QV_BIND(QVDP_ConvertFile)(&e, at("page.html").c_str(), at("page.doc").c_str(), 39, 1);
    EXPECT_EQ(e.kind, QVDP_KIND_CONVERSION);
    EXPECT_EQ(e.code, 17);
    EXPECT_EQ(std::string(e.text), at("page.html"));
    EXPECT_FALSE(fs::exists(desk / "page.doc"));
    // One yield to the HotSync Manager every 100 ms while it waited.
    const std::string lines = officetest::readText(trace);
    size_t yields = 0;
    for (size_t at = lines.find("sync.yieldCycles"); at != std::string::npos; at = lines.find("sync.yieldCycles", at + 1))
        ++yields;
    EXPECT_GE(yields, 5u);
    EXPECT_LE(yields, 11u);
    EXPECT_TRUE(temporaryFiles().empty());
    officetest::expectNothingLeft();
}

TEST_F(DriverTest, TheConversionsShareOneOfficeProgramUntilTheHostLetsThePluginGo) {
    ::setenv("QV_OFFICE_PROGRAM", FAKE_OFFICE_PATH, 1);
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
    EXPECT_EQ(lines.find("ran "), lines.rfind("ran ")) << "one program started\n" << lines;
    EXPECT_NE(lines.find("\nend\n"), std::string::npos) << "and ended by QVDP_Destroy\n" << lines;
    officetest::expectNothingLeft();
}

TEST_F(DriverTest, TodaysFormatsFailWithTheReasonAndWriteNothing) {
    // A program that refuses every file, in qvoffice's place.
    ::setenv("QV_OFFICE_PROGRAM", FAKE_OFFICE_PATH, 1);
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
    fs::copy_file(corpus / "38256.ppt", ppt);
    QVDP_Error e{};
    QV_BIND(QVDP_ConvertFile)(&e, ppt.c_str(), at("deck.pptx").c_str(), 31, 55);
    ASSERT_EQ(e.code, 0) << describe(e);
    e = {};
    QV_BIND(QVDP_ConvertFile)(&e, ppt.c_str(), at("probe.qvs").c_str(), 31, 32);
    if (e.code != 0 && std::string(e.text) == ppt) {
        QV_BIND(QVDP_Destroy)();
        GTEST_SKIP() << "the presentation converter cannot run yet: .pptx goes as far as its PowerPoint 97 file";
    }
    e = {};
    QV_BIND(QVDP_ConvertFile)(&e, at("deck.pptx").c_str(), at("deck.qvs").c_str(), 55, 32);
    EXPECT_EQ(e.code, 0) << describe(e);
    EXPECT_GT(readBytes(at("deck.qvs")).size(), 0u);
    QV_BIND(QVDP_Destroy)();
    EXPECT_TRUE(temporaryFiles().empty());
    officetest::expectNothingLeft();
}
