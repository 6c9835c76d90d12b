/*
 * Holds the plug-in's format, conversion-pair and category tables as constant arrays, each closed
 * by a zero row, and hands out pointers to them. Two variants of the format table are built on
 * first use. Each copies the rows before the terminator through a filter and keeps them in a
 * function-local static, so the returned pointers stay valid. isPalmDocFile is the one recognizer
 * the format table refers to; it decides by reading the file's database header.
 */
#include "format_tables.h"

#include "format_ids.h"
#include "palm_header.h"

#include <vector>

namespace qvplugin {

namespace {

using namespace qv;

// The parameter is a five-char array: four letters plus the literal's terminating NUL. A literal
// of any other length does not compile, and the four letters go to QV_FOURCC in order.
constexpr uint32_t fourcc(const char (&c)[5]) { return QV_FOURCC(c[0], c[1], c[2], c[3]); }

constexpr uint32_t kTransferOnly = QVDP_FORMAT_TRANSFER_ONLY;

// Rows are searched top to bottom, and the row with id 0 ends the table for derivedTable and the
// lookups. The Palm Doc row is the only one with a recognizer, isPalmDocFile. Every other row ends
// in nullptr.
const QVDP_Format kFormats[] = {
    {kFormatWord, ".DOC", "Microsoft Word", 0, 1, 1, fourcc("WORD"), fourcc("QVMW"), 1, nullptr},
    {kFormatText, ".TXT", "Text File", 0, 1, 1, fourcc("TEXT"), fourcc("QVMW"), 1, nullptr},
    {kFormatRichText, ".RTF", "Rich Text", 0, 1, 1, fourcc(".RTF"), fourcc("QVMW"), 1, nullptr},
    {kFormatPalmDoc, ".PDB", "Palm Doc", kTransferOnly, 1, 1, fourcc("TEXt"), fourcc("REAd"), 1, isPalmDocFile},
    {kFormatDocs, ".MWD", "Tarvoc Docs", 0, 1, 0, fourcc("QVWD"), fourcc("QVMW"), 1, nullptr},
    {kFormatExcel, ".XLS", "Microsoft Excel", 0, 1, 1, fourcc("XLSa"), fourcc("QVME"), 2, nullptr},
    {kFormatCommaSeparated, ".CSV", "Comma Separated", 0, 1, 1, fourcc("CSVa"), fourcc("QVME"), 2, nullptr},
    {kFormatExcelXml, ".XML", "Excel XML", 0, 1, 1, fourcc("mexl"), fourcc("QVME"), 2, nullptr},
    {kFormatPresentation, ".PPT", "Power Point", 0, 0, 1, 0, 0, 3, nullptr},
    {kFormatSlides, ".QVS", "Tarvoc Slides", 0, 1, 0, fourcc("Mppt"), fourcc("QVSS"), 3, nullptr},
    {kFormatLotusWks, ".WKS", "Lotus 1-2-3 (*.wks)", 0, 0, 1, 0, 0, 2, nullptr},
    {kFormatLotusWk1, ".WK1", "Lotus 1-2-3 (*.wk1)", 0, 0, 1, 0, 0, 2, nullptr},
    {kFormatLotusWk3, ".WK3", "Lotus 1-2-3 (*.wk3)", 0, 0, 1, 0, 0, 2, nullptr},
    {kFormatLotusWk4, ".WK4", "Lotus 1-2-3 (*.wk4)", 0, 0, 1, 0, 0, 2, nullptr},
    {kFormatQuattroPro, ".WQ1", "Quattro Pro", 0, 0, 1, 0, 0, 2, nullptr},
    {kFormatWordPerfect, ".WPD", "Word Perfect", 0, 0, 1, 0, 0, 1, nullptr},
    {kFormatHtml, ".HTM;.HTML", "HTML Pages", 0, 0, 1, 0, 0, 1, nullptr},
    // Today's office documents. On the handheld they are either converted
    // (through the Word 97, PowerPoint 97 or Excel 97 file LibreOffice makes
    // of them) or kept as they are, under a type of their own.
    {kFormatWordOpenXml, ".DOCX", "Microsoft Word 2007+", 0, 1, 1, fourcc("DOCX"), fourcc("QVMW"), 1, nullptr},
    {kFormatOpenText, ".ODT", "OpenDocument Text", 0, 1, 1, fourcc("ODTx"), fourcc("QVMW"), 1, nullptr},
    {kFormatPowerPointOpenXml, ".PPTX", "Power Point 2007+", 0, 1, 1, fourcc("PPTX"), fourcc("QVSS"), 3, nullptr},
    {kFormatOpenPresentation, ".ODP", "OpenDocument Presentation", 0, 1, 1, fourcc("ODPx"), fourcc("QVSS"), 3,
     nullptr},
    {kFormatExcelOpenXml, ".XLSX", "Microsoft Excel 2007+", 0, 1, 1, fourcc("XLSX"), fourcc("QVME"), 2, nullptr},
    {kFormatOpenSpreadsheet, ".ODS", "OpenDocument Spreadsheet", 0, 1, 1, fourcc("ODSx"), fourcc("QVME"), 2,
     nullptr},
    {0, nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr},
};

// kFormatOldDocs, kFormatReserved51 and kFormatReserved52 have no format row: lookups of them fail, so the
// pairs naming them are never chosen.
const QVDP_Conversion kDesktopToHandheld[] = {
    {kFormatWord, kFormatWord},
    {kFormatWord, kFormatDocs},
    {kFormatText, kFormatText},
    {kFormatRichText, kFormatRichText},
    {kFormatOldDocs, kFormatDocs},
    {kFormatPalmDoc, kFormatPalmDoc},
    {kFormatExcel, kFormatExcel},
    {kFormatCommaSeparated, kFormatCommaSeparated},
    {kFormatExcelXml, kFormatExcelXml},
    {kFormatPresentation, kFormatSlides},
    {kFormatLotusWks, kFormatExcel},
    {kFormatLotusWk1, kFormatExcel},
    {kFormatLotusWk3, kFormatExcel},
    {kFormatLotusWk4, kFormatExcel},
    {kFormatQuattroPro, kFormatExcel},
    {kFormatWordPerfect, kFormatWord},
    {kFormatHtml, kFormatWord},
    {kFormatReserved51, kFormatReserved51},
    {kFormatReserved52, kFormatReserved52},
    // Today's office documents: converted by default, or kept as they are.
    // A Rich Text file keeps its plain copy as the default and may go to
    // the handheld as a Docs file too.
    {kFormatWordOpenXml, kFormatDocs},
    {kFormatWordOpenXml, kFormatWordOpenXml},
    {kFormatOpenText, kFormatDocs},
    {kFormatOpenText, kFormatOpenText},
    {kFormatRichText, kFormatDocs},
    {kFormatPowerPointOpenXml, kFormatSlides},
    {kFormatPowerPointOpenXml, kFormatPowerPointOpenXml},
    {kFormatOpenPresentation, kFormatSlides},
    {kFormatOpenPresentation, kFormatOpenPresentation},
    {kFormatExcelOpenXml, kFormatExcel},
    {kFormatExcelOpenXml, kFormatExcelOpenXml},
    {kFormatOpenSpreadsheet, kFormatExcel},
    {kFormatOpenSpreadsheet, kFormatOpenSpreadsheet},
    {0, 0},
};

// Like the other direction, this table ends at {0, 0}. The Docs-to-Text pair is offered here
// although the route table marks it Refused, so choosing it converts nothing.
const QVDP_Conversion kHandheldToDesktop[] = {
    {kFormatWord, kFormatWord},
    {kFormatText, kFormatText},
    {kFormatRichText, kFormatRichText},
    {kFormatPalmDoc, kFormatPalmDoc},
    {kFormatDocs, kFormatWord},
    {kFormatDocs, kFormatText},
    {kFormatDocs, kFormatRichText},
    {kFormatExcel, kFormatExcel},
    {kFormatCommaSeparated, kFormatCommaSeparated},
    {kFormatExcelXml, kFormatExcelXml},
    {kFormatSlides, kFormatPresentation},
    {kFormatExcel, kFormatLotusWks},
    {kFormatExcel, kFormatLotusWk1},
    {kFormatExcel, kFormatLotusWk3},
    {kFormatExcel, kFormatLotusWk4},
    {kFormatExcel, kFormatQuattroPro},
    {kFormatWord, kFormatWordPerfect},
    {kFormatWord, kFormatHtml},
    {kFormatReserved51, kFormatReserved51},
    {kFormatReserved52, kFormatReserved52},
    {kFormatWordOpenXml, kFormatWordOpenXml},
    {kFormatDocs, kFormatWordOpenXml},
    {kFormatOpenText, kFormatOpenText},
    {kFormatDocs, kFormatOpenText},
    {kFormatPowerPointOpenXml, kFormatPowerPointOpenXml},
    {kFormatSlides, kFormatPowerPointOpenXml},
    {kFormatOpenPresentation, kFormatOpenPresentation},
    {kFormatSlides, kFormatOpenPresentation},
    {kFormatExcelOpenXml, kFormatExcelOpenXml},
    {kFormatExcel, kFormatExcelOpenXml},
    {kFormatOpenSpreadsheet, kFormatOpenSpreadsheet},
    {kFormatExcel, kFormatOpenSpreadsheet},
    {0, 0},
};

const QVDP_DesktopCategory kDesktopCategories[] = {
    {1, "Docs", 107},
    {2, "Spreadsheets", 108},
    {kFormatRichText, "Slides", 109},
    {0, nullptr, 0},
};

// A copy of the format table, each row passed through `change`, which
// answers false for a row to leave out.
template <typename Change>
std::vector<QVDP_Format> derivedTable(Change change) {
    // The copies are collected in table order, so the derived table keeps the search order of
    // kFormats.
    std::vector<QVDP_Format> rows;
    // The loop stops at the id-0 terminator without passing it to `change`. A terminator is
    // appended after the loop instead.
    for (const QVDP_Format *row = kFormats; row->id != 0; ++row) {
        // `change` works on a copy, so it may edit a row without touching the constant table.
        QVDP_Format copy = *row;
        if (change(copy)) rows.push_back(copy);
    }
    // A value-initialised row has id 0 and null pointers, which ends the derived table just as the
    // last row of kFormats ends the original.
    rows.push_back(QVDP_Format{});
    return rows;
}

}  // namespace

const QVDP_Format *formatTable() { return kFormats; }
const QVDP_Conversion *desktopToHandheldPairs() { return kDesktopToHandheld; }
const QVDP_Conversion *handheldToDesktopPairs() { return kHandheldToDesktop; }
const QVDP_DesktopCategory *desktopCategoryTable() { return kDesktopCategories; }

const QVDP_Format *formatTableByExtension() {
    // The table is built once, on the first call. The vector is never changed afterwards, so the
    // pointer from data() stays valid for the rest of the program.
    static const std::vector<QVDP_Format> rows = derivedTable([](QVDP_Format &row) {
        // With the recognizer cleared, the Palm Doc row is matched by its .PDB extension alone.
        // The lambda returns true, so no row is dropped and the result has as many rows as
        // kFormats.
        row.recognizer = nullptr;
        return true;
    });
    return rows.data();
}

const QVDP_Format *formatTableWithoutRecognizers() {
    static const std::vector<QVDP_Format> rows =
        derivedTable([](const QVDP_Format &row) { return row.recognizer == nullptr; });
    return rows.data();
}

int32_t isPalmDocFile(const char *path) {
    PalmDatabaseHeader header;
    // A null path or a header that cannot be read refuses the file before any field is compared.
    if (!path || !readPalmDatabaseHeader(path, header)) return 0;
    // Both type and creator must match. The bool result converts to 1 or 0 on return.
    return header.type == QV_FOURCC('T', 'E', 'X', 't') && header.creator == QV_FOURCC('R', 'E', 'A', 'd');
}

}  // namespace qvplugin
