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
};

}  // namespace qv
