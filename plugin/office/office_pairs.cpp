#include "office_pairs.h"

#include "format_ids.h"

namespace qvoffice {

namespace {

constexpr int32_t kWord = qv::kFormatWord;
constexpr int32_t kExcel = qv::kFormatExcel;
constexpr int32_t kPowerPoint = qv::kFormatPresentation;
constexpr int32_t kWordPerfect = qv::kFormatWordPerfect;
constexpr int32_t kHtml = qv::kFormatHtml;

constexpr const char *kSpreadsheet = "com.sun.star.sheet.SpreadsheetDocument";
constexpr const char *kTextDocument = "com.sun.star.text.TextDocument";
constexpr const char *kPresentation = "com.sun.star.presentation.PresentationDocument";

// Today's office formats, each converted to and from the 97 format of its
// family: what LibreOffice's detection calls the file, and the filter that
// reads and writes it.
// The Office Open XML formats have a second type, which LibreOffice's
// detection also names a password-protected package by.
struct ModernFormat {
    int32_t id;
    ImportType type;
    ImportType alsoType;  // {nullptr, nullptr} when none
    const char *extension;
};

const ModernFormat kModernFormats[] = {
    {qv::kFormatWordOpenXml, {"writer_MS_Word_2007", "MS Word 2007 XML"}, {"writer_OOXML", "Office Open XML Text"},
     "docx"},
    {qv::kFormatOpenText, {"writer8", "writer8"}, {}, "odt"},
    {qv::kFormatRichText, {"writer_Rich_Text_Format", "Rich Text Format"}, {}, "rtf"},
    {qv::kFormatPowerPointOpenXml,
     {"MS PowerPoint 2007 XML", "Impress MS PowerPoint 2007 XML"},
     {"Office Open XML Presentation", "Impress Office Open XML"},
     "pptx"},
    {qv::kFormatOpenPresentation, {"impress8", "impress8"}, {}, "odp"},
    {qv::kFormatExcelOpenXml,
     {"MS Excel 2007 XML", "Calc MS Excel 2007 XML"},
     {"Office Open XML Spreadsheet", "Calc Office Open XML"},
     "xlsx"},
    {qv::kFormatOpenSpreadsheet, {"calc8", "calc8"}, {}, "ods"},
};

std::vector<ImportType> typesOf(const ModernFormat &format) {
    std::vector<ImportType> types = {format.type};
    if (format.alsoType.type) types.push_back(format.alsoType);
    return types;
}

const ModernFormat *modernFormat(int32_t id) {
    for (const ModernFormat &format : kModernFormats)
        if (format.id == id) return &format;
    return nullptr;
}

const char *documentServiceOf(int32_t family) {
    return family == kExcel ? kSpreadsheet : family == kPowerPoint ? kPresentation : kTextDocument;
}

std::vector<ImportType> sourceTypes(int32_t format) {
    switch (format) {
    case 33:  // WKS
    case 34:  // WK1
        return {{"calc_Lotus", "Lotus"}, {"calc_WPS_Lotus_Document", "Lotus"}, {"calc_MS_Works_Document", "Lotus"}};
    case 35:  // WK3
    case 36:  // WK4
        return {{"calc_WPS_Lotus_Document", "WPS_Lotus_Calc"}};
    case 37:  // WQ1
        return {{"calc_WPS_QPro_Document", "WPS_QPro_Calc"}};
    case kWordPerfect:
        return {{"writer_WordPerfect_Document", "WordPerfect"}};
    case kHtml:
        return {{"generic_HTML", "HTML (StarWriter)"}, {"writer_web_HTML", "HTML (StarWriter)"}};
    case kWord:
        return {{"writer_MS_Word_97", "MS Word 97"},
                {"writer_MS_Word_95", "MS Word 95"},
                {"writer_MS_WinWord_60", "MS WinWord 6.0"}};
    case kExcel:
        return {{"calc_MS_Excel_97", "MS Excel 97"}};
    case kPowerPoint:
        return {{"impress_MS_PowerPoint_97", "MS PowerPoint 97"}};
    default:
        return {};
    }
}

bool isSpreadsheetSource(int32_t format) { return format >= 33 && format <= 37; }

const char *extensionOf(int32_t format) {
    if (const ModernFormat *modern = modernFormat(format)) return modern->extension;
    switch (format) {
    case 33: return "wks";
    case 34: return "wk1";
    case 35: return "wk3";
    case 36: return "wk4";
    case 37: return "wq1";
    case kWordPerfect: return "wpd";
    case kHtml: return "html";
    case kWord: return "doc";
    case kExcel: return "xls";
    case kPowerPoint: return "ppt";
    default: return "";
    }
}

OfficePair pairOf(const char *service, int32_t sourceFormat, std::vector<ImportType> types, const char *filter,
                  const char *options, const char *extension) {
    return OfficePair{service, std::move(types), filter, options, extension, extensionOf(sourceFormat)};
}

}  // namespace

std::optional<OfficePair> findOfficePair(int32_t sourceFormat, int32_t destinationFormat) {
    if (isSpreadsheetSource(sourceFormat) && destinationFormat == kExcel)
        return pairOf(kSpreadsheet, sourceFormat, sourceTypes(sourceFormat), "MS Excel 97", nullptr, "xls");
    if ((sourceFormat == kWordPerfect || sourceFormat == kHtml) && destinationFormat == kWord)
        return pairOf(kTextDocument, sourceFormat, sourceTypes(sourceFormat), "MS Word 97", nullptr, "doc");
    // Pictures are written into the page itself; without the option they
    // would land as files beside it.
    if (sourceFormat == kWord && destinationFormat == kHtml)
        return pairOf(kTextDocument, sourceFormat, sourceTypes(sourceFormat), "HTML (StarWriter)", "EmbedImages",
                      "html");
    // Today's formats to the 97 format of their family, and back.
    if (const ModernFormat *from = modernFormat(sourceFormat);
        from && destinationFormat == qv::officeFamilyOf(sourceFormat)) {
        const int32_t family = destinationFormat;
        const char *filter = family == kWord ? "MS Word 97" : family == kExcel ? "MS Excel 97" : "MS PowerPoint 97";
        const char *extension = family == kWord ? "doc" : family == kExcel ? "xls" : "ppt";
        return pairOf(documentServiceOf(family), sourceFormat, typesOf(*from), filter, nullptr, extension);
    }
    if (const ModernFormat *to = modernFormat(destinationFormat);
        to && sourceFormat == qv::officeFamilyOf(destinationFormat))
        return pairOf(documentServiceOf(sourceFormat), sourceFormat, sourceTypes(sourceFormat), to->type.filter,
                      nullptr, to->extension);
    return std::nullopt;
}

}  // namespace qvoffice
