/*
 * Holds the static table of the formats the office conversion knows and the lookups over it. Each
 * row lists up to seven detected types, each with its import filter, and acceptedTypes cuts that
 * list at the first empty place, so findImportType only ever compares filled names. findOfficePair
 * joins two rows when one is the other's family and the destination has an export filter. It takes
 * the document service and the accepted types from the source row, and the filter, options and
 * extension from the destination row.
 */
#include "office_pairs.h"

#include "format_ids.h"

#include <algorithm>
#include <iterator>

namespace qvoffice {

namespace {

using namespace qv;

// Document services a row's source is loaded into; the same three strings are shared by every row
// of one kind.
constexpr const char *kSpreadsheet = "com.sun.star.sheet.SpreadsheetDocument";
constexpr const char *kTextDocument = "com.sun.star.text.TextDocument";
constexpr const char *kPresentation = "com.sun.star.presentation.PresentationDocument";

// Detection names small WKS files "MS Works" and WK1 files "WPS Lotus";
// both still load with the Lotus filter.
constexpr ImportType kLotusTypes[3] = {
    {"calc_Lotus", "Lotus"}, {"calc_WPS_Lotus_Document", "Lotus"}, {"calc_MS_Works_Document", "Lotus"}};
// Only the first place is written; the other two are value-initialised to {nullptr, nullptr}, so
// the rows built from kLaterLotusTypes[0] accept exactly one type.
constexpr ImportType kLaterLotusTypes[3] = {{"calc_WPS_Lotus_Document", "WPS_Lotus_Calc"}};

// Found by findOfficeFormat with a linear search that returns the first row with a matching id, so
// each id should appear in one row only. A row's unlisted types places are {nullptr, nullptr}.
const OfficeFormat kFormats[] = {
    // The 97 formats the handheld formats are made from.
    {kFormatWord, kFormatNone, kTextDocument,
     {{"writer_MS_Word_97", "MS Word 97"}, {"writer_MS_Word_95", "MS Word 95"}, {"writer_MS_WinWord_60", "MS WinWord 6.0"}},
     "MS Word 97", nullptr, "doc"},
    {kFormatExcel, kFormatNone, kSpreadsheet, {{"calc_MS_Excel_97", "MS Excel 97"}}, "MS Excel 97", nullptr, "xls"},
    {kFormatPresentation, kFormatNone, kPresentation, {{"impress_MS_PowerPoint_97", "MS PowerPoint 97"}},
     "MS PowerPoint 97", nullptr, "ppt"},

    // Formats only the office programs read, and HTML.
    {kFormatLotusWks, kFormatExcel, kSpreadsheet, {kLotusTypes[0], kLotusTypes[1], kLotusTypes[2]}, nullptr, nullptr,
     "wks"},
    {kFormatLotusWk1, kFormatExcel, kSpreadsheet, {kLotusTypes[0], kLotusTypes[1], kLotusTypes[2]}, nullptr, nullptr,
     "wk1"},
    {kFormatLotusWk3, kFormatExcel, kSpreadsheet, {kLaterLotusTypes[0]}, nullptr, nullptr, "wk3"},
    {kFormatLotusWk4, kFormatExcel, kSpreadsheet, {kLaterLotusTypes[0]}, nullptr, nullptr, "wk4"},
    {kFormatQuattroPro, kFormatExcel, kSpreadsheet, {{"calc_WPS_QPro_Document", "WPS_QPro_Calc"}}, nullptr, nullptr,
     "wq1"},
    {kFormatWordPerfect, kFormatWord, kTextDocument, {{"writer_WordPerfect_Document", "WordPerfect"}}, nullptr,
     nullptr, "wpd"},
    // Pictures are written into the page itself; without the option they
    // would land as files beside it.
    {kFormatHtml, kFormatWord, kTextDocument,
     {{"generic_HTML", "HTML (StarWriter)"}, {"writer_web_HTML", "HTML (StarWriter)"}}, "HTML (StarWriter)",
     "EmbedImages", "html"},

    // Today's formats. An Office Open XML file is the same format with
    // macros, as a template or (a presentation) as a show: detection names
    // each variant by a type of its own, loaded with that type's filter.
    {kFormatWordOpenXml, kFormatWord, kTextDocument,
     {{"writer_MS_Word_2007", "MS Word 2007 XML"},
      {"writer_OOXML", "Office Open XML Text"},
      {"writer_MS_Word_2007_VBA", "MS Word 2007 XML VBA"},
      {"writer_MS_Word_2007_Template", "MS Word 2007 XML Template"},
      {"writer_OOXML_Text_Template", "Office Open XML Text Template"}},
     "MS Word 2007 XML", nullptr, "docx"},
    {kFormatOpenText, kFormatWord, kTextDocument, {{"writer8", "writer8"}}, "writer8", nullptr, "odt"},
    {kFormatRichText, kFormatWord, kTextDocument, {{"writer_Rich_Text_Format", "Rich Text Format"}},
     "Rich Text Format", nullptr, "rtf"},
    {kFormatPowerPointOpenXml, kFormatPresentation, kPresentation,
     {{"MS PowerPoint 2007 XML", "Impress MS PowerPoint 2007 XML"},
      {"Office Open XML Presentation", "Impress Office Open XML"},
      {"MS PowerPoint 2007 XML VBA", "Impress MS PowerPoint 2007 XML VBA"},
      {"MS PowerPoint 2007 XML Template", "Impress MS PowerPoint 2007 XML Template"},
      {"Office Open XML Presentation Template", "Impress Office Open XML Template"},
      {"MS PowerPoint 2007 XML AutoPlay", "Impress MS PowerPoint 2007 XML AutoPlay"},
      {"Office Open XML Presentation AutoPlay", "Impress Office Open XML AutoPlay"}},
     "Impress MS PowerPoint 2007 XML", nullptr, "pptx"},
    {kFormatOpenPresentation, kFormatPresentation, kPresentation, {{"impress8", "impress8"}}, "impress8", nullptr,
     "odp"},
    {kFormatExcelOpenXml, kFormatExcel, kSpreadsheet,
     {{"MS Excel 2007 XML", "Calc MS Excel 2007 XML"},
      {"Office Open XML Spreadsheet", "Calc Office Open XML"},
      {"MS Excel 2007 VBA XML", "Calc MS Excel 2007 VBA XML"},
      {"MS Excel 2007 XML Template", "Calc MS Excel 2007 XML Template"},
      {"Office Open XML Spreadsheet Template", "Calc Office Open XML Template"}},
     "Calc MS Excel 2007 XML", nullptr, "xlsx"},
    {kFormatOpenSpreadsheet, kFormatExcel, kSpreadsheet, {{"calc8", "calc8"}}, "calc8", nullptr, "ods"},
};

}  // namespace

std::span<const ImportType> OfficeFormat::acceptedTypes() const {
    // Stops at the first place whose type is nullptr. The Word 97 row yields 3 types, and the
    // PowerPoint Open XML row, with all 7 places filled, yields the whole array.
    const auto end = std::find_if(std::begin(types), std::end(types), [](const ImportType &t) { return !t.type; });
    return {std::begin(types), end};
}

const OfficeFormat *findOfficeFormat(int32_t id) {
    const auto found = std::find_if(std::begin(kFormats), std::end(kFormats), [&](const OfficeFormat &f) { return f.id == id; });
    // The pointer is into the static table, so it stays valid for the whole program.
    return found == std::end(kFormats) ? nullptr : &*found;
}

std::span<const OfficeFormat> officeFormats() { return kFormats; }

std::optional<OfficePair> findOfficePair(int32_t sourceFormat, int32_t destinationFormat) {
    const OfficeFormat *from = findOfficeFormat(sourceFormat);
    const OfficeFormat *to = findOfficeFormat(destinationFormat);
    // A destination without an export filter ends the search, so Lotus, Quattro Pro or WordPerfect
    // can be sources only. For example, Excel to WKS gives nullopt, while WKS to Excel passes this
    // check.
    if (!from || !to || !to->exportFilter) return std::nullopt;
    // Either direction within a family is accepted. DOCX to DOC passes because the DOCX family is
    // Word, and DOC to DOCX passes because the destination's family is the source's id. DOCX to
    // ODT fails, since both have family Word and neither is the other's id.
    if (from->family != to->id && to->family != from->id) return std::nullopt;
    return OfficePair{from->documentService, from->acceptedTypes(), to->exportFilter, to->exportOptions,
                      to->extension, from->extension};
}

const ImportType *findImportType(std::span<const ImportType> accepted, const std::string &detected) {
    // Each candidate's type is non-null when the span comes from acceptedTypes, so the string
    // comparison never meets a null pointer.
    for (const ImportType &candidate : accepted)
        if (detected == candidate.type) return &candidate;
    return nullptr;
}

std::string notOfFormatText(int32_t format, const std::string &detected) {
    // For example, format 7 with nothing detected gives "the file is not of format 7 (not
    // recognised)". With "calc8" detected, it gives "the file is not of format 7 (LibreOffice
    // takes it for calc8)".
    return "the file is not of format " + std::to_string(format) +
           (detected.empty() ? std::string(" (not recognised)") : " (LibreOffice takes it for " + detected + ")");
}

}  // namespace qvoffice
