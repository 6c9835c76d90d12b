#include "office_pairs.h"

namespace qvoffice {

namespace {

constexpr int32_t kWord = 1;
constexpr int32_t kExcel = 21;
constexpr int32_t kWordPerfect = 38;
constexpr int32_t kHtml = 39;

constexpr const char *kSpreadsheet = "com.sun.star.sheet.SpreadsheetDocument";
constexpr const char *kTextDocument = "com.sun.star.text.TextDocument";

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
    default:
        return {};
    }
}

bool isSpreadsheetSource(int32_t format) { return format >= 33 && format <= 37; }

}  // namespace

std::optional<OfficePair> findOfficePair(int32_t sourceFormat, int32_t destinationFormat) {
    if (isSpreadsheetSource(sourceFormat) && destinationFormat == kExcel)
        return OfficePair{kSpreadsheet, sourceTypes(sourceFormat), "MS Excel 97", nullptr, "xls"};
    if ((sourceFormat == kWordPerfect || sourceFormat == kHtml) && destinationFormat == kWord)
        return OfficePair{kTextDocument, sourceTypes(sourceFormat), "MS Word 97", nullptr, "doc"};
    // Pictures are written into the page itself; without the option they
    // would land as files beside it.
    if (sourceFormat == kWord && destinationFormat == kHtml)
        return OfficePair{kTextDocument, sourceTypes(sourceFormat), "HTML (StarWriter)", "EmbedImages", "html"};
    return std::nullopt;
}

}  // namespace qvoffice
