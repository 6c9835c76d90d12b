// The office conversions through the plug-in's driver, loaded by path as
// the hosts load it: the driver finds qvoffice beside the plug-in.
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
