// The ids of the document formats, as the plug-in's format table, its
// conversion pairs and the synchronisation records name them. An id is
// stored in files and handed across the plug-in interface: never renumber.
#pragma once

#include <cstdint>

namespace qv {

enum FormatId : int32_t {
    kFormatNone = 0,
    kFormatWord = 1,
    kFormatText = 2,
    kFormatRichText = 3,
    kFormatOldDocs = 4,          // named by a pair only; no table row
    kFormatPalmDoc = 5,
    kFormatDocs = 6,
    kFormatExcel = 21,
    kFormatCommaSeparated = 22,
    kFormatExcelXml = 23,
    kFormatPresentation = 31,
    kFormatSlides = 32,
    kFormatLotusWks = 33,
    kFormatLotusWk1 = 34,
    kFormatLotusWk3 = 35,
    kFormatLotusWk4 = 36,
    kFormatQuattroPro = 37,
    kFormatWordPerfect = 38,
    kFormatHtml = 39,
    kFormatReserved51 = 51,      // named by a pair only; no table row
    kFormatReserved52 = 52,      // named by a pair only; no table row
    // Today's office documents: LibreOffice turns them into the Word 97,
    // PowerPoint 97 and Excel 97 files the handheld formats come from.
    kFormatWordOpenXml = 53,     // .docx
    kFormatOpenText = 54,        // .odt
    kFormatPowerPointOpenXml = 55,// .pptx
    kFormatOpenPresentation = 56,  // .odp
    kFormatExcelOpenXml = 57,    // .xlsx
    kFormatOpenSpreadsheet = 58,   // .ods
};

// The format of the 97 family that LibreOffice converts a format of today
// to and from on its way to and from the handheld: Word for .docx, .odt and
// .rtf, Power Point for .pptx and .odp, Excel for .xlsx and .ods;
// kFormatNone for every other format.
constexpr int32_t officeFamilyOf(int32_t format) {
    switch (format) {
    case kFormatWordOpenXml:
    case kFormatOpenText:
    case kFormatRichText:
        return kFormatWord;
    case kFormatPowerPointOpenXml:
    case kFormatOpenPresentation:
        return kFormatPresentation;
    case kFormatExcelOpenXml:
    case kFormatOpenSpreadsheet:
        return kFormatExcel;
    default:
        return kFormatNone;
    }
}

}  // namespace qv
