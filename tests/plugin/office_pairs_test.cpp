// qvoffice's rows of the office formats, without LibreOffice: each row is
// whole and joins the 97 format of its family, the pairs built from two
// rows load and write what they should, and qvoffice has a pair for every
// office route of the plug-in that LibreOffice can write, and for no other.
#include "format_ids.h"
#include "format_routes.h"
#include "office_pairs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using qvoffice::findOfficeFormat;
using qvoffice::findOfficePair;
using qvoffice::OfficeFormat;
using qvplugin::RouteKind;

namespace {

std::string nameOf(int32_t from, int32_t to) { return std::to_string(from) + " -> " + std::to_string(to); }

}  // namespace

TEST(OfficeFormats, EveryRowIsWholeAndJoinsTheWritable97FormatOfItsFamily) {
    std::set<int32_t> ids;
    for (const OfficeFormat &row : qvoffice::officeFormats()) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(ids.insert(row.id).second) << "one row a format";
        EXPECT_EQ(findOfficeFormat(row.id), &row);
        ASSERT_FALSE(row.acceptedTypes().empty());
        for (const qvoffice::ImportType &type : row.acceptedTypes()) EXPECT_NE(type.filter, nullptr) << type.type;
        EXPECT_NE(std::string(row.documentService), "");
        EXPECT_NE(std::string(row.extension), "");
        if (row.exportOptions) EXPECT_NE(row.exportFilter, nullptr);
        if (row.family == qv::kFormatNone) {
            EXPECT_NE(row.exportFilter, nullptr) << "a 97 format is written";
            continue;
        }
        const OfficeFormat *family = findOfficeFormat(row.family);
        ASSERT_NE(family, nullptr);
        EXPECT_EQ(family->family, qv::kFormatNone);
        EXPECT_STREQ(family->documentService, row.documentService);
        if (qv::officeFamilyOf(row.id) != qv::kFormatNone) EXPECT_EQ(row.family, qv::officeFamilyOf(row.id));
    }
}

TEST(OfficeFormats, PairsLoadTheSourceByItsRowAndWriteByTheDestinations) {
    struct Case {
        int32_t from, to;
        const char *service;
        std::vector<std::string> types;  // accepted for the source
        const char *exportFilter, *exportOptions, *extension, *sourceExtension;
    } cases[] = {
        {qv::kFormatLotusWk1, qv::kFormatExcel, "com.sun.star.sheet.SpreadsheetDocument",
         {"calc_Lotus", "calc_WPS_Lotus_Document", "calc_MS_Works_Document"}, "MS Excel 97", nullptr, "xls", "wk1"},
        {qv::kFormatQuattroPro, qv::kFormatExcel, "com.sun.star.sheet.SpreadsheetDocument",
         {"calc_WPS_QPro_Document"}, "MS Excel 97", nullptr, "xls", "wq1"},
        {qv::kFormatHtml, qv::kFormatWord, "com.sun.star.text.TextDocument", {"generic_HTML", "writer_web_HTML"},
         "MS Word 97", nullptr, "doc", "html"},
        // Pictures go into the page.
        {qv::kFormatWord, qv::kFormatHtml, "com.sun.star.text.TextDocument",
         {"writer_MS_Word_97", "writer_MS_Word_95", "writer_MS_WinWord_60"}, "HTML (StarWriter)", "EmbedImages",
         "html", "doc"},
        // The Office Open XML formats accept the type a protected package is
        // named by too, and the same format with macros or as a template
        // (a presentation also as a show).
        {qv::kFormatWordOpenXml, qv::kFormatWord, "com.sun.star.text.TextDocument",
         {"writer_MS_Word_2007", "writer_OOXML", "writer_MS_Word_2007_VBA", "writer_MS_Word_2007_Template",
          "writer_OOXML_Text_Template"},
         "MS Word 97", nullptr, "doc", "docx"},
        {qv::kFormatPowerPointOpenXml, qv::kFormatPresentation, "com.sun.star.presentation.PresentationDocument",
         {"MS PowerPoint 2007 XML", "Office Open XML Presentation", "MS PowerPoint 2007 XML VBA",
          "MS PowerPoint 2007 XML Template", "Office Open XML Presentation Template", "MS PowerPoint 2007 XML AutoPlay",
          "Office Open XML Presentation AutoPlay"},
         "MS PowerPoint 97", nullptr, "ppt", "pptx"},
        {qv::kFormatExcelOpenXml, qv::kFormatExcel, "com.sun.star.sheet.SpreadsheetDocument",
         {"MS Excel 2007 XML", "Office Open XML Spreadsheet", "MS Excel 2007 VBA XML", "MS Excel 2007 XML Template",
          "Office Open XML Spreadsheet Template"},
         "MS Excel 97", nullptr, "xls", "xlsx"},
        {qv::kFormatOpenText, qv::kFormatWord, "com.sun.star.text.TextDocument", {"writer8"}, "MS Word 97", nullptr,
         "doc", "odt"},
        // Back: the working copy of a 97 file (the conduit's "<name>.TMP")
        // takes the 97 extension, or detection would take it for a template.
        {qv::kFormatWord, qv::kFormatRichText, "com.sun.star.text.TextDocument",
         {"writer_MS_Word_97", "writer_MS_Word_95", "writer_MS_WinWord_60"}, "Rich Text Format", nullptr, "rtf", "doc"},
        {qv::kFormatPresentation, qv::kFormatOpenPresentation, "com.sun.star.presentation.PresentationDocument",
         {"impress_MS_PowerPoint_97"}, "impress8", nullptr, "odp", "ppt"},
        {qv::kFormatExcel, qv::kFormatExcelOpenXml, "com.sun.star.sheet.SpreadsheetDocument", {"calc_MS_Excel_97"},
         "Calc MS Excel 2007 XML", nullptr, "xlsx", "xls"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(nameOf(c.from, c.to));
        const auto pair = findOfficePair(c.from, c.to);
        ASSERT_TRUE(pair);
        EXPECT_STREQ(pair->documentService, c.service);
        std::vector<std::string> types;
        for (const qvoffice::ImportType &type : pair->sourceTypes) types.push_back(type.type);
        EXPECT_EQ(types, c.types);
        EXPECT_STREQ(pair->exportFilter, c.exportFilter);
        if (c.exportOptions)
            EXPECT_STREQ(pair->exportOptions, c.exportOptions);
        else
            EXPECT_EQ(pair->exportOptions, nullptr);
        EXPECT_STREQ(pair->extension, c.extension);
        EXPECT_STREQ(pair->sourceExtension, c.sourceExtension);
    }
}

// A file LibreOffice takes for a type of another kind of document is never
// loaded as the format asked for: no type is accepted by two formats whose
// documents differ.
TEST(OfficeFormats, ATypeIsAcceptedOnlyByFormatsOfItsKindOfDocument) {
    for (const OfficeFormat &a : qvoffice::officeFormats()) {
        for (const OfficeFormat &b : qvoffice::officeFormats()) {
            if (std::string(a.documentService) == b.documentService) continue;
            for (const qvoffice::ImportType &ta : a.acceptedTypes())
                for (const qvoffice::ImportType &tb : b.acceptedTypes())
                    EXPECT_STRNE(ta.type, tb.type) << a.id << " and " << b.id;
        }
    }
    // Types of another family stay refused, even their macro variants.
    for (const auto &[format, foreign] :
         {std::pair<int32_t, const char *>{qv::kFormatPowerPointOpenXml, "writer_MS_Word_2007_VBA"},
          {qv::kFormatPowerPointOpenXml, "MS Excel 2007 VBA XML"}, {qv::kFormatWordOpenXml, "MS PowerPoint 2007 XML VBA"},
          {qv::kFormatExcelOpenXml, "writer_MS_Word_2007_VBA"}, {qv::kFormatExcelOpenXml, "MS Excel 2007 Binary"},
          {qv::kFormatWordOpenXml, "writer_MS_Word_97"}}) {
        for (const qvoffice::ImportType &type : findOfficeFormat(format)->acceptedTypes())
            EXPECT_STRNE(type.type, foreign) << format;
    }
}

TEST(OfficeFormats, NoPairWhereLibreOfficeCannotWriteOrTheFormatsAreNoFamily) {
    const std::pair<int32_t, int32_t> none[] = {
        {qv::kFormatExcel, qv::kFormatLotusWks}, {qv::kFormatExcel, qv::kFormatQuattroPro},
        {qv::kFormatWord, qv::kFormatWordPerfect}, {qv::kFormatWord, qv::kFormatWord},
        {qv::kFormatLotusWks, qv::kFormatLotusWk1}, {qv::kFormatExcelOpenXml, qv::kFormatOpenSpreadsheet},
        {qv::kFormatHtml, qv::kFormatWordOpenXml}, {qv::kFormatExcel, qv::kFormatWord},
        {qv::kFormatWord, qv::kFormatDocs}, {qv::kFormatNone, qv::kFormatWord}};
    for (const auto &[from, to] : none) EXPECT_FALSE(findOfficePair(from, to)) << nameOf(from, to);
}

TEST(OfficeFormats, QvofficeHasAPairForEveryOfficeRouteItCanWriteAndNoOther) {
    for (const qvplugin::FormatRoute &route : qvplugin::formatRoutes()) {
        if (route.kind != RouteKind::Office) continue;
        SCOPED_TRACE(nameOf(route.from, route.to));
        const OfficeFormat *from = findOfficeFormat(route.from);
        const OfficeFormat *to = findOfficeFormat(route.to);
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        // Refused by qvoffice before anything starts: no export.
        EXPECT_EQ(bool(findOfficePair(route.from, route.to)), to->exportFilter != nullptr);
    }
    for (const OfficeFormat &from : qvoffice::officeFormats()) {
        for (const OfficeFormat &to : qvoffice::officeFormats()) {
            if (!findOfficePair(from.id, to.id)) continue;
            EXPECT_EQ(qvplugin::routeBetween(from.id, to.id).kind, RouteKind::Office) << nameOf(from.id, to.id);
        }
    }
}
