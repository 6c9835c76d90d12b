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
