// The Word 97 vocabulary the reader, the writer, their tests and fuzzers
// share: the names of a document's streams, the identity word of a document, the indices of the FIB's fc/lcb
// pairs, the sprm codes with their groups and operand sizes, and Word's 16
// colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace conv {

// The streams of a Word document's compound file.
inline constexpr std::u16string_view kWordDocumentStreamName = u"WordDocument";
inline constexpr std::u16string_view kTable0StreamName = u"0Table";
inline constexpr std::u16string_view kTable1StreamName = u"1Table";
inline constexpr std::u16string_view kDataStreamName = u"Data";
// An embedded object lives in the storage "_<id>" inside "ObjectPool"; Word
// keeps the object's picture there as a metafile after an 8-byte header.
inline constexpr std::u16string_view kObjectPoolName = u"ObjectPool";
inline constexpr std::u16string_view kObjectMetafileName = u"\x03META";

// The first word of "WordDocument" in a Word document.
inline constexpr uint16_t kWordIdent = 0xA5EC;

// Indices into the FIB's fc/lcb pairs.
enum WordFibIndex : size_t {
    kFibStyleSheetOrig = 0,
    kFibStyleSheet = 1,
    kFibSectionTable = 6,
    kFibCharBinTable = 12,
    kFibParaBinTable = 13,
    kFibFontTable = 15,
    kFibMainFields = 16,
    kFibBookmarkNames = 21,
    kFibBookmarkStarts = 22,
    kFibBookmarkEnds = 23,
    kFibCommands = 24,
    kFibWindowState = 30,
    kFibDocProperties = 31,
    kFibAssocStrings = 32,
    kFibPieceTable = 33,
    kFibMainShapes = 40,
    kFibDrawingData = 50,
    kFibTextBoxText = 56,
    kFibTextBoxFields = 57,
    kFibRevisionAuthors = 51,
    kFibListDefinitions = 73,
    kFibListOverrides = 74,
    kFibListBinTable = 86,
    kFibListNames = 91,
};

// Sprm codes (property modifiers) the reader and the writer know.
namespace sprm {
// Character properties.
inline constexpr uint16_t kCFRMarkDel = 0x0800;
inline constexpr uint16_t kCFFldVanish = 0x0802;
inline constexpr uint16_t kCFData = 0x0806;
inline constexpr uint16_t kCFOle2 = 0x080A;
inline constexpr uint16_t kCFBold = 0x0835;
inline constexpr uint16_t kCFItalic = 0x0836;
inline constexpr uint16_t kCFStrike = 0x0837;
inline constexpr uint16_t kCFSpec = 0x0855;
inline constexpr uint16_t kCFObj = 0x0856;
inline constexpr uint16_t kCHighlight = 0x2A0C;
inline constexpr uint16_t kCKul = 0x2A3E;
inline constexpr uint16_t kCIco = 0x2A42;
inline constexpr uint16_t kCIss = 0x2A48;
inline constexpr uint16_t kCFDStrike = 0x2A53;
inline constexpr uint16_t kCIdctHint = 0x286F;
inline constexpr uint16_t kCHps = 0x4A43;
inline constexpr uint16_t kCRgFtc0 = 0x4A4F;
inline constexpr uint16_t kCIstd = 0x4A30;
inline constexpr uint16_t kCSymbol = 0x6A09;
inline constexpr uint16_t kCRgFtc2 = 0x4A51;
inline constexpr uint16_t kCRgLid0 = 0x486D;
inline constexpr uint16_t kCPicLocation = 0x6A03;
inline constexpr uint16_t kCCv = 0x6870;
// Paragraph properties.
inline constexpr uint16_t kPJc = 0x2403;
inline constexpr uint16_t kPIlvl = 0x260A;
inline constexpr uint16_t kPIlfo = 0x460B;
inline constexpr uint16_t kPDxaRight = 0x840E;
inline constexpr uint16_t kPDxaLeft = 0x840F;
inline constexpr uint16_t kPDxaLeft1 = 0x8411;
inline constexpr uint16_t kPDxaRightNew = 0x845D;
inline constexpr uint16_t kPDxaLeftNew = 0x845E;
inline constexpr uint16_t kPDxaLeft1New = 0x8460;
inline constexpr uint16_t kPDyaLine = 0x6412;
inline constexpr uint16_t kPDyaBefore = 0xA413;
inline constexpr uint16_t kPDyaAfter = 0xA414;
inline constexpr uint16_t kPPc = 0x261B;
inline constexpr uint16_t kPDxaAbs = 0x8418;
inline constexpr uint16_t kPDyaAbs = 0x8419;
inline constexpr uint16_t kPFInTable = 0x2416;
inline constexpr uint16_t kPFTtp = 0x2417;
inline constexpr uint16_t kPFInnerTableCell = 0x244B;
inline constexpr uint16_t kPFInnerTtp = 0x244C;
inline constexpr uint16_t kPItap = 0x6649;
inline constexpr uint16_t kPChgTabsPapx = 0xC615;
inline constexpr uint16_t kPHugePapx = 0x6646;  // the sprms go on in "Data"
// Table properties (carried by the row end paragraph).
inline constexpr uint16_t kTTlp = 0x740A;
inline constexpr uint16_t kTDefTable = 0xD608;
inline constexpr uint16_t kTDefTable10 = 0xD606;
inline constexpr uint16_t kTTableBorders80 = 0xD605;
inline constexpr uint16_t kTDxaGapHalf = 0x9602;
inline constexpr uint16_t kTFAutofit = 0x3615;
// Section properties.
inline constexpr uint16_t kSBkc = 0x3009;
inline constexpr uint16_t kSCcolumns = 0x500B;
inline constexpr uint16_t kSDxaColumns = 0x900C;
inline constexpr uint16_t kSDyaHdrTop = 0xB017;
inline constexpr uint16_t kSDyaHdrBottom = 0xB018;
inline constexpr uint16_t kSLBetween = 0x3019;
inline constexpr uint16_t kSVjc = 0x301A;
inline constexpr uint16_t kSPgnStart = 0x501C;
inline constexpr uint16_t kSBOrientation = 0x301D;
inline constexpr uint16_t kSXaPage = 0xB01F;
inline constexpr uint16_t kSYaPage = 0xB020;
inline constexpr uint16_t kSDxaLeft = 0xB021;
inline constexpr uint16_t kSDxaRight = 0xB022;
inline constexpr uint16_t kSDyaTop = 0x9023;
inline constexpr uint16_t kSDyaBottom = 0x9024;
inline constexpr uint16_t kSDzaGutter = 0xB025;
inline constexpr uint16_t kSDmPaperReq = 0x5026;
}  // namespace sprm

// What a sprm applies to: bits 10 to 12 of its code.
enum SprmGroup { kParagraphSprm = 1, kCharacterSprm = 2, kPictureSprm = 3, kSectionSprm = 4, kTableSprm = 5 };
inline int sprmGroup(uint16_t code) { return (code >> 10) & 7; }

// Operand size of a sprm with a fixed operand, from the size code in the
// top three bits of its code (0 for a variable one).
inline size_t fixedSprmOperandSize(uint16_t code) {
    switch (code >> 13) {
    case 0:
    case 1: return 1;
    case 2:
    case 4:
    case 5: return 2;
    case 3: return 4;
    case 7: return 3;
    default: return 0;  // 6: variable
    }
}

// Word's 16 colours, red, green and blue, by index 1 to 16 (index 0 is
// "automatic").
inline constexpr std::array<std::array<uint8_t, 3>, 16> kWordColours = {{
    {0, 0, 0},       {0, 0, 255},   {0, 255, 255}, {0, 255, 0},   {255, 0, 255},   {255, 0, 0},
    {255, 255, 0},   {255, 255, 255}, {0, 0, 128}, {0, 128, 128}, {0, 128, 0},     {128, 0, 128},
    {128, 0, 0},     {128, 128, 0}, {128, 128, 128}, {192, 192, 192},
}};

}  // namespace conv
