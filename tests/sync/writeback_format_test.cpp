// Which desktop format takes a handheld file that comes back, as one table:
// each row the entry's desktop and handheld formats and where the handheld's
// file goes. The HotSyncs of the office tests carry the rule out.
#include "format_ids.h"
#include "writeback_format.h"

#include <gtest/gtest.h>

#include <string>

using namespace conduit;
using namespace qv;

TEST(WriteBackFormat, Table) {
    const WriteBackFormat ownFile{0, false};  // desktop format filled in per row
    struct Row {
        int32_t desktop, handheld;
        WriteBackFormat expected;  // desktopFormat 0: the row's own desktop format
    } rows[] = {
        // Formats a converter writes go back into the desktop file itself.
        {kFormatWord, kFormatDocs, ownFile},
        {kFormatWord, kFormatWord, ownFile},
        {kFormatExcel, kFormatExcel, ownFile},
        {kFormatPresentation, kFormatSlides, ownFile},
        {kFormatHtml, kFormatWord, ownFile},
        {kFormatRichText, kFormatDocs, ownFile},
        {kFormatWordOpenXml, kFormatDocs, ownFile},
        {kFormatOpenSpreadsheet, kFormatExcel, ownFile},
        {kFormatPowerPointOpenXml, kFormatSlides, ownFile},
        {kFormatText, kFormatText, ownFile},
        // Lotus 1-2-3 and Quattro Pro worksheets come back as Excel workbooks
        // beside them.
        {kFormatLotusWks, kFormatExcel, {kFormatExcel, true}},
        {kFormatLotusWk1, kFormatExcel, {kFormatExcel, true}},
        {kFormatLotusWk3, kFormatExcel, {kFormatExcel, true}},
        {kFormatLotusWk4, kFormatExcel, {kFormatExcel, true}},
        {kFormatQuattroPro, kFormatExcel, {kFormatExcel, true}},
        // Word Perfect documents as Word documents, also from a Docs file.
        {kFormatWordPerfect, kFormatWord, {kFormatWord, true}},
        {kFormatWordPerfect, kFormatDocs, {kFormatWord, true}},
        // A handheld format that cannot become the stand-in is left to the
        // plug-in, which refuses the pair.
        {kFormatLotusWk1, kFormatDocs, ownFile},
        {kFormatQuattroPro, kFormatWord, ownFile},
        {kFormatWordPerfect, kFormatExcel, ownFile},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.desktop) + " <- " + std::to_string(row.handheld));
        WriteBackFormat expected = row.expected;
        if (expected.desktopFormat == 0) expected.desktopFormat = row.desktop;
        const WriteBackFormat got = writeBackFormat(row.desktop, row.handheld);
        EXPECT_EQ(got.desktopFormat, expected.desktopFormat);
        EXPECT_EQ(got.besideOriginal, expected.besideOriginal);
    }
}
